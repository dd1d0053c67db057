#pragma once
// The door runtime as a local run whose files live in `dir`, on the given clock and keyboard,
// with no sysop terminal: what the stress tests' nodes and the player-file benchmark share.
#include <string>

#include "door/console/serial.h"
#include "door/door_info.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

inline void StartLocalNode(Clock& clock, Keyboard& keyboard, const std::string& dir,
                           const std::string& date) {
  SetClock(&clock);
  SetKeyboard(&keyboard);
  ResetScreen();
  ResetDoorRuntime();
  UseSysopTerminal = false;
  DoorInfo.LocalMode = true;
  DoorInfo.ProgramDir = dir + "/";
  DoorInfo.TimeLeft = 32000;
  DoorInfo.StartDate = date;
}
