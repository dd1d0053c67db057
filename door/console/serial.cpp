#include "door/console/serial.h"

#include <string>

#include "door/bbs/startup.h"
#include "door/console/sysop_console.h"
#include "door/console/writer.h"
#include "door/door_info.h"
#include "platform/clock.h"
#include "platform/line.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "platform/wait.h"

bool OutBuffOn = false;
ExitProcedure SavedExitProc = nullptr;
bool FlowRequested = false;
bool UseSysopTerminal = true;
int64_t LastCallerKeyMs = 0;

namespace {

constexpr int64_t kTransmitTimeoutMs = 60000;

}  // namespace

void WaitOutputReady() {
  if (TheLine().OutputReady()) return;
  TheLine().Drain();
  int64_t deadline = TheClock().NowMs() + kTransmitTimeoutMs;
  // A dropped carrier is the periodic check's business.
  while (!TheLine().OutputReady() && TheLine().Carrier()) {
    if (TheClock().NowMs() >= deadline) Terminate(CtsTimeout);
    WaitForRoom(deadline);
  }
}

void SendChar(uint8_t c) {
  if (DoorInfo.LocalMode) return;
  if (!OutBuffOn) WaitOutputReady();
  if (!TheLine().Transmit(c)) Terminate(CtsTimeout);
}

void SendBlock(const char* data, size_t size) {
  if (DoorInfo.LocalMode || size == 0) return;
  if (!OutBuffOn) WaitOutputReady();
  if (!TheLine().TransmitBlock(reinterpret_cast<const uint8_t*>(data), size)) Terminate(CtsTimeout);
}

uint8_t ReceiveChar() {
  LastCallerKeyMs = TheClock().NowMs();
  return TheLine().Receive();
}
bool CharWaiting() {
  return TheLine().CharWaiting();
}
bool CarrierDetect() {
  return TheLine().Carrier();
}
bool OutputReady() {
  return DoorInfo.LocalMode || TheLine().OutputReady();
}

void EnableHardwareFlow() {
  if (HaveLine())
    TheLine().EnableHardwareFlow();
  else
    FlowRequested = true;
}

namespace {

// FOSSIL names the line; without it a socket that the drop file named is the caller's raw
// telnet connection, and anything else leaves the line on standard input and output.
std::string CallerLineSpec() {
  std::string spec = GetEnv("FOSSIL");
  if (spec.empty() && IsStreamSocket(DoorInfo.LineHandle))
    spec = "fd:" + std::to_string(DoorInfo.LineHandle) + ",telnet";
  return spec;
}

// A local caller plays on the sysop's terminal: one that cannot be drawn on would show nothing
// and take no key, so such a run ends at once saying why. A remote caller plays on, undrawn.
void AttachLocalScreen() {
  std::string why;
  if (AttachSysopTerminal(&why) || why.empty()) return;
  DebugLog("Cannot draw the local screen: " + why);
  if (DoorInfo.LocalMode) TerminateAtStart(LocalScreenFailed, why);
}

}  // namespace

void OpenCallerLine() {
  if (!DoorInfo.LocalMode && !HaveLine()) {
    std::string error;
    if (!OpenTheLine(CallerLineSpec(), &error)) {
      LocalWriteLine(0, 12, 0, "Cannot open the caller's line: " + error);
      TerminateAtStart(CarrierLost, "cannot open the caller's line: " + error);
    }
  }
  if (!DoorInfo.LocalMode && FlowRequested) {
    TheLine().EnableHardwareFlow();
    FlowRequested = false;
  }
  bool caller_elsewhere = DoorInfo.LocalMode || !LineIsStdio();
  if (UseSysopTerminal && caller_elsewhere) AttachLocalScreen();
  LastCallerKeyMs = TheClock().NowMs();
  if (UseSysopTerminal) OpenSysopConsole();
}

void ConsoleExitProc() {
  ExitProc = SavedExitProc;
  LocalOutput("\x1b[0m");
  TerminationHook();
}

void ResetSerial() {
  OutBuffOn = false;
  SavedExitProc = nullptr;
  FlowRequested = false;
  LastCallerKeyMs = 0;
}
