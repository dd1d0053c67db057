#pragma once
// The caller's line, as the four functions of a FOSSIL driver over a backend chosen by the
// FOSSIL environment variable: stdio (default), fd:N, tcp:HOST:PORT, a device path, each
// optionally followed by ",telnet". Sending fills a transmit buffer that drains at every
// wait and whenever it is full.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

class Line {
 public:
  virtual ~Line() = default;
  // Function 01h: queue one byte, draining first while the buffer is full. Returns false on a
  // transmit time-out (nothing taken for a minute).
  virtual bool Transmit(uint8_t c) = 0;
  // The same for a run of bytes, in order; false on a transmit time-out (bytes before it
  // may have been queued).
  virtual bool TransmitBlock(const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i)
      if (!Transmit(data[i])) return false;
    return true;
  }
  virtual bool CharWaiting() = 0;       // 03h, AH bit 0
  virtual uint8_t Receive() = 0;        // 02h; only after CharWaiting said yes
  virtual bool OutputReady() = 0;       // 03h, AH bit 5: room in the transmit buffer
  virtual bool Carrier() = 0;           // 03h, AL bit 7
  virtual void EnableHardwareFlow() {}  // 0Fh: RTS/CTS on a serial device
  // For the wait: the descriptor to poll for input (-1: none), whether bytes wait to be
  // sent, and a non-blocking attempt to send them.
  virtual int PollFd() const { return -1; }
  // Bytes already taken from the descriptor into the receive buffer (by a carrier check, say):
  // polling the descriptor cannot see them.
  virtual bool InputBuffered() const { return false; }
  virtual int WriteFd() const { return -1; }
  virtual bool TransmitPending() const { return false; }
  virtual void Drain() {}
  // Restores what the backend changed (terminal settings); safe to call more than once.
  virtual void Restore() {}
};

// The line in use: none until OpenTheLine or a test sets one. A missing line has no carrier.
Line& TheLine();
bool HaveLine();
void SetLine(Line* line);  // not owned; nullptr removes it

// Opens the backend that `spec` names (the FOSSIL variable; empty means stdio) and makes it
// the line in use. Returns false with a message in `error` when it cannot be opened.
bool OpenTheLine(const std::string& spec, std::string* error);
void CloseTheLine();  // restores and closes the opened backend

// True when the opened line is the process's standard input and output.
bool LineIsStdio();

// True when `fd` is an open stream socket, such as a caller's connection a BBS passed on.
bool IsStreamSocket(int fd);
// What keeps the socket `fd` from being a caller's connection: empty for a connected stream
// socket, and for a descriptor that is no socket or is not open (no socket to judge);
// otherwise "a listening socket", "a datagram socket", "a socket that is not connected"...
std::string SocketLineProblem(int fd);

// Scripted bytes in, captured bytes out, carrier on or off.
class FakeLine : public Line {
 public:
  bool Transmit(uint8_t c) override;
  bool CharWaiting() override { return !input_.empty(); }
  bool InputBuffered() const override { return !input_.empty(); }
  uint8_t Receive() override;
  bool OutputReady() override { return ready_; }
  bool Carrier() override { return carrier_; }
  void EnableHardwareFlow() override { ++flow_requests_; }

  void Type(const std::string& bytes) { input_.insert(input_.end(), bytes.begin(), bytes.end()); }
  std::string TakeOutput();
  const std::string& Output() const { return output_; }
  void SetCarrier(bool on) { carrier_ = on; }
  void SetOutputReady(bool ready) { ready_ = ready; }
  void SetTransmitTimeout(bool timeout) { timeout_ = timeout; }
  int FlowRequests() const { return flow_requests_; }
  int Transmits() const { return transmits_; }
  // Drop carrier once the scripted input has all been read.
  void DropCarrierWhenInputEmpty(bool drop) { drop_when_empty_ = drop; }

 private:
  std::deque<uint8_t> input_;
  std::string output_;
  bool carrier_ = true, ready_ = true, timeout_ = false, drop_when_empty_ = false;
  int flow_requests_ = 0, transmits_ = 0;
};
