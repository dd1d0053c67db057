#pragma once
// The door runtime's one record of the caller, the line, the BBS, the node and the run.
#include <cstdint>
#include <string>

enum DisplayMode : uint8_t { Ascii = 0, Color = 1, Mono = 5 };

struct BbsTypeFlags {
  bool RA1x = false;
  bool RA200 = false;
  bool QBBS275 = false;
  bool QBBS276 = false;
  bool Any() const { return RA1x || RA200 || QBBS275 || QBBS276; }
};

struct DoorInfoRecord {
  // Caller
  std::string UserName;   // <= 35
  std::string FirstName;  // <= 35
  std::string LastName;   // <= 35
  std::string Location;   // <= 255
  uint16_t Security = 0;
  int16_t TimeLeft = 5;                        // minutes
  std::string FlagsA, FlagsB, FlagsC, FlagsD;  // empty or 8 characters
  uint8_t Graphics = Ascii;                    // a DisplayMode
  uint8_t ScreenLength = 24;
  // Line
  bool LocalMode = true;
  uint8_t ComPort = 0;   // 0 = COM1
  std::string BaudText;  // <= 35
  // BBS
  std::string BbsName;                                   // <= 255
  std::string SysopName, SysopFirstName, SysopLastName;  // <= 35
  BbsTypeFlags BbsType;
  // Run and node
  std::string Node = "1";         // <= 2
  std::string NodeNumber = "01";  // <= 3
  bool MultiNode = false;
  std::string StartDate;    // <= 20
  std::string StartTime;    // <= 10
  std::string MessageFile;  // a path: never cut
  // Paths (directories end in '/')
  std::string ProgramDir;    // the executable's directory, whole
  std::string DataDir;       // the game's files and logs; empty: ProgramDir
  std::string ExitPath;      // a path: never cut
  std::string ExitInfoPath;  // a path: never cut
  std::string SemaphoreDir;  // a path: never cut
  // Program identity
  std::string ShortName = "ERROR";  // <= 5
  std::string ProgramTitle;         // <= 20
  // Selection switches
  bool UseDoorSys = false;
  bool Dorinfo1Only = true;
  bool ReadExitInfo = true;
  bool ShowInfoWindow = true;
  bool RaxitCheck = false;
  // The drop file named by its path (its kind from its name); empty: DOOR.SYS or DORINFO1.DEF
  // of the current directory as UseDoorSys says.
  std::string DropFilePath;
  // From DOOR32.SYS: the descriptor of the caller's socket when the BBS passed one; -1: none.
  int LineHandle = -1;
  // Whether that socket carries the caller's raw telnet, which the door then speaks; a BBS that
  // does the telnet itself hands over plain bytes.
  bool LineSpeaksTelnet = true;
};

extern DoorInfoRecord DoorInfo;

constexpr int kExitInfoSize = 2363;
extern uint8_t ExitInfoRecord[kExitInfoSize];

// Every default of the record (a local run before any drop file).
void ResetDoorInfo();
// Every global of the door runtime as DoorInit leaves it, without reading the environment
// (ProgramDir empty, ConsoleExitProc at the head of the exit chain); for tests.
void ResetDoorRuntime();

// A data file or log: in DataDir, or beside the executable when none is set.
std::string DataFile(const std::string& name);
// A screen: in DataDir when it is there, otherwise in the build's screen directory or beside the
// executable.
std::string ScreenDir(const std::string& name);
std::string ScreenFile(const std::string& name);

// The node number as the node option and DOOR32.SYS give it: cut to two characters, a single
// digit padded with a "0"; node files may then be used.
void SetNodeNumber(const std::string& text);
// The directory of the game's files and logs, with its trailing separator; empty: the build's
// default data directory, or beside the executable when it names none.
void SetDataDir(const std::string& directory);

// The first `capacity` characters of a text: what assigning it to a field of that size keeps.
std::string Cut(const std::string& text, size_t capacity);
