#include "door/bbs/dropfile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "door/bbs/startup.h"
#include "door/console/serial.h"
#include "support/door_fixture.h"

namespace fs = std::filesystem;

namespace {

std::string Fixture(const std::string& name) {
  return std::string(KABLOOM_SOURCE_DIR) + "/tests/fixtures/dropfiles/" + name;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Lines(const std::string& text, const std::string& end) {
  std::vector<std::string> lines;
  size_t start = 0, at;
  while ((at = text.find(end, start)) != std::string::npos) {
    lines.push_back(text.substr(start, at - start));
    start = at + end.size();
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

}  // namespace

// A node directory and a program directory, as a BBS and the door's install leave them.
class DropFileTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    UseSysopTerminal = false;
    char node_template[] = "/tmp/kabloom-node-XXXXXX";
    char program_template[] = "/tmp/kabloom-prog-XXXXXX";
    node_ = mkdtemp(node_template);
    program_ = mkdtemp(program_template);
    node_dir_ = node_ + "/";
    DoorInfo.ProgramDir = program_ + "/";
    // The game's switches.
    DoorInfo.ReadExitInfo = false;
    DoorInfo.ShowInfoWindow = false;
    DebugEnabled = true;
    old_cwd_ = fs::current_path();
  }
  void TearDown() override {
    fs::current_path(old_cwd_);
    fs::remove_all(node_);
    fs::remove_all(program_);
    DoorTest::TearDown();
  }
  void Install(const std::string& fixture, const std::string& as_name) {
    fs::copy_file(Fixture(fixture), node_dir_ + as_name);
  }
  void WriteNodeFile(const std::string& name, const std::string& bytes) {
    std::ofstream(node_dir_ + name, std::ios::binary) << bytes;
  }
  // The messages of the debug log, each line's date and time checked and taken off.
  std::vector<std::string> LogMessages() {
    std::vector<std::string> messages;
    for (const std::string& line : Lines(ReadAll(program_ + "/DEBUG01.QTD"), "\r\n")) {
      EXPECT_TRUE(std::regex_match(line.substr(0, 24), std::regex(" % 02-28-93  21:05:0\\d   ")))
          << line;
      messages.push_back(line.substr(24));
    }
    return messages;
  }
  std::vector<std::string> Tail() {
    return {"Function : GetSysDir", "./", "Message name = ", "GetDorinfo completed successfully!"};
  }
  std::vector<std::string> With(std::vector<std::string> head) {
    for (const std::string& line : Tail()) head.push_back(line);
    return head;
  }

  std::string node_, program_, node_dir_;
  fs::path old_cwd_;
};

// The caller's fields that the DOOR.SYS and DOOR32.SYS readers fill alike.
struct CallerCase {
  const char *user, *first, *last, *baud;
  int16_t time_left;
  uint8_t graphics;
};

void ExpectCaller(const CallerCase& c) {
  EXPECT_EQ(DoorInfo.UserName, c.user);
  EXPECT_EQ(DoorInfo.FirstName, c.first);
  EXPECT_EQ(DoorInfo.LastName, c.last);
  EXPECT_EQ(DoorInfo.BaudText, c.baud);
  EXPECT_EQ(DoorInfo.TimeLeft, c.time_left);
  EXPECT_EQ(DoorInfo.Graphics, c.graphics);
}

// A case's name in the test's name: its fixture's, up to the first dot.
template <class Case>
std::string FixtureName(const ::testing::TestParamInfo<Case>& info) {
  std::string name = info.param.fixture;
  return name.substr(0, name.find('.'));
}

struct DoorSysCase {
  const char* fixture;
  const char* file_name;
  const char* style;
  bool local;
  uint8_t port;
  CallerCase caller;
  const char* location;
  uint16_t security;
};

class DoorSysLayouts : public DropFileTest, public ::testing::WithParamInterface<DoorSysCase> {};

TEST_P(DoorSysLayouts, FillTheRecord) {
  const DoorSysCase& c = GetParam();
  Install(c.fixture, c.file_name);
  DoorInfo.UseDoorSys = true;
  GetDorinfo("1", node_);
  EXPECT_EQ(LogMessages().at(1), c.style);
  EXPECT_EQ(DoorInfo.LocalMode, c.local);
  EXPECT_EQ(DoorInfo.ComPort, c.port);
  ExpectCaller(c.caller);
  EXPECT_EQ(DoorInfo.Location, c.location);
  EXPECT_EQ(DoorInfo.Security, c.security);
  EXPECT_EQ(DoorInfo.BbsName, "BBS");
  EXPECT_EQ(DoorInfo.SysopName, "Sysop");
  EXPECT_EQ(DoorInfo.SysopFirstName, "Sysop");
  EXPECT_EQ(DoorInfo.SysopLastName, "");
  EXPECT_EQ(DoorInfo.ExitPath, "");
  EXPECT_EQ(DoorInfo.ScreenLength, 24);
}

constexpr const char* kGap = "Door.Sys is a GAP/PCBoard Style";
constexpr const char* kRa200 = "Door.Sys is RemoteAccess 2.00 Style";
constexpr const char* kRa111 = "Door.Sys is RemoteAccess 1.11 Style";

INSTANTIATE_TEST_SUITE_P(
    RealBoards, DoorSysLayouts,
    ::testing::Values(
        DoorSysCase{"synchronet_52.door.sys", "DOOR.SYS", kGap, false, 0, "John Smith", "John",
                    " Smith", "38400 BAUD,N,8,1", 60, Color, "Springfield, IL", 50},
        DoorSysCase{"mystic_52_lf.door.sys", "door.sys", kGap, false, 1, "Jean-Luc O'neil",
                    "Jean-Luc", " O'neil", "115200 BAUD,N,8,1", 45, Color, "Quebec, QC", 255},
        DoorSysCase{"enigma_31_local_lf.door.sys", "Door.Sys", kGap, true, 0, "Sysop", "Sysop",
                    "Sysop", "0 BAUD,N,8,1", 120, Ascii, "Local", 90},
        DoorSysCase{"wildcat_53_noeol.door.sys", "DOOR.SYS", kGap, false, 2, "Mary Ann Jones",
                    "Mary", " Ann Jones", "2400 BAUD,N,8,1", 30, Color, "Des Moines, IA", 10},
        // Blanks are kept: "60 " is not a number and "GR " is not GR.
        DoorSysCase{"padded_52.door.sys", "DOOR.SYS", kGap, false, 0, "Bob Brown ", "Bob",
                    " Brown ", "38400 BAUD,N,8,1", 0, Ascii, "Austin, TX  ", 20},
        // COM1 without a colon is the RemoteAccess 2.00 layout: name as written, speed line 2.
        DoorSysCase{"com1_nocolon_52.door.sys", "DOOR.SYS", kRa200, false, 0, "JOHN SMITH", "JOHN",
                    " SMITH", "19200 BAUD,N,8,1", 60, Color, "Springfield, IL", 50},
        DoorSysCase{"ra200_local_badtime.door.sys", "DOOR.SYS", kRa200, true, 255, "Local Sysop",
                    "Local", " Sysop", "0 BAUD,N,8,1", 0, Color, "Home", 255},
        DoorSysCase{"ra111.door.sys", "DOOR.SYS", kRa111, false, 1, "John Smith", "John", " Smith",
                    "2400 BAUD,N,8,1", 30, Color, "Unknown", 0},
        DoorSysCase{"ra111_local.door.sys", "door.sys", kRa111, true, 255, "Sysop", "Sysop",
                    "Sysop", "0 BAUD,N,8,1", 99, Ascii, "Unknown", 0}),
    FixtureName<DoorSysCase>);

TEST_F(DropFileTest, DoorSysDebugLogPerLayout) {
  Install("synchronet_52.door.sys", "DOOR.SYS");
  DoorInfo.UseDoorSys = true;
  GetDorinfo("1", node_);
  EXPECT_EQ(LogMessages(),
            With({"Looking for " + node_dir_ + "door.sys", kGap, "Succesfully read Door.Sys"}));

  // The game's way: the node directory is the current one.
  fs::remove(node_dir_ + "DOOR.SYS");
  fs::remove(program_ + "/DEBUG01.QTD");
  Install("ra200_local_badtime.door.sys", "door.sys");
  fs::current_path(node_);
  GetDorinfo("1", "");
  EXPECT_EQ(LogMessages(),
            With({kRa200, "Port : |COM0|", "Local Mode", "Err  : 2", "Succesfully read Door.Sys"}));

  fs::remove(node_dir_ + "door.sys");
  fs::remove(program_ + "/DEBUG01.QTD");
  Install("ra111.door.sys", "Door.Sys");
  GetDorinfo("1", "");
  EXPECT_EQ(LogMessages(), With({kRa111, "Port : |2|", "Err  : 0", "Succesfully read Door.Sys"}));
}

TEST_F(DropFileTest, DoorSysFirstLineDecidesThePort) {
  struct {
    const char* line1;
    bool local;
    uint8_t port;
  } cases[] = {
      {"COM0:", true, 0}, {"COM2:", false, 1},     {"COM4:", false, 3},
      {"COM5:", true, 0}, {"COM2:COM0:", true, 0},  // COM0: is searched first
      {"COM2", false, 1}, {"COM0", true, 255},
  };
  std::vector<std::string> lines = Lines(ReadAll(Fixture("synchronet_52.door.sys")), "\r\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line1);
    ResetDoorInfo();
    lines[0] = c.line1;
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    WriteNodeFile("DOOR.SYS", text);
    DoorInfo.UseDoorSys = true;
    DoorInfo.ReadExitInfo = DoorInfo.ShowInfoWindow = false;
    GetDorinfo("1", node_);
    EXPECT_EQ(DoorInfo.LocalMode, c.local);
    EXPECT_EQ(DoorInfo.ComPort, c.port);
  }
}

TEST_F(DropFileTest, DoorSysGraphicsLine) {
  struct {
    const char* line20;
    uint8_t graphics;
  } cases[] = {{"GR", Color},  {"G", Color},   {"NG", Ascii},       {"", Ascii},
               {"GR ", Ascii}, {" GR", Ascii}, {"GRAPHICS", Ascii}, {"gr", Ascii}};
  std::vector<std::string> lines = Lines(ReadAll(Fixture("mystic_52_lf.door.sys")), "\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line20);
    lines[19] = c.line20;
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    WriteNodeFile("door.sys", text);
    DoorInfo.Graphics = Mono;
    DoorInfo.UseDoorSys = true;
    GetDorinfo("1", node_);
    EXPECT_EQ(DoorInfo.Graphics, c.graphics);
  }
}

TEST_F(DropFileTest, DoorSysLongNameIsCutAndNameWithoutBlankFillsBothHalves) {
  std::string empty_lines;
  for (int i = 11; i <= 20; ++i) empty_lines += "\r\n";
  WriteNodeFile("DOOR.SYS", "COM1:\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n" + std::string(40, 'X') +
                                "\r\n" + empty_lines);
  DoorInfo.UseDoorSys = true;
  GetDorinfo("1", node_);
  EXPECT_EQ(DoorInfo.UserName, "X" + std::string(34, 'x'));
  EXPECT_EQ(DoorInfo.FirstName, DoorInfo.UserName);
  EXPECT_EQ(DoorInfo.LastName, DoorInfo.UserName);
  // Lines that are there but empty: empty texts and zeros.
  EXPECT_EQ(DoorInfo.TimeLeft, 0);
  EXPECT_EQ(DoorInfo.Location, "");
  EXPECT_EQ(DoorInfo.BaudText, " BAUD,N,8,1");
}

struct DorinfoCase {
  const char* fixture;
  const char *bbs, *sysop_first, *sysop_last, *sysop;
  bool local;
  uint8_t port;
  const char *baud, *first, *last, *user, *location;
  uint8_t graphics;
  uint16_t security;
  int16_t time_left;
};

class DorinfoLayouts : public DropFileTest, public ::testing::WithParamInterface<DorinfoCase> {};

TEST_P(DorinfoLayouts, FillTheRecord) {
  const DorinfoCase& c = GetParam();
  Install(c.fixture, "DORINFO1.DEF");
  GetDorinfo("1", node_);
  EXPECT_EQ(LogMessages(),
            With({"Searching For " + node_dir_ + "dorinfo1.def", "Reading Dorinfo"}));
  EXPECT_EQ(DoorInfo.BbsName, c.bbs);
  EXPECT_EQ(DoorInfo.SysopFirstName, c.sysop_first);
  EXPECT_EQ(DoorInfo.SysopLastName, c.sysop_last);
  EXPECT_EQ(DoorInfo.SysopName, c.sysop);
  EXPECT_EQ(DoorInfo.LocalMode, c.local);
  EXPECT_EQ(DoorInfo.ComPort, c.port);
  EXPECT_EQ(DoorInfo.BaudText, c.baud);
  EXPECT_EQ(DoorInfo.FirstName, c.first);
  EXPECT_EQ(DoorInfo.LastName, c.last);
  EXPECT_EQ(DoorInfo.UserName, c.user);
  EXPECT_EQ(DoorInfo.Location, c.location);
  EXPECT_EQ(DoorInfo.Graphics, c.graphics);
  EXPECT_EQ(DoorInfo.Security, c.security);
  EXPECT_EQ(DoorInfo.TimeLeft, c.time_left);
  EXPECT_EQ(DoorInfo.ExitPath, node_dir_);
  EXPECT_EQ(DoorInfo.ExitInfoPath, node_dir_ + "exitinfo.bbs");
  EXPECT_EQ(DoorInfo.MessageFile, "");
}

INSTANTIATE_TEST_SUITE_P(
    RealBoards, DorinfoLayouts,
    ::testing::Values(DorinfoCase{"wwiv.dorinfo1.def", "KABLOOM TEST BBS", "WWIV", "SYSOP",
                                  "Wwiv Sysop", false, 0, "38400 BAUD,N,8,1", "JOHN", "SMITH",
                                  "John Smith", "Springfield, IL", Color, 100, 60},
                      DorinfoCase{"synchronet_local_lf.dorinfo1.def", "VERTRAUEN", "Digital", "Man",
                                  "Digital Man", true, 0, "0 BAUD,N,8,1", "GUEST", "", "Guest",
                                  "Localhost", Ascii, 10, 15},
                      DorinfoCase{"mystic_com2.dorinfo1.def", "MYSTIC NODE", "jane", "", "Jane",
                                  false, 1, "57600", "jean-luc", "o'NEIL", "Jean-Luc O'neil",
                                  "Paris", Color, 20, 45}),
    FixtureName<DorinfoCase>);

TEST_F(DropFileTest, DorinfoNameFollowsTheNodeOnlyWithoutDorinfo1Only) {
  Install("wwiv.dorinfo1.def", "dorinfo1.def");
  fs::current_path(node_);
  GetDorinfo("3", "");
  EXPECT_EQ(DoorInfo.Node, "3");
  EXPECT_EQ(LogMessages().at(0), "Searching For dorinfo1.def");
  EXPECT_EQ(DoorInfo.ExitPath, "");
  EXPECT_EQ(DoorInfo.ExitInfoPath, "exitinfo.bbs");

  fs::remove(program_ + "/DEBUG01.QTD");
  DoorInfo.Dorinfo1Only = false;
  Install("mystic_com2.dorinfo1.def", "DORINFO3.DEF");
  GetDorinfo("3", "");
  EXPECT_EQ(LogMessages().at(0), "Searching For dorinfo3.def");
  EXPECT_EQ(DoorInfo.BbsName, "MYSTIC NODE");
}

TEST_F(DropFileTest, MissingDropFileEndsWithDropFileMissing) {
  // Only the one kind asked for is sought.
  Install("synchronet_52.door.sys", "DOOR.SYS");
  EXPECT_EQ(Run([&] { GetDorinfo("1", node_); }), DropFileMissing);
  EXPECT_EQ(LogMessages(),
            (std::vector<std::string>{"Searching For " + node_dir_ + "dorinfo1.def",
                                      "Could not find " + node_dir_ + "dorinfo1.def"}));
  fs::remove(node_dir_ + "DOOR.SYS");
  fs::remove(program_ + "/DEBUG01.QTD");
  DoorInfo.UseDoorSys = true;
  fs::current_path(node_);
  EXPECT_EQ(Run([&] { GetDorinfo("1", ""); }), DropFileMissing);
  EXPECT_EQ(LogMessages(), std::vector<std::string>{"Could not find door.sys"});
}

TEST_F(DropFileTest, MissingDirectoryEndsWithDirectoryError) {
  EXPECT_EQ(Run([&] { GetDorinfo("1", node_ + "/nowhere"); }), DirectoryError);
}

// A drop file that is there but is no drop file ends the run as a missing one does, the file
// and what is wrong with it said: never a run-time error, a wait or a caller without time.
TEST_F(DropFileTest, NoDropFileEndsWithDropFileMissingAndSaysWhy) {
  std::string door_sys = node_dir_ + "door.sys";
  struct Case {
    const char* name;
    std::function<void()> make;
    std::string why;
  } cases[] = {
      {"directory", [&] { fs::create_directory(door_sys); }, "is a directory, not a drop file"},
      {"FIFO", [&] { ASSERT_EQ(mkfifo(door_sys.c_str(), 0600), 0); }, "is a FIFO, not a drop file"},
      {"device", [&] { fs::create_symlink("/dev/zero", door_sys); },
       "is a character device, not a drop file"},
      {"loop",
       [&] {
         fs::create_symlink(node_dir_ + "other", door_sys);
         fs::create_symlink(door_sys, node_dir_ + "other");
       },
       "Too many levels of symbolic links"},
      {"dangling link", [&] { fs::create_symlink(node_dir_ + "gone", door_sys); },
       "No such file or directory"},
      {"empty", [&] { WriteNodeFile("door.sys", ""); }, "is empty, not a drop file"},
      {"only Ctrl-Z",
       [&] { WriteNodeFile("door.sys", "\x1a" + ReadAll(Fixture("synchronet_52.door.sys"))); },
       "is empty, not a drop file"},
      {"too large", [&] { WriteNodeFile("door.sys", std::string(64 * 1024 + 1, 'x')); },
       "is larger than 64 KiB, not a drop file"},
  };
  DoorInfo.UseDoorSys = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(node_dir_ + "other");
    fs::remove_all(door_sys);
    c.make();
    EXPECT_EQ(Run([&] { GetDorinfo("1", node_); }), DropFileMissing);
    EXPECT_EQ(StartWhy, door_sys + ": " + c.why);
  }
}

