#pragma once
// A door on virtual time: fake clock, line and keyboard, a fresh screen and runtime state.
#include <gtest/gtest.h>

#include <functional>

#include "door/bbs/termination.h"
#include "door/console/serial.h"
#include "door/door_info.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/line.h"
#include "platform/screen.h"

class DoorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetClock(&clock);
    SetLine(&line);
    SetKeyboard(&keyboard);
    ResetScreen();
    ResetDoorRuntime();
    UseSysopTerminal = false;  // never take over the terminal the tests run in
  }
  void TearDown() override {
    SetLine(nullptr);
    SetKeyboard(nullptr);
    SetClock(nullptr);
  }
  // A caller on the line (the drop file said COM1).
  void Remote(uint8_t graphics = Color) {
    DoorInfo.LocalMode = false;
    DoorInfo.Graphics = graphics;
  }
  // Runs body through the exit path and returns the exit code.
  int Run(const std::function<void()>& body) { return RunExitPath(body); }
  // The text of one screen row (1-based), trailing blanks kept.
  std::string Row(int row) const {
    std::string text;
    for (const ScreenCell& cell : TheScreen().Cells[row - 1]) text += static_cast<char>(cell.Char);
    return text;
  }

  VirtualClock clock{1993, 2, 28, 21, 5, 0};
  FakeLine line;
  FakeKeyboard keyboard;
};
