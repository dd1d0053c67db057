// The real program and Debian's telnet client, joined as a BBS joins them: the door connects
// to a port of the "BBS" (FOSSIL=tcp:...,telnet), the caller's telnet connects to another,
// and the test relays the bytes between the two unchanged while it types into the telnet
// client's terminal and reads what that terminal shows.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kStepSeconds = 20;
const std::string kIacWillEcho = "\xff\xfb\x01", kIacWillSga = "\xff\xfb\x03";
const std::string kIacDoEcho = "\xff\xfd\x01";

int Listen(int* port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(fd, 1) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    return -1;
  *port = ntohs(address.sin_port);
  return fd;
}

int AcceptWithin(int listener, int seconds) {
  pollfd fd{listener, POLLIN, 0};
  if (poll(&fd, 1, seconds * 1000) != 1) return -1;
  return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

void Reap(pid_t* pid) {
  if (*pid <= 0) return;
  kill(*pid, SIGKILL);
  waitpid(*pid, nullptr, 0);
  *pid = -1;
}

class TelnetE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kbtXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    program_dir_ = root_ / "door";
    fs::create_directories(program_dir_);
    fs::create_directories(root_ / "node1");
    fs::path binary = KABLOOM_BINARY;
    fs::copy_file(binary, program_dir_ / "kabloom");
    for (const char* name : {"KABL.ANS", "KABLOOM.HLP", "KABLOPEN.ANS"}) {
      fs::path data = binary.parent_path() / name;
      if (!fs::exists(data)) data = fs::path(KABLOOM_SOURCE_DIR) / "data" / name;
      fs::copy_file(data, program_dir_ / name);
    }
    std::ofstream(root_ / "node1" / "DORINFO1.DEF", std::ios::binary)
        << "KABLOOM TEST BBS\r\nSysop\r\n\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\n"
           "Telnet\r\nCaller\r\nAnytown\r\n1\r\n100\r\n60\r\n";
  }
  void TearDown() override {
    Reap(&door_);
    Reap(&telnet_);
    for (int fd :
         {door_listener_, client_listener_, door_socket_, client_socket_, master_, keyboard_})
      if (fd >= 0) close(fd);
    fs::remove_all(root_);
  }

  void StartDoor(int port) {
    int keyboard[2];  // the sysop's keyboard: open, silent
    ASSERT_EQ(pipe2(keyboard, O_CLOEXEC), 0);
    std::string program = (program_dir_ / "kabloom").string();
    std::string node = (root_ / "node1").string();
    std::string fossil = "tcp:127.0.0.1:" + std::to_string(port) + ",telnet";
    door_ = fork();
    ASSERT_GE(door_, 0);
    if (door_ == 0) {
      setsid();
      dup2(keyboard[0], 0);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      if (chdir(node.c_str()) != 0) _exit(120);
      setenv("FOSSIL", fossil.c_str(), 1);
      unsetenv("QT_DEBUG");
      unsetenv("OUTBUFF");
      unsetenv("RASEM");
      execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      _exit(121);
    }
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
  void Type(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  // The exit status of `*pid`, relaying meanwhile; -1 when it does not end in time.
  int WaitExit(pid_t* pid) {
    auto deadline = Clock::now() + std::chrono::seconds(kStepSeconds);
    while (Clock::now() < deadline) {
      int status = 0;
      if (waitpid(*pid, &status, WNOHANG) == *pid) {
        *pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      Pump(50);
    }
    return -1;
  }

  fs::path root_, program_dir_;
  int door_listener_ = -1, client_listener_ = -1, door_socket_ = -1, client_socket_ = -1;
  int master_ = -1, keyboard_ = -1;
  pid_t door_ = -1, telnet_ = -1;
  std::string from_door_, from_client_, screen_;
  size_t mark_ = 0;
};

TEST_F(TelnetE2eTest, TelnetCallerThroughARelayPlaysAMoveQuitsAndIsRecorded) {
  if (access("/usr/bin/telnet", X_OK) != 0) GTEST_SKIP() << "telnet is not installed";
  int door_port = 0, client_port = 0;
  door_listener_ = Listen(&door_port);
  client_listener_ = Listen(&client_port);
  ASSERT_GE(door_listener_, 0);
  ASSERT_GE(client_listener_, 0);
  StartTelnet(client_port);
  client_socket_ = AcceptWithin(client_listener_, kStepSeconds);
  ASSERT_GE(client_socket_, 0) << "telnet did not connect";
  StartDoor(door_port);
  door_socket_ = AcceptWithin(door_listener_, kStepSeconds);
  ASSERT_GE(door_socket_, 0) << "the door did not connect";

  Expect("Kabloom 2.30");
  Expect("Press any key to continue");
  // The door offered to echo and to suppress go-ahead, and the client took up the echo.
  EXPECT_NE(from_door_.find(kIacWillEcho), std::string::npos);
  EXPECT_NE(from_door_.find(kIacWillSga), std::string::npos);
  EXPECT_NE(from_client_.find(kIacDoEcho), std::string::npos);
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
  std::ifstream in(program_dir_ / "KABLOOM.DAT", std::ios::binary);
  std::string record(std::istreambuf_iterator<char>(in), {});
  ASSERT_EQ(record.size(), 66u);
  EXPECT_EQ(record.substr(0, 14), "\x0dTELNET CALLER");
  EXPECT_EQ(record[59], '\x01') << "one game today";
  EXPECT_FALSE(fs::exists(program_dir_ / "KABL01.ERR"));
}

}  // namespace
