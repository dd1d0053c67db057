#include "platform/keyboard.h"

#include <csignal>

namespace {

// No sysop terminal: no key ever arrives.
class NoKeyboard : public Keyboard {
 public:
  bool KeyPressed() override { return false; }
  uint8_t ReadKey() override { return 0; }
};

NoKeyboard no_keyboard;
Keyboard* current_keyboard = &no_keyboard;
// Set from the SIGINT handler too, hence a signal-safe flag.
volatile sig_atomic_t ctrl_break = 0;

}  // namespace

Keyboard& TheKeyboard() {
  return *current_keyboard;
}
void SetKeyboard(Keyboard* keyboard) {
  current_keyboard = keyboard ? keyboard : &no_keyboard;
}

bool TakeCtrlBreak() {
  if (!ctrl_break) return false;
  ctrl_break = 0;
  return true;
}

void RaiseCtrlBreak() {
  ctrl_break = 1;
}

uint8_t FakeKeyboard::ReadKey() {
  if (keys_.empty()) return 0;
  uint8_t c = keys_.front();
  keys_.pop_front();
  return c;
}

void FakeKeyboard::Type(const char* text) {
  for (; *text; ++text) keys_.push_back(static_cast<uint8_t>(*text));
}
