// The real program started as a Linux BBS starts a native door with DOOR32.SYS: the drop file
// named by its path from another directory, the caller on standard input and output or on the
// socket the file names, and the game's files in a data directory of the BBS's choosing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_util.h"

namespace fs = std::filesystem;

namespace {

constexpr int kStepMs = 20000;

std::string Fixture(const std::string& name) {
  return e2e::ReadFile(fs::path(KABLOOM_SOURCE_DIR) / "tests/fixtures/dropfiles" / name);
}

// The first record's name in a player file: its length byte and characters.
std::string FirstRecordName(const fs::path& player_file) {
  std::string data = e2e::ReadFile(player_file);
  if (data.empty()) return "";
  return data.substr(1, static_cast<unsigned char>(data[0]));
}

// A colour caller through the title and the opening screen onto the board, then a hang-up;
// the record is saved on the way out.
void PlayOntoTheBoardAndHangUp(e2e::Door* door) {
  for (const char* text :
       {"Kabloom 2.30", "This game requires VT-100 or ANSI emulation", "Press any key to continue"})
    ASSERT_TRUE(door->Expect(text, kStepMs)) << text << "; the caller saw:\n" << door->Text();
  door->Type(" ");
  ASSERT_TRUE(door->Expect("Press any key to enter the field", kStepMs)) << door->Text();
  door->Type(" ");
  ASSERT_TRUE(door->Expect("Greetings new player!", kStepMs)) << door->Text();
  ASSERT_TRUE(door->Expect("Read the instructions? [y,N]: ", kStepMs)) << door->Text();
  door->Type("n");
  ASSERT_TRUE(door->Expect("mines have been planted!", kStepMs)) << door->Text();
  door->HangUp();
  EXPECT_EQ(door->WaitExit(kStepMs), 1) << door->Text();
}

struct Door32Case {
  const char* fixture;
  const char* as_name;
  bool option_with_equals;
  int unopened_handle;  // the file's handle, closed in the door's process; 0: none
  const char *name, *node;
};

class Door32OnStdio : public ::testing::TestWithParam<Door32Case> {};

// The drop file's handle is -1 or names no socket: the caller is on standard input and output.
TEST_P(Door32OnStdio, RemoteColourCallerIsRecordedByName) {
  const Door32Case& c = GetParam();
  e2e::Door door("");
  door.WriteNodeFile(c.as_name, Fixture(c.fixture));
  fs::path elsewhere = door.Root() / "bbs";
  fs::create_directories(elsewhere);
  door.SetStartDir(elsewhere);
  std::string path = (door.NodeDir() / c.as_name).string();
  std::vector<std::string> options = c.option_with_equals
                                         ? std::vector<std::string>{"--dropfile=" + path}
                                         : std::vector<std::string>{"--dropfile", path};
  int handle = c.unopened_handle;
  ASSERT_TRUE(door.StartOnPty(
      [handle] {
        if (handle > 2) close(handle);
        setenv("QT_DEBUG", "ON", 1);
      },
      options));
  PlayOntoTheBoardAndHangUp(&door);
  EXPECT_EQ(FirstRecordName(door.ProgramDir() / "KABLOOM.DAT"), c.name);
  std::string log = e2e::ReadFile(door.ProgramDir() / ("DEBUG" + std::string(c.node) + ".QTD"));
  EXPECT_NE(log.find("Succesfully read Door32.Sys"), std::string::npos) << log;
  EXPECT_EQ(log.find("Local Mode"), std::string::npos) << log;
  std::string errors = e2e::ReadFile(door.ProgramDir() / ("KABL" + std::string(c.node) + ".ERR"));
  EXPECT_NE(errors.find("Carrier Lost"), std::string::npos) << errors;
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

INSTANTIATE_TEST_SUITE_P(RealBoards, Door32OnStdio,
                         ::testing::Values(Door32Case{"enigma_crlf.door32.sys", "door32.sys", false,
                                                      0, "JEAN-LUC O'NEIL", "04"},
                                           Door32Case{"mystic_lf.door32.sys", "DOOR32.SYS", true, 5,
                                                      "JAMES COYLE", "01"},
                                           Door32Case{"synchronet_socket_lf.door32.sys",
                                                      "Door32.Sys", false, 7, "JOHN SMITH", "03"}),
                         [](const ::testing::TestParamInfo<Door32Case>& info) {
                           std::string name = info.param.fixture;
                           return name.substr(0, name.find('.'));
                         });

// A caller's TCP connection as a BBS holds it: the caller's end and the door's end.
struct Connection {
  int caller = -1, door_side = -1;
};

Connection Connect() {
  Connection c;
  int port = 0;
  int listener = e2e::Listen(&port);
  if (listener < 0) return c;
  c.caller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(c.caller, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
    c.door_side = e2e::AcceptWithin(listener, 5);
  close(listener);
  return c;
}

// The door started as a BBS starts a socket door: the caller's connection as descriptor 7,
// named in the DOOR32.SYS given; standard input an open, silent pipe (the sysop's keyboard)
// and standard output a pipe the test reads: the caller is not there.
struct SocketDoor {
  explicit SocketDoor(const std::string& door32, const std::vector<std::string>& options = {}) {
    connection = Connect();
    if (connection.door_side < 0 || pipe2(keyboard, O_CLOEXEC) != 0 ||
        pipe2(output, O_CLOEXEC) != 0)
      return;
    door.WriteNodeFile("DOOR32.SYS", door32);
    door.SetStartDir(door.Root());
    std::vector<std::string> args{"--dropfile", (door.NodeDir() / "DOOR32.SYS").string()};
    args.insert(args.end(), options.begin(), options.end());
    int door_side = connection.door_side;
    int keyboard_in = keyboard[0], output_out = output[1];
    door.Start(
        [=] {
          dup2(keyboard_in, 0);
          dup2(output_out, 1);
          e2e::NullStdio(false, false);
          setenv("QT_DEBUG", "ON", 1);
          if (door_side == 7)
            fcntl(7, F_SETFD, 0);  // kept across exec
          else
            dup2(door_side, 7);
        },
        args);
    close(keyboard[0]);
    close(output[1]);
    close(connection.door_side);
    door.SetCaller(connection.caller, connection.caller);
    started = true;
  }
  ~SocketDoor() {
    close(keyboard[1]);
    close(output[0]);
  }
  // What the door wrote to its standard output.
  std::string Output() const {
    std::string out;
    char buffer[4096];
    int flags = fcntl(output[0], F_GETFL);
    fcntl(output[0], F_SETFL, flags | O_NONBLOCK);
    ssize_t n;
    while ((n = read(output[0], buffer, sizeof buffer)) > 0) out.append(buffer, n);
    return out;
  }

  e2e::Door door{""};
  Connection connection;
  int keyboard[2] = {-1, -1}, output[2] = {-1, -1};
  bool started = false;
};

// The door's own telnet commands among the bytes a caller received: IAC followed by a
// command (WILL, WONT, DO, DONT, SB, or a doubled 0xFF).
bool HasTelnet(const std::string& bytes) {
  for (size_t at = bytes.find('\xff'); at != std::string::npos; at = bytes.find('\xff', at + 1))
    if (at + 1 < bytes.size() && static_cast<unsigned char>(bytes[at + 1]) >= 0xF0) return true;
  return false;
}

// A raw telnet socket (EleBBS, Mystic and others hand one over): the door does the telnet.
TEST(Door32E2eTest, TheInheritedSocketIsTheCallersLine) {
  SocketDoor d("2\n7\n115200\nEleBBS/Linux v0.10\n3\nSocket Caller\nsock\n50\n60\n1\n2\n", {"/N5"});
  ASSERT_TRUE(d.started);
  ASSERT_TRUE(d.door.Expect("\xff\xfb\x01", kStepMs)) << "no telnet negotiation";  // WILL ECHO
  PlayOntoTheBoardAndHangUp(&d.door);
  EXPECT_EQ(FirstRecordName(d.door.ProgramDir() / "KABLOOM.DAT"), "SOCKET CALLER");
  // /N wins over the file's node 2.
  EXPECT_TRUE(fs::exists(d.door.ProgramDir() / "KABL05.ERR"));
  EXPECT_EQ(d.Output(), "");
}

// Synchronet's socket I/O hands over a socket behind its own telnet: not one byte of the
// door's telnet may reach the caller, who sees the game from its first byte.
TEST(Door32E2eTest, SynchronetSocketGetsNoTelnetOfTheDoors) {
  // The fixture's handle 9 as descriptor 7.
  std::string door32 = e2e::ReadFile(fs::path(KABLOOM_SOURCE_DIR) /
                                     "tests/fixtures/dropfiles/synchronet322_socket_lf.door32.sys");
  door32[2] = '7';
  SocketDoor d(door32);
  ASSERT_TRUE(d.started);
  PlayOntoTheBoardAndHangUp(&d.door);
  const std::string& seen = d.door.Seen();
  EXPECT_FALSE(HasTelnet(seen)) << seen.substr(0, 80);
  EXPECT_EQ(seen.find('\xff'), std::string::npos);
  EXPECT_EQ(FirstRecordName(d.door.ProgramDir() / "KABLOOM.DAT"), "ADA BYRON");
  EXPECT_EQ(d.Output(), "");
}

// WWIV 5.9's "DOOR32 (Socket)" mode: comm type 0 with the caller's live socket, the time in
// seconds. The game goes to the socket (WWIV's raw telnet), not to standard output, and the
// caller has 251 minutes, not 15179.
TEST(Door32E2eTest, WwivSocketWithSecondsIsTheCallersLine) {
  SocketDoor d(e2e::ReadFile(fs::path(KABLOOM_SOURCE_DIR) /
                             "tests/fixtures/dropfiles/wwiv59_socket_seconds.door32.sys"));
  ASSERT_TRUE(d.started);
  ASSERT_TRUE(d.door.Expect("\xff\xfb\x01", kStepMs)) << "no telnet negotiation";
  PlayOntoTheBoardAndHangUp(&d.door);
  EXPECT_EQ(FirstRecordName(d.door.ProgramDir() / "KABLOOM.DAT"), "ROSS CASSELL");
  EXPECT_EQ(d.Output(), "");
  std::string log = e2e::ReadFile(d.door.ProgramDir() / "DEBUG02.QTD");
  EXPECT_NE(log.find("Time left : 251 Min"), std::string::npos) << log;
  EXPECT_EQ(log.find("Local Mode"), std::string::npos) << log;
}

// WWIV's STDIO mode: the same comm type 0 and socket, but WWIV relays that socket to the
// terminal it made for the door and reads it itself. The door plays on that terminal, as a
// caller's and not as a local logon, and leaves the socket to WWIV.
TEST(Door32E2eTest, WwivStdioModeStaysOnItsTerminal) {
  Connection connection = Connect();
  ASSERT_GE(connection.door_side, 0);
  e2e::Door door("");
  // Descriptor 40: clear of those the terminal's set-up uses and closes.
  std::string door32 = e2e::ReadFile(fs::path(KABLOOM_SOURCE_DIR) /
                                     "tests/fixtures/dropfiles/wwiv59_socket_seconds.door32.sys");
  door.WriteNodeFile("door32.sys", "0\n40" + door32.substr(3));
  door.SetStartDir(door.Root());
  int door_side = connection.door_side;
  ASSERT_TRUE(door.StartOnPty(
      [door_side] {
        setenv("QT_DEBUG", "ON", 1);
        dup2(door_side, 40);
      },
      {"--dropfile", (door.NodeDir() / "door32.sys").string()}));
  close(connection.door_side);
  PlayOntoTheBoardAndHangUp(&door);
  EXPECT_EQ(FirstRecordName(door.ProgramDir() / "KABLOOM.DAT"), "ROSS CASSELL");
  // Nothing reached the socket before the door's end closed its copy: it never took it.
  char byte;
  EXPECT_EQ(read(connection.caller, &byte, 1), 0);
  close(connection.caller);
  std::string log = e2e::ReadFile(door.ProgramDir() / "DEBUG02.QTD");
  EXPECT_NE(log.find("WWIV relays its socket"), std::string::npos) << log;
  EXPECT_EQ(log.find("Local Mode"), std::string::npos) << log;
}

// One installed binary, two boards: each keeps its players in its own data directory, and the
// option wins over the variable.
TEST(Door32E2eTest, TwoDataDirectoriesKeepTheirOwnScores) {
  e2e::Door door("");
  fs::path first = door.Root() / "bbs-one", second = door.Root() / "bbs-two";
  fs::create_directories(first);
  fs::create_directories(second);
  std::string variable = second.string();
  struct {
    const char* caller;
    std::vector<std::string> options;
  } runs[] = {{"Alice One", {"--data", first.string()}}, {"Bob Two", {}}};
  for (const auto& run : runs) {
    SCOPED_TRACE(run.caller);
    door.WriteNodeFile("door32.sys", std::string("2\r\n-1\r\n38400\r\nBoard\r\n1\r\n") +
                                         run.caller + "\r\nalias\r\n10\r\n30\r\n1\r\n1\r\n");
    std::vector<std::string> options = run.options;
    options.push_back("--dropfile=" + (door.NodeDir() / "door32.sys").string());
    ASSERT_TRUE(door.StartOnPty([&] { setenv("KABLOOM_DATA", variable.c_str(), 1); }, options));
    PlayOntoTheBoardAndHangUp(&door);
  }
  EXPECT_EQ(e2e::ReadFile(first / "KABLOOM.DAT").size(), 66u);
  EXPECT_EQ(FirstRecordName(first / "KABLOOM.DAT"), "ALICE ONE");
  EXPECT_EQ(e2e::ReadFile(second / "KABLOOM.DAT").size(), 66u);
  EXPECT_EQ(FirstRecordName(second / "KABLOOM.DAT"), "BOB TWO");
  for (const fs::path& dir : {first, second}) {
    EXPECT_TRUE(fs::exists(dir / "KABLOOM.DTE")) << dir;
    EXPECT_TRUE(fs::exists(dir / "KABL01.ERR")) << dir;
  }
  EXPECT_FALSE(fs::exists(door.ProgramDir() / "KABLOOM.DAT"));
  EXPECT_FALSE(fs::exists(door.ProgramDir() / "KABL01.ERR"));
}

}  // namespace