// A file too short for its layout is refused, naming its lines and the layout's; one line more
// is read. A last line without its end counts, lines after a Ctrl-Z do not.
TEST_F(DropFileTest, FileTooShortForItsLayoutIsNoDropFile) {
  auto numbered = [](int count, const std::string& end) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += std::to_string(i) + end;
    return text;
  };
  struct Case {
    const char* name;
    std::string text;
    std::string why;  // empty: read
  } cases[] = {
      {"DOOR.SYS", "COM1:\r\n2400\r\n", "has 2 lines, a GAP/PCBoard DOOR.SYS needs 20"},
      {"DOOR.SYS", "COM1:\r\n" + numbered(18, "\r\n"),
       "has 19 lines, a GAP/PCBoard DOOR.SYS needs 20"},
      {"DOOR.SYS", "COM1:\r\n" + numbered(19, "\r\n"), ""},
      {"DOOR.SYS", "COM1:\n" + numbered(18, "\n") + "GR", ""},
      {"DOOR.SYS", "COM2\r\n" + numbered(18, "\r\n") + "\x1a" + numbered(5, "\r\n"),
       "has 19 lines, a RemoteAccess 2.00 DOOR.SYS needs 20"},
      {"DOOR.SYS", "COM2\r\n" + numbered(19, "\r\n"), ""},
      {"DOOR.SYS", "JOHN SMITH\r\n" + numbered(3, "\r\n"),
       "has 4 lines, a RemoteAccess 1.11 DOOR.SYS needs 5"},
      {"DOOR.SYS", "JOHN SMITH", "has 1 line, a RemoteAccess 1.11 DOOR.SYS needs 5"},
      {"DOOR.SYS", "JOHN SMITH\r" + numbered(4, "\r"), ""},
      {"DORINFO1.DEF", numbered(11, "\r\n"), "has 11 lines, DORINFOn.DEF needs 12"},
      {"DORINFO1.DEF", numbered(11, "\n") + "12", ""},
      {"DOOR32.SYS", "2\n-1\n" + numbered(7, "\n"), "has 9 lines, DOOR32.SYS needs 10"},
      {"DOOR32.SYS", "2\n-1\n" + numbered(8, "\n"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + (": " + c.text));
    ResetDoorInfo();
    DoorInfo.ReadExitInfo = DoorInfo.ShowInfoWindow = false;
    for (const auto& entry : fs::directory_iterator(node_)) fs::remove(entry.path());
    WriteNodeFile(c.name, c.text);
    DoorInfo.DropFilePath = node_dir_ + c.name;
    int code = Run([&] { GetDorinfo("1", ""); });
    if (c.why.empty()) {
      EXPECT_EQ(code, 0);
    } else {
      EXPECT_EQ(code, DropFileMissing);
      EXPECT_EQ(StartWhy, node_dir_ + c.name + ": " + c.why);
    }
  }
}

