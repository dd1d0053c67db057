#pragma once
// A line over file descriptors (standard input and output, an inherited socket, a TCP
// connection, a terminal device), with a FOSSIL-like transmit buffer.
#include <termios.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "platform/line.h"
#include "platform/line_telnet.h"

class FdLine : public Line {
 public:
  static constexpr size_t kTransmitBufferSize = 65536;
  static constexpr int64_t kTransmitTimeoutMs = 60000;
  static constexpr int64_t kLookEveryMs = 100;  // during a burst of output

  // `in_fd` and `out_fd` may be the same descriptor; `owned` ones are closed at the end.
  FdLine(int in_fd, int out_fd, bool owned);
  ~FdLine() override;
  FdLine(const FdLine&) = delete;
  FdLine& operator=(const FdLine&) = delete;

  bool Transmit(uint8_t c) override;
  bool TransmitBlock(const uint8_t* data, size_t size) override;
  bool CharWaiting() override;
  uint8_t Receive() override;
  bool OutputReady() override;
  bool Carrier() override;
  void EnableHardwareFlow() override;
  int PollFd() const override { return carrier_ ? in_fd_ : -1; }
  bool InputBuffered() const override { return !rx_.empty(); }
  int WriteFd() const override { return carrier_ ? out_fd_ : -1; }
  bool TransmitPending() const override { return Pending() > 0; }
  void Drain() override;
  void Restore() override;

  // Set-up, before use.
  void UseTelnet();
  void UseUtf8();   // PC characters above 127 as their UTF-8 look-alikes; form feeds that home
  void WatchDcd();  // a serial port: carrier follows the modem's DCD line
  void MakeTerminalsRaw();  // raw mode on each descriptor that is a terminal
  void SetTransmitTimeoutMs(int64_t ms) { timeout_ms_ = ms; }

 private:
  struct SavedTerminal {
    int fd = -1;
    termios settings{};
  };
  size_t Pending() const { return tx_.size() - tx_start_; }
  void ReadAvailable();
  void Look();
  void OpenBlockingWriter();
  bool WriteBlocking();
  void Compact();
  void LoseCarrier();
  void WaitWritable(int timeout_ms);
  bool WaitRoom();
  void Queue(uint8_t c);
  void QueueBlock(const uint8_t* data, size_t size);
  bool NeedsTranslation(uint8_t c) const;
  void QueueTranslated(const uint8_t* data, size_t i);

  static constexpr uint8_t kFormFeed = 0x0C;

  int in_fd_, out_fd_;
  bool owned_;
  int in_flags_ = -1, out_flags_ = -1;  // descriptor flags to give back
  int block_fd_ = -1;                   // a pseudo-terminal's output opened again, blocking (or -1)
  bool carrier_ = true;
  bool dcd_ = false;
  bool timed_out_ = false;
  bool utf8_ = false;
  int64_t timeout_ms_ = kTransmitTimeoutMs;
  int64_t last_look_ms_ = INT64_MIN / 2;  // of the clock: the last look at the descriptors
  std::deque<uint8_t> rx_;
  std::string tx_;
  size_t tx_start_ = 0;
  std::unique_ptr<TelnetCodec> telnet_;
  SavedTerminal saved_[2];
};
