#include "door/bbs/startup.h"

#include <cstdio>

#include "door/bbs/helpers.h"
#include "door/bbs/node_status.h"
#include "door/bbs/termination.h"
#include "door/console/input.h"
#include "door/console/screen.h"
#include "door/console/serial.h"
#include "door/console/status.h"
#include "door/console/writer.h"
#include "door/door_info.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/screen.h"

bool DebugEnabled = false;
std::string LogTag = "QTD";
bool DesqViewActive = false;
bool ShareLoaded = false;
bool SnowCheck = false;

namespace {

std::string TwoDigits(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", value % 100);
  return text;
}

// Not cut to the old 67 characters: a Linux install path may be longer, and a cut one would
// put the game's files and logs somewhere else.
std::string ProgramDirectory() {
  return ExecutableDir();
}

// OUTBUFF decides how sending waits; RASEM names the semaphore directory.
std::string ReadOutBuffAndRasem() {
  OutBuffOn = UpperCase(Cut(GetEnv("OUTBUFF"), 12)) == "ON";
  if (!OutBuffOn) EnableHardwareFlow();
  std::string dir = CheckDir(GetEnv("RASEM"));
  return dir == "/" ? "" : dir;
}

void ReadQtDebug() {
  DebugEnabled = UpperCase(GetEnv("QT_DEBUG")) == "ON";
  if (!DebugEnabled) return;
  LocalWriteLine(0, 15, 0,
                 "Debugging Log enabled - " + DoorInfo.ShortName + DoorInfo.NodeNumber + LogTag);
  Delay(300);
}

}  // namespace

void SharedSettingsInit() {
  DebugEnabled = false;
  DoorInfo.BbsType = BbsTypeFlags{};
  DoorInfo.ShortName = "DEBUG";
  LogTag = "QTD";
  DoorInfo.ExitPath.clear();
  DoorInfo.BbsName.clear();
  DoorInfo.SysopName.clear();
  DoorInfo.NodeNumber = "01";
  DoorInfo.ProgramDir = ProgramDirectory();
  SetDataDir(GetEnv("KABLOOM_DATA"));  // moves the game's files and logs
}

void SetConsoleDefaults() {
  ResetWriter();
  ResetInput();
  ResetStatus();
  ResetScreenAccess();
  ResetNodeStatus();
  DoorInfo.StartDate = DateText();
  DoorInfo.StartTime = TimeText();
  SavedExitProc = ExitProc;
  ExitProc = ConsoleExitProc;
}

void DoorInit() {
  InstallSignalHandlers();
  SetFatalHandler(FatalRunError);
  // A colour VGA without DesqView: the local screen is the screen model, no retrace waits.
  SnowCheck = false;
  DesqViewActive = false;
  std::string semaphore_dir = ReadOutBuffAndRasem();

  ResetDoorInfo();  // ShortName "ERROR", ProgramTitle empty, NodeNumber "01" among them
  DoorInfo.ProgramDir = ProgramDirectory();
  SetDataDir(GetEnv("KABLOOM_DATA"));  // moves the game's files and logs
  DoorInfo.SemaphoreDir = semaphore_dir;
  LogTag = "Log";
  TerminationHook = DoNothing;
  SetConsoleDefaults();

  ShareLoaded = true;  // POSIX files are shared between processes by nature
  ReadQtDebug();
  ScreenSetTextAttr(0x07);
  ScreenClear();
}

void CheckDataDirectory() {
  bool moved = !DoorInfo.DataDir.empty();
  std::string dir = moved ? DoorInfo.DataDir : DoorInfo.ProgramDir;
  std::string problem = PathProblem(dir, PathUse::WriteDir);
  if (problem.empty()) return;
  TerminateAtStart(DirectoryError,
                   std::string(moved ? "the data directory " : "the door's directory ") +
                       FullPath(dir) + ": " + problem);
}

void DebugLog(const std::string& message) {
  if (!DebugEnabled) return;
  std::string line = Cut(" % " + DateText() + "  " + TimeText() + "   " + message, 255);
  std::string name = DataFile("DEBUG" + DoorInfo.NodeNumber + ".QTD");
  std::string why;
  if (AppendToFile(name, line + "\r\n", nullptr, &why) != 0)
    DebugLogFailed("cannot write the debug log " + FullPath(name) + ": " + why);
}

std::string DateText() {
  DosDate date = TheClock().Date();
  std::string year = std::to_string(date.Year);
  return TwoDigits(date.Month) + "-" + TwoDigits(date.Day) + "-" +
         (year.size() > 2 ? year.substr(2) : year);
}

std::string TimeText() {
  DosTime time = TheClock().Time();
  return TwoDigits(time.Hour) + ":" + TwoDigits(time.Minute) + ":" + TwoDigits(time.Second);
}

void ResetStartup() {
  DebugEnabled = false;
  LogTag = "Log";
  DesqViewActive = false;
  ShareLoaded = true;
  SnowCheck = false;
}