// The socket that DOOR32.SYS names must be a caller's connection; a descriptor that is no
// socket leaves the caller on standard input and output, and FOSSIL, when set, wins.
TEST_F(DropFileTest, Door32SocketThatIsNoConnectionIsRefused) {
  int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string socket_path = node_dir_ + "listen";
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  int unconnected = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  int pipe_fds[2];
  ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
  struct Case {
    int fd;
    const char* fossil;
    std::string why;  // empty: read, with the handle kept
  } cases[] = {
      {listener, nullptr, "a listening socket"},
      {unconnected, nullptr, "a socket with no peer (Transport endpoint is not connected)"},
      {pair[0], nullptr, ""},
      {pipe_fds[0], nullptr, ""},
      {listener, "stdio", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fd);
    ResetDoorInfo();
    DoorInfo.ReadExitInfo = DoorInfo.ShowInfoWindow = false;
    if (c.fossil)
      setenv("FOSSIL", c.fossil, 1);
    else
      unsetenv("FOSSIL");
    WriteNodeFile("DOOR32.SYS", "2\n" + std::to_string(c.fd) +
                                    "\n2400\nBoard\n1\nJohn Smith\njs\n10\n30\n1\n1\n");
    DoorInfo.DropFilePath = node_dir_ + "DOOR32.SYS";
    int code = Run([&] { GetDorinfo("1", ""); });
    if (c.why.empty()) {
      EXPECT_EQ(code, 0);
      EXPECT_EQ(DoorInfo.LineHandle, c.fd);
    } else {
      EXPECT_EQ(code, DropFileMissing);
      EXPECT_EQ(StartWhy, node_dir_ + "DOOR32.SYS: line 2 names descriptor " +
                              std::to_string(c.fd) + ", " + c.why + ", not a caller's connection");
    }
  }
  unsetenv("FOSSIL");
  for (int fd : {listener, unconnected, pair[0], pair[1], pipe_fds[0], pipe_fds[1]}) close(fd);
}

