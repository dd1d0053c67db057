// The real program handed a drop file that is none, as a slip, a neighbour or a broken board
// leaves it: a FIFO, a device, a directory, a link loop, an empty, huge or cut-short file, a
// DOOR32.SYS socket that is no caller's connection. Each ends at once as a missing drop file
// does: exit code 4, the file and the reason on the terminal and in KABL01.ERR. And a local run
// on a terminal the door cannot draw on (no ncurses, no TERM) ends saying so, while a remote
// caller plays on.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <link.h>
#include <netinet/in.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "e2e/e2e_util.h"

namespace fs = std::filesystem;

namespace {

// Far more than the door needs to refuse a file; a hang shows as a time-out.
constexpr int kEndMs = 5000;
constexpr int kStepMs = 20000;

void WriteBytes(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

std::string Numbered(int count, const std::string& end) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += std::to_string(i) + end;
  return text;
}

// The descriptor a test's child passes on: above any the child's set-up still holds (it
// closes the terminal's after this is in place).
constexpr int kPassedFd = 40;

// In the child: a socket of the given kind as kPassedFd, kept across exec.
void PassSocket(bool listening) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (listening) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 1) != 0)
      _exit(122);
  }
  dup2(fd, kPassedFd);
  close(fd);
}

struct BadCase {
  const char* name;
  const char* file;                  // in the node directory
  std::vector<std::string> options;  // "--dropfile" with the file's path when empty and needed
  std::function<void(const fs::path&)> make;
  std::function<void()> child;  // before exec
  const char* reason;
  std::string why;
};

class BadDropFile : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadDropFile, EndsAtOnceSayingWhy) {
  const BadCase& c = GetParam();
  e2e::Door door("");
  fs::path file = door.NodeDir() / c.file;
  c.make(file);
  std::vector<std::string> options = c.options;
  if (options.empty() && std::string(c.file) == "DOOR32.SYS")
    options = {"--dropfile", file.string()};
  const std::function<void()>& child = c.child;
  ASSERT_TRUE(door.StartOnPty(
      [&] {
        dup2(1, 2);
        if (child) child();
      },
      options));
  EXPECT_EQ(door.WaitExit(kEndMs), 4) << door.Seen();
  std::string said = std::string(c.reason) + ": " + file.string() + ": " + c.why;
  EXPECT_NE(door.Seen().find("kabloom: " + said + "\r\nkabloom: exit code 4, logged in " +
                             door.ProgramDir().string() + "/KABL01.ERR\r\n"),
            std::string::npos)
      << door.Seen();
  std::string log = e2e::ReadFile(door.ProgramDir() / "KABL01.ERR");
  EXPECT_NE(log.find("   " + std::string(c.reason) + "\r\n > " + file.string() + ": " + c.why +
                     "\r\n\r\n"),
            std::string::npos)
      << log;
  EXPECT_FALSE(fs::exists(door.ProgramDir() / "KABLOOM.DAT")) << "a caller was let in";
}

