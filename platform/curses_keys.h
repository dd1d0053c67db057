#pragma once
// Decoding the sysop's terminal into PC keys, and the link between its keyboard and screen.
#include <cstdint>

#include "platform/keyboard.h"

enum class PcKeyKind { None, Char, Extended, CtrlBreak };

struct PcKey {
  PcKeyKind Kind;
  uint8_t Code;  // the character, or the scan code that follows the 0
};

// `key` is a curses key code (KEY_F(1), KEY_UP, ...) or a PC character 0..255; `alt` says that
// Alt was held (ESC before it, or the meta bit).
PcKey PcKeyFromCurses(int key, bool alt);

// The keyboard of the attached terminal; KEY_RESIZE makes it redraw the screen.
Keyboard* SysopKeyboard();
void SysopTerminalResized();