class ExitInfoTest : public DropFileTest {
 protected:
  void SetUp() override {
    DropFileTest::SetUp();
    DoorInfo.ReadExitInfo = true;
    Install("wwiv.dorinfo1.def", "DORINFO1.DEF");
  }
  void WriteExitInfo(size_t size, uint16_t screen_length) {
    std::string record(size, '\0');
    record[677] = 5;
    record[678] = 1;
    record[679] = static_cast<char>(128);
    record[680] = 0;
    record[723] = static_cast<char>(screen_length & 0xFF);
    record[724] = static_cast<char>(screen_length >> 8);
    WriteNodeFile("EXITINFO.BBS", record);
  }
};

TEST_F(ExitInfoTest, FlagsAndScreenLengthComeFromTheRecord) {
  WriteExitInfo(kExitInfoSize, 0x0132);
  DoorInfo.ShowInfoWindow = true;
  GetDorinfo("1", node_);
  EXPECT_EQ(DoorInfo.FlagsA, "X-X-----");
  EXPECT_EQ(DoorInfo.FlagsB, "X-------");
  EXPECT_EQ(DoorInfo.FlagsC, "-------X");
  EXPECT_EQ(DoorInfo.FlagsD, "--------");
  EXPECT_EQ(DoorInfo.ScreenLength, 0x32);  // the low byte
  EXPECT_EQ(ExitInfoRecord[677], 5);
  EXPECT_EQ(LogMessages(),
            With({"Searching For " + node_dir_ + "dorinfo1.def", "Reading Dorinfo",
                  "Searching for " + node_dir_ + "exitinfo.bbs", "Reading EXITINFO.BBS"}));
  // The window comes up once the file is read, then the screen is cleared.
  EXPECT_EQ(clock.NowMs(), 500 + 4000);
}