auto Write(const std::string& bytes) {
  return [bytes](const fs::path& file) { WriteBytes(file, bytes); };
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadDropFile,
    ::testing::Values(
        BadCase{"Fifo",
                "DORINFO1.DEF",
                {},
                [](const fs::path& f) { ASSERT_EQ(mkfifo(f.c_str(), 0600), 0); },
                nullptr,
                "Cannot Find Dorinfo1.Def",
                "is a FIFO, not a drop file"},
        BadCase{"LinkToDevZero",
                "DORINFO1.DEF",
                {},
                [](const fs::path& f) { fs::create_symlink("/dev/zero", f); },
                nullptr,
                "Cannot Find Dorinfo1.Def",
                "is a character device, not a drop file"},
        BadCase{"Directory",
                "DOOR.SYS",
                {"/D"},
                [](const fs::path& f) { fs::create_directory(f); },
                nullptr,
                "Cannot Find Door.Sys",
                "is a directory, not a drop file"},
        BadCase{"LinkLoop",
                "DOOR32.SYS",
                {},
                [](const fs::path& f) {
                  fs::create_symlink(f.parent_path() / "loop", f);
                  fs::create_symlink(f, f.parent_path() / "loop");
                },
                nullptr,
                "Cannot Find Door32.Sys",
                "Too many levels of symbolic links"},
        BadCase{"Empty",
                "DOOR.SYS",
                {"/D"},
                Write(""),
                nullptr,
                "Cannot Find Door.Sys",
                "is empty, not a drop file"},
        BadCase{"DoorSysOfTwoLines",
                "DOOR.SYS",
                {"/D"},
                Write("COM1:\r\n38400\r\n"),
                nullptr,
                "Cannot Find Door.Sys",
                "has 2 lines, a GAP/PCBoard DOOR.SYS needs 20"},
        BadCase{"Door32OfFiveLines",
                "DOOR32.SYS",
                {},
                Write("2\n-1\n38400\nBoard\n1\n"),
                nullptr,
                "Cannot Find Door32.Sys",
                "has 5 lines, DOOR32.SYS needs 10"},
        BadCase{"DorinfoOfElevenLines",
                "DORINFO1.DEF",
                {},
                Write(e2e::kDorinfo.substr(0, e2e::kDorinfo.rfind("60\r\n"))),
                nullptr,
                "Cannot Find Dorinfo1.Def",
                "has 11 lines, DORINFOn.DEF needs 12"},
        BadCase{"Huge",
                "DORINFO1.DEF",
                {},
                Write(e2e::kDorinfo + Numbered(20000, "\r\n")),
                nullptr,
                "Cannot Find Dorinfo1.Def",
                "is larger than 64 KiB, not a drop file"},
        BadCase{"Door32ListeningSocket",
                "DOOR32.SYS",
                {},
                Write("2\n40\n38400\nBoard\n1\nJohn Smith\njs\n10\n30\n1\n1\n"),
                [] { PassSocket(true); },
                "Cannot Find Door32.Sys",
                "line 2 names descriptor 40, a listening socket, not a caller's connection"},
        BadCase{"Door32UnconnectedSocket",
                "DOOR32.SYS",
                {},
                Write("2\n40\n38400\nBoard\n1\nJohn Smith\njs\n10\n30\n1\n1\n"),
                [] { PassSocket(false); },
                "Cannot Find Door32.Sys",
                "line 2 names descriptor 40, a socket with no peer (Transport endpoint is not "
                "connected), not a caller's connection"}),
    [](const ::testing::TestParamInfo<BadCase>& info) { return info.param.name; });

// A FIFO that a writer holds open without writing: an open would not wait, but a read would,
// for ever. The door reads nothing of it.
TEST(BadDropFileE2eTest, AFifoWithAWriterIsNotWaitedFor) {
  e2e::Door door("");
  fs::path fifo = door.NodeDir() / "DORINFO1.DEF";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_TRUE(door.StartOnPty());
  EXPECT_EQ(door.WaitExit(kEndMs), 4) << door.Seen();
  close(writer);
  close(reader);
}

