#pragma once
// The telnet layer of a line: negotiations answered and stripped, IAC IAC to 0xFF, CR LF and
// CR NUL folded into CR on input; 0xFF doubled on output.
#include <cstdint>
#include <deque>
#include <string>

struct telnet_t;

// Whether the telnet library can be loaded; its loader's message in `error` when not. A codec
// is made only once this has said yes.
bool TelnetAvailable(std::string* error);

class TelnetCodec {
 public:
  TelnetCodec();
  ~TelnetCodec();
  TelnetCodec(const TelnetCodec&) = delete;
  TelnetCodec& operator=(const TelnetCodec&) = delete;

  // Our opening offers (we echo and suppress go-ahead), as bytes for the wire.
  void Start(std::string* wire);
  // Bytes from the wire: the caller's text goes to `text`, our answers to `wire`.
  void FromWire(const uint8_t* data, size_t size, std::deque<uint8_t>* text, std::string* wire);
  // One byte of the door's output, encoded for the wire.
  void ToWire(uint8_t c, std::string* wire);

  // Used by the event handler.
  void Data(const char* data, size_t size);
  void Send(const char* data, size_t size);
  void CompressionStarted() { compression_started_ = true; }

 private:
  telnet_t* telnet_ = nullptr;
  std::deque<uint8_t>* text_ = nullptr;
  std::string* wire_ = nullptr;
  bool after_cr_ = false;
  bool compression_started_ = false;
};