TEST_F(ExitInfoTest, ZeroScreenLengthKeepsTheDefault) {
  WriteExitInfo(kExitInfoSize, 0);
  DoorInfo.ShowInfoWindow = false;
  GetDorinfo("1", node_);
  EXPECT_EQ(DoorInfo.ScreenLength, 24);
  EXPECT_EQ(clock.NowMs(), 0);
}

TEST_F(ExitInfoTest, MissingOrShortRecordEndsTheDoor) {
  EXPECT_EQ(Run([&] { GetDorinfo("1", node_); }), ExitInfoMissing);
  EXPECT_EQ(LogMessages().back(), "Could not find " + node_dir_ + "exitinfo.bbs");
  WriteExitInfo(kExitInfoSize - 1, 24);
  EXPECT_EQ(Run([&] { GetDorinfo("1", node_); }), 100);  // a short record read
}

class SysDirTest : public DropFileTest {
 protected:
  void TearDown() override {
    unsetenv("RA");
    unsetenv("QUICK");
    DropFileTest::TearDown();
  }
};

TEST_F(SysDirTest, WithoutBbsTypeOnlyLogs) {
  EXPECT_EQ(GetSysDir(), "./");
  EXPECT_EQ(LogMessages(), (std::vector<std::string>{"Function : GetSysDir", "./"}));
  EXPECT_EQ(Row(1), std::string(80, ' '));
  EXPECT_EQ(clock.NowMs(), 0);
}