// The path of the wide ncurses the door loads, as this host's loader finds it.
std::string CursesLibrary() {
  void* lib = dlopen("libncursesw.so.6", RTLD_NOW | RTLD_LOCAL);
  if (!lib) return "";
  link_map* map = nullptr;
  std::string path;
  if (dlinfo(lib, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name) {
    char real[PATH_MAX];
    if (realpath(map->l_name, real)) path = real;
  }
  dlclose(lib);
  return path;
}

// In the child: a mount namespace of its own in which the library is an empty file, as on a
// host where it cannot be loaded; the loader's own failure is what the door meets.
bool HideLibrary(const std::string& library, const std::string& empty) {
  return unshare(CLONE_NEWNS) == 0 &&
         mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount(empty.c_str(), library.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

// Whether a child may hide the library here (root, namespaces allowed).
bool CanHideLibrary(const std::string& library, const std::string& empty) {
  pid_t pid = fork();
  if (pid == 0) _exit(HideLibrary(library, empty) ? 0 : 1);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

const char kLocalDorinfo[] =
    "KABLOOM TEST BBS\r\nSysop\r\n\r\nCOM0\r\n0 BAUD,N,8,1\r\n0\r\nJohn\r\nSmith\r\nHere\r\n1\r\n"
    "100\r\n60\r\n";

struct ScreenCase {
  const char* name;
  bool hide_library;
  const char* term;  // nullptr: unset
  bool local;
  std::string said;  // for a local run; a remote caller plays on
};

// The door on a terminal of its own; a remote caller on a socket named by FOSSIL.
TEST(BadDropFileE2eTest, ALocalRunThatCannotBeDrawnEndsARemoteCallerPlaysOn) {
  std::string library = CursesLibrary();
  ASSERT_FALSE(library.empty()) << "libncursesw.so.6 is not installed";
  e2e::Door probe;
  std::string empty = (probe.Root() / "empty.so").string();
  WriteBytes(empty, "");
  bool can_hide = CanHideLibrary(library, empty);
  ScreenCase cases[] = {
      {"no ncurses, local", true, "xterm", true, "kabloom: Cannot Draw Local Screen: "},
      {"no ncurses, remote", true, "xterm", false, ""},
      {"no TERM, local", false, nullptr, true,
       "kabloom: Cannot Draw Local Screen: TERM is not set\r\n"},
      {"unknown TERM, local", false, "no-such-terminal", true,
       "kabloom: Cannot Draw Local Screen: ncurses knows no terminal of type no-such-terminal\r\n"},
  };
  for (const ScreenCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.hide_library && !can_hide) {
      std::printf("skipped: cannot hide %s here (needs root and mount namespaces)\n",
                  library.c_str());
      continue;
    }
    e2e::Door door(c.local ? kLocalDorinfo : e2e::kDorinfo);
    int caller[2] = {-1, -1};
    if (!c.local) {
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, caller), 0);
    }
    int door_side = caller[1];
    ASSERT_TRUE(door.StartOnPty([&] {
      dup2(1, 2);
      if (c.hide_library && !HideLibrary(library, empty)) _exit(125);
      if (c.term)
        setenv("TERM", c.term, 1);
      else
        unsetenv("TERM");
      if (door_side >= 0) {
        dup2(door_side, kPassedFd);
        setenv("FOSSIL", ("fd:" + std::to_string(kPassedFd)).c_str(), 1);
      }
    }));
    if (c.local) {
      EXPECT_EQ(door.WaitExit(kEndMs), 10) << door.Seen();
      EXPECT_NE(door.Seen().find(c.said), std::string::npos) << door.Seen();
      EXPECT_NE(door.Seen().find("kabloom: exit code 10, logged in " + door.ProgramDir().string() +
                                 "/KABL01.ERR\r\n"),
                std::string::npos)
          << door.Seen();
      std::string log = e2e::ReadFile(door.ProgramDir() / "KABL01.ERR");
      EXPECT_NE(log.find("   Cannot Draw Local Screen\r\n > "), std::string::npos) << log;
      if (c.hide_library) {
        EXPECT_NE(door.Seen().find("libncursesw.so.6"), std::string::npos) << door.Seen();
        EXPECT_NE(log.find("libncursesw.so.6"), std::string::npos) << log;
      }
      continue;
    }
    close(caller[1]);
    int terminal = door.CallerRead();  // the sysop's, left undrawn
    door.SetCaller(caller[0], caller[0]);
    EXPECT_TRUE(door.Expect("Kabloom 2.30", kStepMs))
        << door.Text() << e2e::ReadFile(door.ProgramDir() / "KABL01.ERR");
    EXPECT_TRUE(door.Expect("Press any key to continue", kStepMs)) << door.Text();
    door.HangUp();
    EXPECT_EQ(door.WaitExit(kStepMs), 1) << door.Text();
    close(terminal);
  }
}

}  // namespace
