#pragma once
// The sysop's keyboard, decoded into PC keys: an ordinary character, or 0 followed by a scan
// code (F1..F10 3Bh..44h, Alt-letters, arrows). Ctrl-C there is Ctrl-Break.
#include <cstddef>
#include <cstdint>
#include <deque>

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  virtual bool KeyPressed() = 0;  // a byte is waiting (the 0 of an extended key counts)
  virtual uint8_t ReadKey() = 0;  // next byte; 0 then the scan code for extended keys
  virtual int PollFd() const { return -1; }
};

// The keyboard in use: none (never a key) until the sysop terminal attaches or a test sets one.
// Keys queued from a sysop console elsewhere come first.
Keyboard& TheKeyboard();
void SetKeyboard(Keyboard* keyboard);

// Keys typed at a sysop console elsewhere, as the PC keyboard gives them (whole keys: a 0 is
// followed by its scan code); read before the keyboard's own. At most kMostConsoleKeys bytes
// wait: the keys that come while that many wait are dropped, so that a console sending
// faster than the door reads cannot grow the node without bound.
constexpr size_t kMostConsoleKeys = 256;
void QueueConsoleKeys(const uint8_t* keys, size_t size);

// Ctrl-Break: set by the keyboard decoder and by SIGINT, taken once by the door.
bool TakeCtrlBreak();
void RaiseCtrlBreak();

class FakeKeyboard : public Keyboard {
 public:
  bool KeyPressed() override { return !keys_.empty(); }
  uint8_t ReadKey() override;
  void Type(const char* text);
  void Press(uint8_t c) { keys_.push_back(c); }
  void PressExtended(uint8_t scan) {
    keys_.push_back(0);
    keys_.push_back(scan);
  }

 private:
  std::deque<uint8_t> keys_;
};