TEST_F(SysDirTest, MissingVariableWarnsAndSwitchesMultiNodeOff) {
  unsetenv("RA");
  unsetenv("QUICK");
  DoorInfo.BbsType.RA200 = true;
  DoorInfo.BbsType.QBBS276 = true;
  DoorInfo.MultiNode = true;
  EXPECT_EQ(GetSysDir(), "./");
  EXPECT_EQ(Row(1).substr(0, 53), "\xFE WARNING!  Environment Variable QUICK RA is not set.");
  EXPECT_EQ(Row(2).substr(0, 42), "\xFE Multi-Node FUNCTIONs have been disabled!");
  EXPECT_FALSE(DoorInfo.BbsType.Any());
  EXPECT_FALSE(DoorInfo.MultiNode);
  EXPECT_EQ(clock.NowMs(), 2000);
}

TEST_F(SysDirTest, RemoteAccessNodeGetsItsMessageFile) {
  setenv("RA", program_.c_str(), 1);
  DoorInfo.BbsType.RA200 = true;
  DoorInfo.MultiNode = true;
  Install("wwiv.dorinfo1.def", "DORINFO1.DEF");
  EXPECT_EQ(GetSysDir(), program_ + "/");
  GetDorinfo("1", node_);
  // No USERON.BBS: the caller is on no node.
  EXPECT_EQ(DoorInfo.MessageFile, program_ + "/node-1.ra");
  std::vector<std::string> log = LogMessages();
  EXPECT_NE(std::find(log.begin(), log.end(), "Assigning Online Message Name for RA 2.00"),
            log.end());
  EXPECT_EQ(log.end()[-2], "Message name = " + program_ + "/node-1.ra");
}

TEST_F(DropFileTest, DorinfoGraphicsLine) {
  struct {
    const char* line10;
    uint8_t graphics;
  } cases[] = {{"0", Ascii}, {" 0 ", Ascii}, {"1", Color},
               {"2", Color}, {"", Color},    {"00", Color}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line10);
    WriteNodeFile("DORINFO1.DEF", std::string("BBS\nA\nB\nCOM1\n2400\n0\nJOHN\nSMITH\nHere\n") +
                                      c.line10 + "\n10\n30\n");
    DoorInfo.Graphics = Mono;
    GetDorinfo("1", node_);
    EXPECT_EQ(DoorInfo.Graphics, c.graphics);
  }
}

struct Door32Case {
  const char* fixture;
  const char* file_name;
  bool local;
  int line_handle;
  CallerCase caller;
  uint16_t security;
  const char *bbs, *node;
};

class Door32Layouts : public DropFileTest, public ::testing::WithParamInterface<Door32Case> {};

