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

std::string ScreenDir(const std::string& name) {
  if (!DoorInfo.DataDir.empty() && FileExists(DoorInfo.DataDir + name)) return DoorInfo.DataDir;
  return DoorInfo.ProgramDir;
}

std::string ScreenFile(const std::string& name) {
  return ScreenDir(name) + name;
}

void SetNodeNumber(const std::string& text) {
  std::string node = Cut(text, 2);
  DoorInfo.NodeNumber = node.size() == 1 ? "0" + node : node;
  DoorInfo.MultiNode = true;
}

void SetDataDir(const std::string& directory) {
  DoorInfo.DataDir = directory.empty() ? "" : AddBackslash(directory);
}

std::string Cut(const std::string& text, size_t capacity) {
  return text.size() <= capacity ? text : text.substr(0, capacity);
}
