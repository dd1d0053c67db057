// The real program and Debian's telnet client, joined as a BBS joins them: the door connects
// to a port of the "BBS" (FOSSIL=tcp:...,telnet), the caller's telnet connects to another,
// and the test relays the bytes between the two unchanged while it types into the telnet
// client's terminal and reads what that terminal shows.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "e2e/e2e_util.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kStepSeconds = 20;
const std::string kIacWillEcho = "\xff\xfb\x01", kIacWillSga = "\xff\xfb\x03";
const std::string kIacDoEcho = "\xff\xfd\x01";

class TelnetE2eTest : public ::testing::Test {
 protected:
  void TearDown() override {
    door_.Kill();
    e2e::Reap(&telnet_);
    for (int fd :
         {door_listener_, client_listener_, door_socket_, client_socket_, master_, keyboard_})
      if (fd >= 0) close(fd);
  }

  void StartDoor(int port) {
    int keyboard[2];  // the sysop's keyboard: open, silent
    ASSERT_EQ(pipe2(keyboard, O_CLOEXEC), 0);
    std::string fossil = "tcp:127.0.0.1:" + std::to_string(port) + ",telnet";
    ASSERT_GE(door_.Start([&] {
      setsid();
      dup2(keyboard[0], 0);
      e2e::NullStdio(false, true);
      setenv("FOSSIL", fossil.c_str(), 1);
    }),
              0);
    close(keyboard[0]);
    keyboard_ = keyboard[1];
  }
  void StartTelnet(int port) {
    telnet_ = forkpty(&master_, nullptr, nullptr, nullptr);
    ASSERT_GE(telnet_, 0);
    if (telnet_ == 0) {
      setenv("TERM", "ansi", 1);
      std::string where = std::to_string(port);
      execlp("telnet", "telnet", "127.0.0.1", where.c_str(), static_cast<char*>(nullptr));
      _exit(121);
    }
  }

  // One turn: relays whatever either socket has to the other, reads the client's screen.
  void Pump(int timeout_ms) {
    pollfd fds[3] = {{door_socket_, POLLIN, 0}, {client_socket_, POLLIN, 0}, {master_, POLLIN, 0}};
    if (poll(fds, 3, timeout_ms) <= 0) return;
    char buffer[4096];
    if (fds[0].revents && door_socket_ >= 0) {
      ssize_t n = read(door_socket_, buffer, sizeof buffer);
      if (n > 0) {
        from_door_.append(buffer, static_cast<size_t>(n));
        Send(client_socket_, buffer, n);
      } else {  // the door hung up: so does the BBS
        close(door_socket_);
        door_socket_ = -1;
        shutdown(client_socket_, SHUT_RDWR);
      }
    }
    if (fds[1].revents && client_socket_ >= 0) {
      ssize_t n = read(client_socket_, buffer, sizeof buffer);
      if (n > 0) {
        from_client_.append(buffer, static_cast<size_t>(n));
        if (door_socket_ >= 0) Send(door_socket_, buffer, n);
      } else {
        close(client_socket_);
        client_socket_ = -1;
      }
    }
    if (fds[2].revents) {
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n > 0) screen_.append(buffer, static_cast<size_t>(n));
    }
  }
  static void Send(int fd, const char* data, ssize_t size) {
    for (ssize_t sent = 0; sent < size;) {
      ssize_t n = write(fd, data + sent, static_cast<size_t>(size - sent));
      if (n <= 0) return;
      sent += n;
    }
  }
  // Waits until the telnet client's terminal has shown `text` after the last match.
  void Expect(const std::string& text) {
    auto deadline = Clock::now() + std::chrono::seconds(kStepSeconds);
    for (;;) {
      size_t at = screen_.find(text, mark_);
      if (at != std::string::npos) {
        mark_ = at + text.size();
        return;
      }
      ASSERT_LT(Clock::now(), deadline) << "waiting for \"" << text << "\"; the screen:\n"
                                        << screen_;
      Pump(50);
    }
  }
  // The first of two texts to appear after the last match: 0 or 1.
  int ExpectEither(const std::string& first, const std::string& second) {
    auto deadline = Clock::now() + std::chrono::seconds(kStepSeconds);
    while (Clock::now() < deadline) {
      size_t a = screen_.find(first, mark_), b = screen_.find(second, mark_);
      if (a != std::string::npos && (b == std::string::npos || a < b)) {
        mark_ = a + first.size();
        return 0;
      }
      if (b != std::string::npos) {
        mark_ = b + second.size();
        return 1;
      }
      Pump(50);
    }
    ADD_FAILURE() << "waiting for \"" << first << "\" or \"" << second << "\"; the screen:\n"
                  << screen_;
    return -1;
  }
  // Relays until the client has sent `bytes`: its answer may reach the relay after the text
  // that its terminal shows next. False when it does not come within a step.
  bool ClientSent(const std::string& bytes) {
    auto deadline = Clock::now() + std::chrono::seconds(kStepSeconds);
    while (from_client_.find(bytes) == std::string::npos && Clock::now() < deadline) Pump(50);
    return from_client_.find(bytes) != std::string::npos;
  }
  void Type(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  // The exit status of the door or the client, relaying meanwhile; -1 when it does not end
  // in time.
  int WaitExit(e2e::Door* door) {
    return door->WaitExit(kStepSeconds * 1000, [this] { Pump(50); });
  }
  int WaitExit(pid_t* pid) {
    return e2e::WaitPid(pid, kStepSeconds * 1000, [this] { Pump(50); });
  }

  e2e::Door door_{
      "KABLOOM TEST BBS\r\nSysop\r\n\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\n"
      "Telnet\r\nCaller\r\nAnytown\r\n1\r\n100\r\n60\r\n"};
  int door_listener_ = -1, client_listener_ = -1, door_socket_ = -1, client_socket_ = -1;
  int master_ = -1, keyboard_ = -1;
  pid_t telnet_ = -1;
  std::string from_door_, from_client_, screen_;
  size_t mark_ = 0;
};