// Named by path from another directory, in the letter case the board wrote.
TEST_P(Door32Layouts, FillTheRecord) {
  const Door32Case& c = GetParam();
  Install(c.fixture, c.file_name);
  DoorInfo.DropFilePath = node_dir_ + c.file_name;
  GetDorinfo("1", "");
  EXPECT_EQ(DoorInfo.LocalMode, c.local);
  EXPECT_EQ(DoorInfo.LineHandle, c.line_handle);
  ExpectCaller(c.caller);
  EXPECT_EQ(DoorInfo.Security, c.security);
  EXPECT_EQ(DoorInfo.BbsName, c.bbs);
  EXPECT_EQ(DoorInfo.NodeNumber, c.node);
  EXPECT_TRUE(DoorInfo.MultiNode);
  EXPECT_EQ(DoorInfo.Location, "Unknown");
  EXPECT_EQ(DoorInfo.SysopName, "Sysop");
  EXPECT_EQ(DoorInfo.ComPort, 0);
  EXPECT_FALSE(DoorInfo.UseDoorSys);
}

INSTANTIATE_TEST_SUITE_P(
    RealBoards, Door32Layouts,
    ::testing::Values(
        Door32Case{"synchronet_socket_lf.door32.sys", "DOOR32.SYS", false, 7, "John Smith", "John",
                   " Smith", "115200 BAUD,N,8,1", 45, Color, 60,
                   "Synchronet BBS for Linux  Version 3.20a", "03"},
        // Synchronet's standard I/O doors get comm type 0: a local logon.
        Door32Case{"synchronet_stdio_lf.door32.sys", "DOOR32.SYS", true, -1, "Digital Man",
                   "Digital", " Man", "115200 BAUD,N,8,1", 120, Color, 90,
                   "Synchronet BBS for Linux  Version 3.20a", "01"},
        Door32Case{"enigma_crlf.door32.sys", "door32.sys", false, -1, "Jean-Luc O'neil", "Jean-Luc",
                   " O'neil", "115200 BAUD,N,8,1", 546, Color, 10, "Xibalba", "04"},
        Door32Case{"mystic_lf.door32.sys", "Door32.Sys", false, 5, "James Coyle", "James", " Coyle",
                   "38400 BAUD,N,8,1", 58, Color, 255, "Mystic BBS v1.12 A48", "01"},
        // No real name: the alias. Emulation 0: plain text.
        Door32Case{"elebbs_serial_noreal.door32.sys", "DOOR32.SYS", false, 1, "Night Owl", "Night",
                   " Owl", "57600 BAUD,N,8,1", 30, Ascii, 20, "EleBBS v0.10.RC1", "12"},
        // Blanks around the values and no end after the last line.
        Door32Case{"wwiv_local_padded_noeol.door32.sys", "door32.sys", true, -1, "Mary Ann Jones",
                   "Mary", " Ann Jones", "38400 BAUD,N,8,1", 30, Color, 50, "WWIV 5.7", "02"}),
    FixtureName<Door32Case>);

TEST_F(DropFileTest, Door32Lines) {
  struct {
    const char *comm, *handle, *emulation;
    bool local;
    int line_handle;
    uint8_t graphics;
  } cases[] = {
      {"0", "9", "1", true, -1, Color},   {"1", "9", "0", false, 9, Ascii},
      {"2", "-1", "2", false, -1, Color}, {"2", "x", "4", false, -1, Color},
      {"2", "", "", false, -1, Ascii},    {"", "9", "1", true, -1, Color},
      {"2", "-7", "9", false, -1, Color},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.comm) + "|" + c.handle + "|" + c.emulation);
    ResetDoorInfo();
    DoorInfo.ReadExitInfo = DoorInfo.ShowInfoWindow = false;
    WriteNodeFile("DOOR32.SYS", std::string(c.comm) + "\n" + c.handle +
                                    "\n2400\nBoard\n1\nJohn Smith\njs\n10\n30\n" + c.emulation +
                                    "\n1\n");
    DoorInfo.DropFilePath = node_dir_ + "DOOR32.SYS";
    GetDorinfo("1", "");
    EXPECT_EQ(DoorInfo.LocalMode, c.local);
    EXPECT_EQ(DoorInfo.LineHandle, c.line_handle);
    EXPECT_EQ(DoorInfo.Graphics, c.graphics);
  }
}

TEST_F(DropFileTest, Door32NodeOptionWinsOverLineEleven) {
  Install("enigma_crlf.door32.sys", "door32.sys");
  DoorInfo.DropFilePath = node_dir_ + "door32.sys";
  DoorInfo.NodeNumber = "07";
  DoorInfo.MultiNode = true;
  GetDorinfo("1", "");
  EXPECT_EQ(DoorInfo.NodeNumber, "07");
  // Without a node line the default stays.
  ResetDoorInfo();
  DoorInfo.ReadExitInfo = DoorInfo.ShowInfoWindow = false;
  WriteNodeFile("door32.sys", "2\n-1\n2400\nBoard\n1\nJohn Smith\njs\n10\n30\n1");
  DoorInfo.DropFilePath = node_dir_ + "door32.sys";
  GetDorinfo("1", "");
  EXPECT_EQ(DoorInfo.NodeNumber, "01");
  EXPECT_FALSE(DoorInfo.MultiNode);
  EXPECT_EQ(DoorInfo.TimeLeft, 30);
  // A node line that is not a number names no log file.
  for (const char* node : {"/x", "..", "-1", "2a"}) {
    ResetDoorInfo();
    DoorInfo.ReadExitInfo = DoorInfo.ShowInfoWindow = false;
    WriteNodeFile("door32.sys",
                  std::string("2\n-1\n2400\nBoard\n1\nJohn Smith\njs\n10\n30\n1\n") + node + "\n");
    DoorInfo.DropFilePath = node_dir_ + "door32.sys";
    GetDorinfo("1", "");
    EXPECT_EQ(DoorInfo.NodeNumber, "01") << node;
  }
}

