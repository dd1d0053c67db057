// The drop-file reader on whatever a board may have written as DOOR.SYS, DORINFO1.DEF,
// DOOR32.SYS or under a name of its own (read by its content):
// it reads the caller or ends the door through its exit path, and every field it fills
// keeps to its size.
#include <cctype>

#include "door/bbs/dropfile.h"
#include "fuzz_support.h"

namespace {

// Switches in the first input byte.
constexpr uint8_t kDoorSys = 1;        // DOOR.SYS instead of DORINFO1.DEF
constexpr uint8_t kExitInfo = 2;       // read EXITINFO.BBS and show the information window
constexpr uint8_t kNodeDorinfo = 4;    // DORINFO2.DEF, the node's own, instead of DORINFO1.DEF
constexpr uint8_t kLowerCase = 8;      // the board wrote the names in lower case
constexpr uint8_t kDirectoryArg = 16;  // the drop file's directory is given, not the current one
constexpr uint8_t kDoor32ByPath = 32;  // DOOR32.SYS, named by its path (--dropfile)
constexpr uint8_t kOtherName = 64;     // XTRN.DAT, named by its path: known by its content

std::string DropFileName(uint8_t switches) {
  std::string name = switches & kOtherName      ? "XTRN.DAT"
                     : switches & kDoor32ByPath ? "DOOR32.SYS"
                     : switches & kDoorSys      ? "DOOR.SYS"
                     : switches & kNodeDorinfo  ? "DORINFO2.DEF"
                                                : "DORINFO1.DEF";
  if (switches & kLowerCase)
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

void CheckFieldSizes() {
  const DoorInfoRecord& d = DoorInfo;
  FUZZ_CHECK(d.UserName.size() <= 35 && d.FirstName.size() <= 35 && d.LastName.size() <= 35);
  FUZZ_CHECK(d.Location.size() <= 255 && d.BaudText.size() <= 35 && d.BbsName.size() <= 255);
  FUZZ_CHECK(d.SysopName.size() <= 35 && d.SysopFirstName.size() <= 35 &&
             d.SysopLastName.size() <= 35);
  FUZZ_CHECK(d.Node.size() <= 2 && d.ExitPath.size() <= 79 && d.ExitInfoPath.size() <= 255);
  FUZZ_CHECK(d.MessageFile.size() <= 45);
  FUZZ_CHECK(d.FlagsA.empty() || d.FlagsA.size() == 8);
  FUZZ_CHECK(d.Graphics == Ascii || d.Graphics == Color || d.Graphics == Mono);
  FUZZ_CHECK(d.NodeNumber.size() <= 3 && d.LineHandle >= -1);
  FUZZ_CHECK(!d.LocalMode || d.LineHandle == -1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The door finds its drop file in the current directory, as a board starts it.
  if (chdir(ScratchDir().c_str()) != 0) std::abort();
  return 0;
}

// Byte 0: the switches above; the rest: the drop file. EXITINFO.BBS, when read, is the same
// bytes padded to its record size.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  uint8_t switches = input.Byte();
  std::string body = input.Rest();

  FuzzDoor door;
  EmptyScratchDir();
  WriteScratchFile(DropFileName(switches), body);
  if (switches & kExitInfo) {
    std::string exit_info = body;
    exit_info.resize(kExitInfoSize, '\0');
    WriteScratchFile(switches & kLowerCase ? "exitinfo.bbs" : "EXITINFO.BBS", exit_info);
  }
  DoorInfo.UseDoorSys = (switches & kDoorSys) != 0;
  DoorInfo.ReadExitInfo = DoorInfo.ShowInfoWindow = (switches & kExitInfo) != 0;
  DoorInfo.Dorinfo1Only = (switches & kNodeDorinfo) == 0;
  std::string directory = switches & kDirectoryArg ? ScratchDir().string() : "";
  if (switches & (kDoor32ByPath | kOtherName))
    DoorInfo.DropFilePath = (ScratchDir() / DropFileName(switches)).string();

  bool ended = EndsDoor([&] { GetDorinfo("2", directory); });
  CheckCursorOnScreen();
  if (!ended) CheckFieldSizes();
  return 0;
}