TEST_F(TelnetE2eTest, TelnetCallerThroughARelayPlaysAMoveQuitsAndIsRecorded) {
  if (access("/usr/bin/telnet", X_OK) != 0) GTEST_SKIP() << "telnet is not installed";
  int door_port = 0, client_port = 0;
  door_listener_ = e2e::Listen(&door_port);
  client_listener_ = e2e::Listen(&client_port);
  ASSERT_GE(door_listener_, 0);
  ASSERT_GE(client_listener_, 0);
  StartTelnet(client_port);
  client_socket_ = e2e::AcceptWithin(client_listener_, kStepSeconds);
  ASSERT_GE(client_socket_, 0) << "telnet did not connect";
  StartDoor(door_port);
  door_socket_ = e2e::AcceptWithin(door_listener_, kStepSeconds);
  ASSERT_GE(door_socket_, 0) << "the door did not connect";

  Expect("Kabloom 2.30");
  Expect("Press any key to continue");
  // The door offered to echo and to suppress go-ahead, and the client took up the echo.
  EXPECT_NE(from_door_.find(kIacWillEcho), std::string::npos);
  EXPECT_NE(from_door_.find(kIacWillSga), std::string::npos);
  EXPECT_TRUE(ClientSent(kIacDoEcho));
  Type(" ");
  Expect("Press any key to enter the field");
  Type(" ");
  Expect("Read the instructions? [y,N]: ");
  Type("n");
  Expect("mines have been planted!");
  Expect("\x1b[4;24H");  // the marker on the start square
  Expect("\x1b[1;20H");  // then a taunt
  Type("6");
  Expect("\x1b[4;34H");  // the marker one square right
  if (ExpectEither("    X    ", " Here is where the mines were planted") == 0) {
    Expect("\x1b[1;20H");
    Type("Q");
    Expect(" Do you really want to quit? [Y,n]: ");
    Type("Y");
  }
  Expect(" Play another game? [Y,n]: ");
  Type("N");
  Expect("View scores? [Y,n]: ");
  Type("N");
  Expect("Returning to KABLOOM TEST BBS");
  EXPECT_EQ(WaitExit(&door_), 0) << screen_;
  EXPECT_EQ(WaitExit(&telnet_), 0) << screen_;

  // What the board sent arrived intact, and no negotiation showed up as text.
  EXPECT_NE(screen_.find("\xc9\xcd\xcd"), std::string::npos) << "the board's frame";
  EXPECT_EQ(screen_.find('\xff'), std::string::npos) << screen_;
  EXPECT_EQ(screen_.find("\xfb\x01"), std::string::npos) << screen_;
  std::string record = e2e::ReadFile(door_.ProgramDir() / "KABLOOM.DAT");
  ASSERT_EQ(record.size(), 66u);
  EXPECT_EQ(record.substr(0, 14), "\x0dTELNET CALLER");
  EXPECT_EQ(record[59], '\x01') << "one game today";
  EXPECT_FALSE(fs::exists(door_.ProgramDir() / "KABL01.ERR"));
}

}  // namespace