// The debug log goes to the node's own file once line 11 is read.
TEST_F(DropFileTest, Door32DebugLog) {
  Install("synchronet_stdio_lf.door32.sys", "DOOR32.SYS");
  DoorInfo.DropFilePath = node_dir_ + "DOOR32.SYS";
  GetDorinfo("1", "");
  EXPECT_EQ(LogMessages(),
            With({"Looking for " + node_dir_ + "DOOR32.SYS", "Reading Door32.Sys",
                  "Comm type : |0|  Handle : |-1|", "Local Mode", "Succesfully read Door32.Sys"}));
}

TEST_F(DropFileTest, DropFileKindComesFromTheName) {
  struct {
    const char* path;
    DropFileKind kind;
  } cases[] = {
      {"DOOR32.SYS", DropFileKind::Door32Sys},
      {"/x/y/door32.sys", DropFileKind::Door32Sys},
      {"Door.Sys", DropFileKind::DoorSys},
      {"/D/x/DOOR.SYS", DropFileKind::DoorSys},
      {"DORINFO1.DEF", DropFileKind::DorinfoDef},
      {"n/dorinfo12.def", DropFileKind::DorinfoDef},
      {"DORINFOa.DEF", DropFileKind::DorinfoDef},
      {"DORINFO.DEF", DropFileKind::Unknown},
      {"DORINFO-1.DEF", DropFileKind::Unknown},
      {"DOOR32.SYS.bak", DropFileKind::Unknown},
      {"CHAIN.TXT", DropFileKind::Unknown},
      {"/x/DOOR.SYS/", DropFileKind::Unknown},
      {"", DropFileKind::Unknown},
  };
  for (const auto& c : cases) EXPECT_EQ(DropFileKindOf(c.path), c.kind) << c.path;
}

TEST_F(DropFileTest, DropFileByPathFromAnotherDirectory) {
  fs::current_path(program_);
  // DOOR.SYS, whatever /D says.
  Install("mystic_52_lf.door.sys", "DOOR.SYS");
  DoorInfo.DropFilePath = node_dir_ + "DOOR.SYS";
  GetDorinfo("1", "");
  EXPECT_TRUE(DoorInfo.UseDoorSys);
  EXPECT_EQ(DoorInfo.UserName, "Jean-Luc O'neil");
  EXPECT_EQ(DoorInfo.ExitPath, "");
  // A DORINFOn.DEF of any number; EXITINFO.BBS is looked for beside it.
  Install("wwiv.dorinfo1.def", "dorinfo3.def");
  DoorInfo.DropFilePath = node_dir_ + "dorinfo3.def";
  DoorInfo.UseDoorSys = true;
  GetDorinfo("1", "");
  EXPECT_FALSE(DoorInfo.UseDoorSys);
  EXPECT_EQ(DoorInfo.BbsName, "KABLOOM TEST BBS");
  EXPECT_EQ(DoorInfo.ExitPath, node_dir_);
  EXPECT_EQ(DoorInfo.ExitInfoPath, node_dir_ + "exitinfo.bbs");
  // A relative path from the current directory.
  fs::current_path(node_ + "/..");
  DoorInfo.DropFilePath = fs::path(node_).filename().string() + "/DOOR.SYS";
  GetDorinfo("1", "");
  EXPECT_EQ(DoorInfo.UserName, "Jean-Luc O'neil");
}

TEST_F(DropFileTest, DropFileByPathMissingOrUnknown) {
  struct {
    const char* name;
    bool use_door_sys;
    const char* text;
  } cases[] = {{"DOOR32.SYS", false, "Cannot Find Door32.Sys"},
               {"door.sys", true, "Cannot Find Door.Sys"},
               {"DORINFO2.DEF", false, "Cannot Find Dorinfo1.Def"},
               {"CHAIN.TXT", false, "Unknown Drop File Type"}};
  Install("wwiv.dorinfo1.def", "DORINFO1.DEF");
  Install("wwiv.dorinfo1.def", "CHAIN.TXT");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DoorInfo.DropFilePath = node_dir_ + c.name;
    DoorInfo.UseDoorSys = !c.use_door_sys;
    EXPECT_EQ(Run([&] { GetDorinfo("1", node_); }), DropFileMissing);
    EXPECT_EQ(DoorInfo.UseDoorSys, c.use_door_sys);
    EXPECT_EQ(ExitReasonText(DropFileMissing), c.text);
  }
}
