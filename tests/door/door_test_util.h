#pragma once
// Scratch directories and a clock helper for the door runtime's tests.
#include "door/console/input.h"
#include "platform/clock.h"
#include "support/temp_dir.h"

// Marks the clock's present slot and minute as already handled, so that the next check
// runs no duties until the clock moves on.
inline void SettleClock() {
  DosTime now = TheClock().Time();
  LastSlot = static_cast<uint16_t>((now.Minute * 60 + now.Second) / 5);
  LastMinute = static_cast<uint16_t>(now.Hour * 60 + now.Minute);
}
