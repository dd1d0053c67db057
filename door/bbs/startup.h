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
// The console's defaults, the start stamps, and the console's exit procedure at the head of
// the exit chain: the part of DoorInit that tests' resets share.
void SetConsoleDefaults();
// The directory of the game's files and logs (DataDir, else the program's own) must be one
// the door can enter and write in; otherwise the door ends with DirectoryError and says why.
void CheckDataDirectory();
void DebugLog(const std::string& message);
std::string DateText();  // MM-DD-YY
std::string TimeText();  // HH:MM:SS

// Start values of the settings above (for tests and ResetDoorRuntime).
void ResetStartup();
