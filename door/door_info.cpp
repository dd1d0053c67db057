#include "door/door_info.h"

DoorInfoRecord DoorInfo;
uint8_t ExitInfoRecord[kExitInfoSize];

void ResetDoorInfo() { DoorInfo = DoorInfoRecord{}; }

std::string Cut(const std::string& text, size_t capacity) {
  return text.size() <= capacity ? text : text.substr(0, capacity);
}
