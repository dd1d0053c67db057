#include "door/console/input.h"

#include <algorithm>

#include "door/bbs/node_status.h"
#include "door/bbs/termination.h"
#include "door/console/serial.h"
#include "door/console/status.h"
#include "door/console/writer.h"
#include "door/door_info.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "platform/wait.h"

uint8_t InactivityLimit = 5;
uint8_t InactivityCountdown = 5;
bool Waiting = false;
uint16_t LastSlot = 0;
uint16_t LastMinute = 0;

namespace {

constexpr uint8_t kBel = 7;

// Milliseconds until the next five-second slot begins (minutes start on a slot, too).
int64_t MsToNextSlot() {
  DosTime now = TheClock().Time();
  int64_t ms = (5 - now.Second % 5) * 1000 - now.Hundredths * 10;
  return std::max<int64_t>(ms, 1);
}

bool KeyWaiting() {
  return TheKeyboard().KeyPressed() || (!DoorInfo.LocalMode && CharWaiting());
}

// One turn of the key wait's poll, with the waiting flag set only while it runs.
void WaitingCheck() {
  Waiting = true;
  try {
    PeriodicCheck();
  } catch (...) {
    Waiting = false;
    throw;
  }
  Waiting = false;
}

void SysopKey(uint8_t scan) {
  if (scan >= 0x3B && scan <= 0x44) {
    SetStatusPage(scan - 0x3A);
  } else if (scan == 0x20) {
    Snoop = DoorInfo.LocalMode ? true : !Snoop;
    DrawStatusLine();
  }
}

}  // namespace

void PeriodicCheck() {
  if (TakeCtrlBreak()) Terminate(CtrlBreak);
  if (HangupPending()) Terminate(CarrierLost);
  DosTime now = TheClock().Time();
  uint16_t slot = static_cast<uint16_t>((now.Minute * 60 + now.Second) / 5);
  if (slot != LastSlot) {
    LastSlot = slot;
    if (MessageCheck) CheckMessages();
    CheckRaxit();
    if (StatusLineOn) DrawStatusLine();
  }
  uint16_t minute = static_cast<uint16_t>(now.Hour * 60 + now.Minute);
  if (minute != LastMinute) {
    LastMinute = minute;
    MinuteTick();
  }
  if (!DoorInfo.LocalMode && !CarrierDetect()) Terminate(CarrierLost);
}

void MinuteTick() {
  --DoorInfo.TimeLeft;
  if (StatusLineOn) DrawStatusLine();
  if (DoorInfo.TimeLeft < 1) Terminate(TimeLimitExceeded);
  if (DoorInfo.LocalMode || !Waiting) return;
  --InactivityCountdown;
  if (InactivityCountdown == 1) SendChar(kBel);
  if (InactivityCountdown == 0) {
    for (int i = 0; i < 3; ++i) SendChar(kBel);
    Delay(1000);
    Terminate(InactivityTimeout);
  }
}

uint8_t GetKey() {
  for (;;) {
    PeriodicCheck();
    InactivityCountdown = InactivityLimit;
    for (;;) {
      WaitingCheck();
      if (KeyWaiting()) break;
      // Looking for a key may have found the line closed: the next check ends the door
      // now, not when the wait's deadline comes.
      if (!DoorInfo.LocalMode && !CarrierDetect()) continue;
      WaitForInput(TheClock().NowMs() + MsToNextSlot());
    }
    if (TheKeyboard().KeyPressed()) {
      uint8_t key = TheKeyboard().ReadKey();
      // In a local run the one at the keyboard is the caller.
      if (key != 0 && DoorInfo.LocalMode) LastCallerKeyMs = TheClock().NowMs();
      if (key != 0) return key;
      SysopKey(TheKeyboard().KeyPressed() ? TheKeyboard().ReadKey() : 0);
      continue;
    }
    PeriodicCheck();
    return ReceiveChar();
  }
}

void PausePrompt(const std::string& text, uint8_t foreground) {
  WriteText(0, foreground, 0, text);
  GetKey();
  for (size_t i = 0; i < text.size(); ++i) EraseChar(' ');
}

void SetStatusPage(int page) {
  if (!StatusLineOn) StatusLineOn = true;
  StatusPage = page;
  if (page == 10) {
    StatusLineOn = false;
    int column = ScreenCursorCol(), row = ScreenCursorRow();
    for (int r = 24; r <= 25; ++r) {
      ScreenSetCursor(1, r);
      ScreenClearToEol();
    }
    ScreenSetCursor(column, row);
  }
  if (StatusLineOn) DrawStatusLine();
}

void Delay(int ms) {
  PauseMs(ms);
}

void ResetInput() {
  InactivityLimit = 5;
  InactivityCountdown = 5;
  Waiting = false;
  LastSlot = 0;
  LastMinute = 0;
}
