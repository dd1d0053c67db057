// The real program with a remote caller on a pseudo-terminal, started by a "BBS" from a node
// directory holding a DORINFO1.DEF.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int kStepSeconds = 20;

class GameE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kbeXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    program_dir_ = root_ / "door";
    node_dir_ = root_ / "node1";
    fs::create_directories(program_dir_);
    fs::create_directories(node_dir_);
    fs::path binary = KABLOOM_BINARY;
    fs::copy_file(binary, program_dir_ / "kabloom");
    for (const char* name : {"KABL.ANS", "KABLOOM.HLP", "KABLOPEN.ANS"}) {
      fs::path data = binary.parent_path() / name;
      if (!fs::exists(data)) data = fs::path(KABLOOM_SOURCE_DIR) / "data" / name;
      fs::copy_file(data, program_dir_ / name);
    }
    std::ofstream(node_dir_ / "DORINFO1.DEF", std::ios::binary)
        << "KABLOOM TEST BBS\r\nSysop\r\nPerson\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\n"
           "john\r\nSMITH\r\nAnytown\r\n1\r\n100\r\n60\r\n";
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    fs::remove_all(root_);
  }

  void Start() {
    int slave = -1;
    ASSERT_EQ(openpty(&master_, &slave, nullptr, nullptr, nullptr), 0);
    std::string program = (program_dir_ / "kabloom").string();
    std::string node = node_dir_.string();
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      setsid();
      ioctl(slave, TIOCSCTTY, 0);
      dup2(slave, 0);
      dup2(slave, 1);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      close(master_);
      if (chdir(node.c_str()) != 0) _exit(120);
      unsetenv("FOSSIL");
      unsetenv("QT_DEBUG");
      unsetenv("OUTBUFF");
      unsetenv("RASEM");
      execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      _exit(121);
    }
    close(slave);
  }

  // Reads what the caller's terminal receives until `text` has arrived after the last match.
  void Expect(const std::string& text) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kStepSeconds);
    for (;;) {
      size_t at = seen_.find(text, mark_);
      if (at != std::string::npos) {
        mark_ = at + text.size();
        return;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                      deadline - std::chrono::steady_clock::now())
                      .count();
      ASSERT_GT(left, 0) << "waiting for \"" << text << "\"; the caller saw:\n" << Text();
      if (!ReadSome(static_cast<int>(left))) {
        FAIL() << "line closed waiting for \"" << text << "\"; the caller saw:\n" << Text();
      }
    }
  }
  bool ReadSome(int timeout_ms) {
    pollfd fd{master_, POLLIN, 0};
    if (poll(&fd, 1, timeout_ms) <= 0) return true;
    char buffer[4096];
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    seen_.append(buffer, static_cast<size_t>(n));
    return true;
  }
  void Type(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  // The exit code, reading the line meanwhile so that the program never blocks on it.
  int WaitExit() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kStepSeconds);
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        pid_ = -1;
        while (ReadSome(50)) {
          pollfd fd{master_, POLLIN, 0};
          if (poll(&fd, 1, 0) <= 0) break;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      ReadSome(50);
    }
    return -1;
  }
  // The caller's bytes without escape sequences.
  std::string Text() const {
    std::string text;
    for (size_t i = 0; i < seen_.size(); ++i) {
      if (seen_[i] == '\x1b' && i + 1 < seen_.size() && seen_[i + 1] == '[') {
        i += 2;
        while (i < seen_.size() && !std::isalpha(static_cast<unsigned char>(seen_[i]))) ++i;
        continue;
      }
      text += seen_[i];
    }
    return text;
  }
  std::string ReadFile(const fs::path& path) const {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static std::string Today() {
    std::time_t now = std::time(nullptr);
    char text[16];
    std::strftime(text, sizeof text, "%m-%d-%y", std::localtime(&now));
    return text;
  }

  fs::path root_, program_dir_, node_dir_;
  int master_ = -1;
  pid_t pid_ = -1;
  std::string seen_;
  size_t mark_ = 0;
};

TEST_F(GameE2eTest, RemoteCallerPlaysQuitsSeesTheScoresAndIsRecorded) {
  std::string date = Today();
  Start();
  Expect("Kabloom 2.30\r\n");
  Expect("Compiled On Feb 28, 1993\r\n");
  Expect("Make sure your NUM LOCK is ON\r\n");
  Expect("Press any key to continue");
  Type(" ");
  Expect("Press any key to enter the field");
  Type(" ");
  Expect("Greetings new player!");
  Expect("Read the instructions? [y,N]: ");
  Type("n");
  Expect("mines have been planted!");
  Expect("\x1b[4;24H");  // the marker on the start square
  Expect("\x1b[1;20H");  // then a taunt
  Type("R");             // the board once more
  Expect(" You've been here before!");
  Expect("\x1b[1;20H");
  Type("Q");
  Expect(" Do you really want to quit? [Y,n]: ");
  Type("n");
  Expect(" You've been here before!");
  Expect("\x1b[1;20H");
  Type("4");  // off the board: ignored
  Type("Q");
  Expect(" Do you really want to quit? [Y,n]: ");
  Type("Y");
  Expect(" Here is where the mines were planted");
  Expect(" Play another game? [Y,n]: ");
  Type("N");
  Expect("View scores? [Y,n]: ");
  Type("\r");
  Expect("Kabloom Top 20 Scores");
  Expect("Press any key to continue");
  Type("x");
  Expect("Returning to KABLOOM TEST BBS");
  EXPECT_EQ(WaitExit(), 0) << Text();

  std::string text = Text();
  EXPECT_NE(text.find("\r\n JOHN SMITH" + std::string(25, ' ') + std::string(11, ' ') + "0" +
                      std::string(8, ' ') + date + "\r\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("Closing game files"), std::string::npos);  // the sysop's alone

  std::string record;
  record += '\x0A';
  record += "JOHN SMITH" + std::string(25, '\0');
  record += '\x08';
  record += date + std::string(10, '\0');
  record += std::string(4, '\0');      // score
  record += std::string("\x01\0", 2);  // one game today
  record += std::string(5, '\0');
  EXPECT_EQ(ReadFile(program_dir_ / "KABLOOM.DAT"), record);
  EXPECT_EQ(ReadFile(program_dir_ / "KABLOOM.DTE"), std::string("\x0E\0", 2));
  EXPECT_FALSE(fs::exists(program_dir_ / "KABL01.ERR"));
}

}  // namespace
