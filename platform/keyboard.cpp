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
std::deque<uint8_t> console_keys;

// While console keys are queued: those first, then the keyboard's own. Only a wait queues
// them, so an extended key read in two calls never mixes the two sources.
class ConsoleKeysFirst : public Keyboard {
 public:
  bool KeyPressed() override { return !console_keys.empty() || current_keyboard->KeyPressed(); }
  uint8_t ReadKey() override {
    if (console_keys.empty()) return current_keyboard->ReadKey();
    uint8_t c = console_keys.front();
    console_keys.pop_front();
    return c;
  }
  int PollFd() const override { return current_keyboard->PollFd(); }
};

ConsoleKeysFirst console_keys_first;
// Set from the SIGINT handler too, hence a signal-safe flag.
volatile sig_atomic_t ctrl_break = 0;

}  // namespace

Keyboard& TheKeyboard() {
  if (console_keys.empty()) return *current_keyboard;
  return console_keys_first;
}
void SetKeyboard(Keyboard* keyboard) {
  current_keyboard = keyboard ? keyboard : &no_keyboard;
  console_keys.clear();  // a new keyboard (a test's, the terminal's) starts with none queued
}

void QueueConsoleKeys(const uint8_t* keys, size_t size) {
  for (size_t at = 0; at < size;) {
    size_t key = keys[at] == 0 && at + 1 < size ? 2 : 1;
    if (console_keys.size() + key > kMostConsoleKeys) return;
    console_keys.insert(console_keys.end(), keys + at, keys + at + key);
    at += key;
  }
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
