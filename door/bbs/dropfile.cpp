#include "door/bbs/dropfile.h"

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "door/bbs/helpers.h"
#include "door/bbs/info_window.h"
#include "door/bbs/node_status.h"
#include "door/bbs/startup.h"
#include "door/bbs/termination.h"
#include "door/console/input.h"
#include "door/console/serial.h"
#include "door/console/status.h"
#include "door/console/writer.h"
#include "door/door_info.h"
#include "platform/files.h"
#include "platform/line.h"
#include "platform/process.h"

namespace {

enum class DoorSysStyle { Gap, RemoteAccess200, RemoteAccess111 };

// No real drop file comes near this: the longest layouts (a DOOR.SYS of 52 lines) take under
// 2 KiB. Anything larger is no drop file, and is not read.
constexpr size_t kMaxDropFileBytes = 64 * 1024;

// A drop file that is there but that the door cannot use ends the run at once, as a missing one
// does, naming the file and what is wrong with it.
[[noreturn]] void RefuseDropFile(const std::string& name, const std::string& why) {
  DebugLog("Cannot use " + name + ": " + why);
  TerminateAtStart(DropFileMissing, FullPath(ResolveCase(name)) + ": " + why);
}

// Lines 1..count of a text drop file; index 0 is unused. Lines past the end are empty; `present`
// receives how many the file has (at most count). Only a regular file is read, and an empty one
// is refused.
std::vector<std::string> ReadLines(const std::string& name, int count, int* present) {
  TextFile file;
  std::string why;
  switch (file.OpenSmall(name, kMaxDropFileBytes, &why)) {
    case TextFile::Small::Opened:
      break;
    case TextFile::Small::Failed:
      RefuseDropFile(name, why);
    case TextFile::Small::NotRegular:
      RefuseDropFile(name, "is " + why + ", not a drop file");
    case TextFile::Small::TooLarge:
      RefuseDropFile(name, "is larger than " + std::to_string(kMaxDropFileBytes / 1024) +
                               " KiB, not a drop file");
  }
  std::vector<std::string> lines(count + 1);
  *present = 0;
  for (int i = 1; i <= count && !file.Eof(); ++i) {
    lines[i] = file.ReadLine();
    *present = i;
  }
  if (*present == 0) RefuseDropFile(name, "is empty, not a drop file");
  return lines;
}

// A file too short for its layout would read as a caller with no name and no time left.
void RequireLines(const std::string& name, int present, int needed, const std::string& layout) {
  if (present >= needed) return;
  RefuseDropFile(name, "has " + std::to_string(present) + (present == 1 ? " line" : " lines") +
                           ", " + layout + " needs " + std::to_string(needed));
}

// The first of "COM0".."COM4" (plus `suffix`) in the line decides; no hit changes nothing.
void SearchPort(const std::string& line, const std::string& suffix) {
  for (int n = 0; n <= 4; ++n) {
    if (line.find("COM" + std::to_string(n) + suffix) == std::string::npos) continue;
    if (n == 0) {
      DoorInfo.LocalMode = true;
    } else {
      DoorInfo.LocalMode = false;
      DoorInfo.ComPort = static_cast<uint8_t>(n - 1);
    }
    return;
  }
}

// The RemoteAccess rule: port 0 is a local logon; its port byte wraps to 255, unused then.
void ApplyPortNumber(int32_t port) {
  uint8_t p = static_cast<uint8_t>(port);
  DoorInfo.LocalMode = p == 0;
  DoorInfo.ComPort = static_cast<uint8_t>(p - 1);
}

uint16_t Word(const std::string& text, int* error = nullptr) {
  return static_cast<uint16_t>(DropNumber(text, error));
}

uint8_t GraphicsFrom(bool colour) {
  return colour ? Color : Ascii;
}

void SetDoorSysNames(const std::string& user_name) {
  DoorInfo.BbsName = "BBS";
  DoorInfo.SysopFirstName = "Sysop";
  DoorInfo.SysopLastName = "";
  DoorInfo.SysopName = "Sysop";
  DoorInfo.UserName = Cut(user_name, 35);
  const std::string& name = DoorInfo.UserName;
  size_t blank = name.find(' ');
  DoorInfo.FirstName = name.substr(0, blank == std::string::npos ? name.size() : blank);
  DoorInfo.LastName = blank == std::string::npos ? name : name.substr(blank);
  if (DoorInfo.FirstName.empty()) DoorInfo.FirstName = name;
}

void LogLocalMode() {
  if (DoorInfo.LocalMode) DebugLog("Local Mode");
}

void EndUnlessFound(const std::string& name) {
  if (FileExists(name)) return;
  DebugLog("Could not find " + name);
  std::string problem = PathProblem(name, PathUse::ReadFile);
  TerminateAtStart(DropFileMissing,
                   FullPath(name) + ": " + (problem.empty() ? "not found" : problem));
}

void ReadDoorSys(const std::string& name) {
  EndUnlessFound(name);
  // The longest layout's lines; a shorter layout leaves the rest unused.
  int present = 0;
  std::vector<std::string> l = ReadLines(name, 31, &present);
  DoorSysStyle style;
  if (l[1].size() >= 5 && l[1][4] == ':') {
    style = DoorSysStyle::Gap;
    DebugLog("Door.Sys is a GAP/PCBoard Style");
    RequireLines(name, present, 20, "a GAP/PCBoard DOOR.SYS");
  } else if (l[1].size() == 4 && l[1].compare(0, 3, "COM") == 0) {
    style = DoorSysStyle::RemoteAccess200;
    DoorInfo.LocalMode = false;
    DebugLog("Door.Sys is RemoteAccess 2.00 Style");
    RequireLines(name, present, 20, "a RemoteAccess 2.00 DOOR.SYS");
  } else {
    style = DoorSysStyle::RemoteAccess111;
    DoorInfo.LocalMode = false;
    DebugLog("Door.Sys is RemoteAccess 1.11 Style");
    RequireLines(name, present, 5, "a RemoteAccess 1.11 DOOR.SYS");
  }

  switch (style) {
    case DoorSysStyle::Gap:
      SetDoorSysNames(NameCase(Cut(l[10], 35)));
      SearchPort(l[1], ":");
      DoorInfo.BaudText = Cut(l[5] + " BAUD,N,8,1", 35);
      DoorInfo.TimeLeft = static_cast<int16_t>(Word(l[19]));
      DoorInfo.Graphics = GraphicsFrom(l[20] == "GR" || l[20] == "G");
      DoorInfo.Location = Cut(l[11], 255);
      DoorInfo.Security = Word(l[15]);
      break;
    case DoorSysStyle::RemoteAccess200: {
      SetDoorSysNames(l[10]);
      DebugLog("Port : |" + l[1] + "|");
      ApplyPortNumber(DropNumber(l[1].substr(3, 1)));
      LogLocalMode();
      DoorInfo.BaudText = Cut(l[2] + " BAUD,N,8,1", 35);
      int error = 0;
      DoorInfo.TimeLeft = static_cast<int16_t>(Word(l[19], &error));
      DebugLog("Err  : " + std::to_string(error));
      DoorInfo.Graphics = GraphicsFrom(l[20] == "GR" || l[20] == "G");
      DoorInfo.Location = Cut(l[11], 255);
      DoorInfo.Security = Word(l[15]);
      break;
    }
    case DoorSysStyle::RemoteAccess111: {
      SetDoorSysNames(NameCase(Cut(l[1], 35)));
      DebugLog("Port : |" + l[2] + "|");
      int error = 0;
      int32_t port = DropNumber(l[2], &error);
      DebugLog("Err  : " + std::to_string(error));
      ApplyPortNumber(port);
      LogLocalMode();
      DoorInfo.BaudText = Cut(l[3] + " BAUD,N,8,1", 35);
      DoorInfo.TimeLeft = static_cast<int16_t>(Word(l[4]));
      DoorInfo.Graphics = GraphicsFrom(l[5] == "G");
      DoorInfo.Location = "Unknown";
      DoorInfo.Security = 0;
      break;
    }
  }
  DebugLog("Succesfully read Door.Sys");
}

void ReadExitInfoFile(const std::string& name) {
  DebugLog("Searching for " + name);
  if (!FileExists(name)) {
    DebugLog("Could not find " + name);
    Terminate(ExitInfoMissing);
  }
  DebugLog("Reading EXITINFO.BBS");
  RecordFile file;
  CheckIo(file.Open(name, kExitInfoSize));
  CheckIo(file.Read(ExitInfoRecord));
  DoorInfo.FlagsA = FlagText(ExitInfoRecord[677]);
  DoorInfo.FlagsB = FlagText(ExitInfoRecord[678]);
  DoorInfo.FlagsC = FlagText(ExitInfoRecord[679]);
  DoorInfo.FlagsD = FlagText(ExitInfoRecord[680]);
  uint16_t screen_length = static_cast<uint16_t>(ExitInfoRecord[723] | ExitInfoRecord[724] << 8);
  if (screen_length != 0) DoorInfo.ScreenLength = static_cast<uint8_t>(screen_length);
  CheckIo(file.Close());
}

std::string JoinName(const std::string& first, const std::string& last) {
  return Cut(NameCase(last.empty() ? first : first + " " + last), 35);
}

std::string FindDoorSys(const std::string& directory) {
  if (directory.empty()) return "door.sys";
  std::string name = CheckDir(directory) + "door.sys";
  DebugLog("Looking for " + name);
  return name;
}

// `exit_path` is the drop file's directory with its separator, empty for the current one.
void ReadDorinfoDef(const std::string& exit_path, const std::string& name) {
  DoorInfo.ExitPath = exit_path;
  std::string exit_info = exit_path + "exitinfo.bbs";
  DebugLog("Searching For " + name);
  DoorInfo.ExitInfoPath = exit_info;
  EndUnlessFound(name);
  DebugLog("Reading Dorinfo");
  int present = 0;
  std::vector<std::string> l = ReadLines(name, 12, &present);
  RequireLines(name, present, 12, "DORINFOn.DEF");
  for (std::string& line : l) line = TrimBlanks(line);
  if (DoorInfo.ReadExitInfo) ReadExitInfoFile(exit_info);

  DoorInfo.BbsName = Cut(UpperCase(l[1]), 255);
  DoorInfo.SysopFirstName = Cut(l[2], 35);
  DoorInfo.SysopLastName = Cut(l[3], 35);
  DoorInfo.SysopName = JoinName(l[2], l[3]);
  SearchPort(l[4], "");
  DoorInfo.BaudText = Cut(l[5], 35);
  DoorInfo.FirstName = Cut(l[7], 35);
  DoorInfo.LastName = Cut(l[8], 35);
  DoorInfo.UserName = JoinName(l[7], l[8]);
  DoorInfo.Location = Cut(l[9], 255);
  DoorInfo.Graphics = GraphicsFrom(l[10] != "0");
  DoorInfo.Security = Word(l[11]);
  DoorInfo.TimeLeft = static_cast<int16_t>(Word(l[12]));
}

void FindAndReadDorinfoDef(const std::string& directory) {
  std::string name = "dorinfo" + DoorInfo.Node + ".def";
  if (DoorInfo.Dorinfo1Only) name = "dorinfo1.def";
  std::string exit_path = directory.empty() ? "" : CheckDir(directory);
  ReadDorinfoDef(exit_path, exit_path + name);
}

// A handle that names a socket which is no caller's connection (a listening socket the board
// left open, say) would be taken as the line and end the run as a lost carrier. FOSSIL, when
// set, names the line, and the handle goes unused. A handle that is no socket at all leaves the
// caller on standard input and output, as boards that write their own handle expect.
void RefuseUnusableSocket(const std::string& name, int handle) {
  if (handle < 0 || !GetEnv("FOSSIL").empty()) return;
  std::string problem = SocketLineProblem(handle);
  if (!problem.empty())
    RefuseDropFile(name, "line 2 names descriptor " + std::to_string(handle) + ", " + problem +
                             ", not a caller's connection");
}

// DOOR32.SYS: comm type (0 local, 1 serial, 2 telnet), comm or socket handle, baud, BBS name,
// user number, real name, alias, security, minutes left, emulation (0 ASCII, 1 and above ANSI),
// node. Its lines are trimmed: boards pad them.
void ReadDoor32Sys(const std::string& name) {
  DebugLog("Looking for " + name);
  EndUnlessFound(name);
  int present = 0;
  std::vector<std::string> l = ReadLines(name, 11, &present);
  // Line 11, the node, may be left out: the node has a default.
  RequireLines(name, present, 10, "DOOR32.SYS");
  for (std::string& line : l) line = TrimBlanks(line);
  // The node comes first, so that the rest of the debug log goes to this node's file. It names
  // the logs, so only digits count.
  bool node_digits = !l[11].empty() && l[11].find_first_not_of("0123456789") == std::string::npos;
  if (!DoorInfo.MultiNode && node_digits) SetNodeNumber(l[11]);
  DebugLog("Reading Door32.Sys");
  DebugLog("Comm type : |" + l[1] + "|  Handle : |" + l[2] + "|");
  DoorInfo.LocalMode = DropNumber(l[1]) == 0;
  LogLocalMode();
  int error = 0;
  int32_t handle = DropNumber(l[2], &error);
  DoorInfo.LineHandle = DoorInfo.LocalMode || error != 0 || handle < 0 ? -1 : handle;
  RefuseUnusableSocket(name, DoorInfo.LineHandle);
  SetDoorSysNames(NameCase(Cut(l[6].empty() ? l[7] : l[6], 35)));
  DoorInfo.BbsName = l[4].empty() ? "BBS" : Cut(l[4], 255);
  DoorInfo.BaudText = Cut(l[3] + " BAUD,N,8,1", 35);
  DoorInfo.Security = Word(l[8]);
  DoorInfo.TimeLeft = static_cast<int16_t>(Word(l[9]));
  DoorInfo.Graphics = GraphicsFrom(DropNumber(l[10]) >= 1);
  DoorInfo.Location = "Unknown";
  DebugLog("Succesfully read Door32.Sys");
}

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The directory part of a path with its separator; empty for a bare name.
std::string DirName(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

void ReadNamedDropFile(const std::string& path) {
  switch (DropFileKindOf(path)) {
    case DropFileKind::Door32Sys:
      DoorInfo.UseDoorSys = false;
      ReadDoor32Sys(path);
      break;
    case DropFileKind::DoorSys:
      DoorInfo.UseDoorSys = true;
      DebugLog("Looking for " + path);
      ReadDoorSys(path);
      break;
    case DropFileKind::DorinfoDef:
      DoorInfo.UseDoorSys = false;
      ReadDorinfoDef(DirName(path), path);
      break;
    case DropFileKind::Unknown:
      DoorInfo.UseDoorSys = false;
      DebugLog("Not a drop file name: " + path);
      TerminateAtStart(DropFileMissing, FullPath(path) +
                                            ": not a drop file's name (DOOR32.SYS, DOOR.SYS "
                                            "or DORINFOn.DEF)");
  }
}

void LogMessageNames() {
  const BbsTypeFlags& type = DoorInfo.BbsType;
  if (type.RA1x) DebugLog("Assigning Online Message Name for RA 1.1x");
  if (type.RA200) DebugLog("Assigning Online Message Name for RA 2.00");
  if (type.QBBS275) DebugLog("Assigning Online Message Name for QBBS 2.75");
  if (type.QBBS276) DebugLog("Assigning Online Message Name for QBBS 2.76");
}

void AssignMessageFile() {
  GetSysDir();
  DoorInfo.MessageFile = "";
  const BbsTypeFlags& type = DoorInfo.BbsType;
  if ((type.RA1x || type.RA200) && DoorInfo.MultiNode) {
    std::string dir = DoorInfo.SemaphoreDir.empty() ? GetSysDir() : DoorInfo.SemaphoreDir;
    DoorInfo.MessageFile = dir + "node" + std::to_string(FindUserNode()) + ".ra";
  }
  if ((type.QBBS275 || type.QBBS276) && DoorInfo.MultiNode)
    DoorInfo.MessageFile = GetSysDir() + "node0" + std::to_string(FindUserNode()) + ".dat";
}

void WarnMissingEnvironment(bool quick, bool ra) {
  LocalWrite(0, 15, 0, "\xFE WARNING!  Environment Variable ");
  if (quick) LocalWrite(0, 14, 0, "QUICK ");
  if (ra) LocalWrite(0, 14, 0, "RA ");
  LocalWriteLine(0, 15, 0, "is not set.");
  LocalWriteLine(0, 13, 1, "\xFE Multi-Node FUNCTIONs have been disabled!");
  Delay(2000);
  DoorInfo.BbsType = BbsTypeFlags{};
  DoorInfo.MultiNode = false;
}

}  // namespace

void GetDorinfo(const std::string& node, const std::string& directory) {
  DoorInfo.Node = Cut(node, 2);
  if (!DoorInfo.DropFilePath.empty())
    ReadNamedDropFile(DoorInfo.DropFilePath);
  else if (DoorInfo.UseDoorSys)
    ReadDoorSys(FindDoorSys(directory));
  else
    FindAndReadDorinfoDef(directory);
  if (DoorInfo.ShowInfoWindow && DoorInfo.ReadExitInfo) ShowInfoWindow();
  if (StatusLineOn) DrawStatusLine();
  LogMessageNames();
  AssignMessageFile();
  DebugLog("Message name = " + DoorInfo.MessageFile);
  DebugLog("GetDorinfo completed successfully!");
  BuildStatusPages();
  OpenCallerLine();
}

std::string GetSysDir() {
  DebugLog("Function : GetSysDir");
  const BbsTypeFlags& type = DoorInfo.BbsType;
  bool ra = type.RA1x || type.RA200;
  bool quick = type.QBBS275 || type.QBBS276;
  std::string directory;
  if (ra) directory = GetEnv("RA");
  if (quick) directory = GetEnv("QUICK");
  if (directory.empty()) {
    if (quick || ra) WarnMissingEnvironment(quick, ra);
    directory = "./";
  }
  directory = CheckDir(directory);
  DebugLog(directory);
  return directory;
}

DropFileKind DropFileKindOf(const std::string& path) {
  std::string name = UpperCase(BaseName(path));
  if (name == "DOOR32.SYS") return DropFileKind::Door32Sys;
  if (name == "DOOR.SYS") return DropFileKind::DoorSys;
  const std::string head = "DORINFO", tail = ".DEF";
  if (name.size() <= head.size() + tail.size() || name.compare(0, head.size(), head) != 0 ||
      name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
    return DropFileKind::Unknown;
  for (size_t i = head.size(); i < name.size() - tail.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return DropFileKind::Unknown;
  return DropFileKind::DorinfoDef;
}
