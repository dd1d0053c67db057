#pragma once
// The runtime's start-up, its environment switches (QT_DEBUG, OUTBUFF, RASEM), the debug
// log and the date and time texts.
#include <string>

extern bool DebugEnabled;
extern std::string LogTag;
extern bool DesqViewActive;
extern bool ShareLoaded;
extern bool SnowCheck;

void SharedSettingsInit();
void DoorInit();
void DebugLog(const std::string& message);
std::string DateText();  // MM-DD-YY
std::string TimeText();  // HH:MM:SS

// Start values of the settings above (for tests and ResetDoorRuntime).
void ResetStartup();
