#include "door/door_info.h"

#include <cstring>

#include "door/bbs/helpers.h"
#include "door/bbs/node_status.h"
#include "door/bbs/startup.h"
#include "door/bbs/termination.h"
#include "door/console/input.h"
#include "door/console/screen.h"
#include "door/console/serial.h"
#include "door/console/status.h"
#include "door/console/writer.h"

DoorInfoRecord DoorInfo;
uint8_t ExitInfoRecord[kExitInfoSize];

void ResetDoorInfo() {
  DoorInfo = DoorInfoRecord{};
}

void ResetDoorRuntime() {
  ResetDoorInfo();
  std::memset(ExitInfoRecord, 0, sizeof ExitInfoRecord);
  ResetStartup();
  ResetTermination();
  ResetSerial();
  SetConsoleDefaults();  // as DoorInit leaves them
}

std::string DataFile(const std::string& name) {
  return (DoorInfo.DataDir.empty() ? DoorInfo.ProgramDir : DoorInfo.DataDir) + name;
}

// A packaged build names its data directory and keeps its screens apart from the executable
// (/var and /usr/share); empty: beside the executable.
#ifndef KABLOOM_DEFAULT_DATA_DIR
#define KABLOOM_DEFAULT_DATA_DIR ""
#endif
#ifndef KABLOOM_SCREEN_DIR
#define KABLOOM_SCREEN_DIR ""
#endif

std::string ScreenDir(const std::string& name) {
  if (!DoorInfo.DataDir.empty() && FileExists(DoorInfo.DataDir + name)) return DoorInfo.DataDir;
  static const std::string installed = KABLOOM_SCREEN_DIR;
  return installed.empty() ? DoorInfo.ProgramDir : installed;
}

std::string ScreenFile(const std::string& name) {
  return ScreenDir(name) + name;
}

// Three digits, not the old two: on a board of more than 99 nodes, node 123 cut to "12" would
// share node 12's logs and console endpoint.
void SetNodeNumber(const std::string& text) {
  std::string node = Cut(text, 3);
  DoorInfo.NodeNumber = node.size() == 1 ? "0" + node : node;
  DoorInfo.MultiNode = true;
}

void SetDataDir(const std::string& directory) {
  std::string dir = directory.empty() ? KABLOOM_DEFAULT_DATA_DIR : directory;
  DoorInfo.DataDir = dir.empty() ? "" : AddBackslash(dir);
}

std::string Cut(const std::string& text, size_t capacity) {
  return text.size() <= capacity ? text : text.substr(0, capacity);
}
