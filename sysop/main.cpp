// kabloom-sysop [--dir DIR] [--user USER] [N]
#include <cstdio>
#include <cstring>
#include <string>

#include "door/door_info.h"
#include "game/usage.h"
#include "platform/process.h"
#include "sysop/sysop.h"

namespace {

const char kUsage[] =
    "usage: kabloom-sysop [--dir DIR]                  list the nodes running from DIR\n"
    "       kabloom-sysop [--dir DIR] [--user USER] N  attach to node N as its sysop console\n"
    "       kabloom-sysop --help | --version\n"
    "\n"
    "DIR is the door's data directory: by default KABLOOM_DATA when it is set, otherwise\n"
    "that of the kabloom installed beside this program. USER chooses between nodes N that\n"
    "several Unix users run from DIR.\n"
    "Attached: F1-F9 status pages, F10 hides them, Alt-D snoop, other keys reach the game;\n"
    "Alt-H shows these keys on the bottom row for a moment; Ctrl-C leaves (the node runs on),\n"
    "Ctrl-X ends the node for its caller with exit code 255, as Ctrl-Break does (after y).\n";

// Where the door installed beside this program keeps its files, decided as the door decides it:
// KABLOOM_DATA, else the data directory it was built with, else its own directory.
std::string InstalledDoorDir() {
  DoorInfo.ProgramDir = ExecutableDir();
  SetDataDir(GetEnv("KABLOOM_DATA"));
  return DoorInfo.DataDir.empty() ? DoorInfo.ProgramDir : DoorInfo.DataDir;
}

bool IsNodeNumber(const char* text) {
  size_t size = std::strlen(text);
  return size >= 1 && size <= 3 && std::strspn(text, "0123456789") == size;
}

}  // namespace

int main(int argc, char** argv) {
  std::string door_dir, node, user;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("kabloom-sysop (%s)\n", kKabloomTitle);
      return 0;
    }
    if (arg == "--dir" && i + 1 < argc) {
      door_dir = argv[++i];
    } else if (arg == "--user" && i + 1 < argc) {
      user = argv[++i];
    } else if (node.empty() && IsNodeNumber(argv[i])) {
      node = NodeNumberOf(arg);
    } else {
      std::fprintf(stderr, "kabloom-sysop: unexpected argument '%s'\n%s", argv[i], kUsage);
      return 2;
    }
  }
  if (!user.empty() && node.empty()) {
    std::fprintf(stderr, "kabloom-sysop: --user chooses the node to attach to\n%s", kUsage);
    return 2;
  }
  if (door_dir.empty()) door_dir = InstalledDoorDir();
  std::string data_dir = DataDirOf(door_dir);
  return node.empty() ? ListNodes(data_dir, door_dir) : AttachNode(data_dir, door_dir, node, user);
}
