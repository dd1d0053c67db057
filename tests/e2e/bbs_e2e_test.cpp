// The real program started the way a Linux BBS starts a door: a node directory holding the
// drop file as the current directory, the caller on a pseudo-terminal as standard input and
// output, and a program directory of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kDeadlineMs = 20000;

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0, at;
  while ((at = text.find("\r\n", start)) != std::string::npos) {
    lines.push_back(text.substr(start, at - start));
    start = at + 2;
  }
  EXPECT_EQ(start, text.size()) << "the last line has no CR LF";
  return lines;
}

// One door run on a node: its directories, the caller's side of the line, the process.
class BbsNode {
 public:
  BbsNode() {
    char program_template[] = "/tmp/kabloom-e2e-prog-XXXXXX";
    char node_template[] = "/tmp/kabloom-e2e-node-XXXXXX";
    program_ = mkdtemp(program_template);
    node_ = mkdtemp(node_template);
    // The door writes its data and logs next to itself: give it a copy of its own.
    fs::copy_file(KABLOOM_BINARY, program_ / "kabloom");
    for (const auto& entry : fs::directory_iterator(fs::path(KABLOOM_SOURCE_DIR) / "data"))
      if (entry.is_regular_file()) fs::copy_file(entry.path(), program_ / entry.path().filename());
  }
  ~BbsNode() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    HangUp();
    fs::remove_all(program_);
    fs::remove_all(node_);
  }

  void InstallDropFile(const std::string& fixture, const std::string& as_name) {
    fs::copy_file(fs::path(KABLOOM_SOURCE_DIR) / "tests/fixtures/dropfiles" / fixture,
                  node_ / as_name);
  }

  void Start(const std::vector<std::string>& options) {
    int slave = -1;
    ASSERT_EQ(openpty(&master_, &slave, nullptr, nullptr, nullptr), 0);
    std::string binary = (program_ / "kabloom").string();
    std::vector<std::string> args{binary};
    args.insert(args.end(), options.begin(), options.end());
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      setsid();
      ioctl(slave, TIOCSCTTY, 0);
      dup2(slave, 0);
      dup2(slave, 1);
      dup2(slave, 2);
      if (slave > 2) close(slave);
      close(master_);
      if (chdir(node_.c_str()) != 0) _exit(120);
      setenv("QT_DEBUG", "ON", 1);
      unsetenv("FOSSIL");
      unsetenv("OUTBUFF");
      unsetenv("RASEM");
      std::vector<char*> argv;
      for (std::string& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      execv(binary.c_str(), argv.data());
      _exit(127);
    }
    close(slave);
  }

  // Collects what the caller receives until `quiet_ms` pass without a byte (after at least
  // one arrived) or the deadline.
  void ReadUntilQuiet(int quiet_ms) {
    int64_t deadline = NowMs() + kDeadlineMs;
    int64_t last_byte = 0;
    while (NowMs() < deadline) {
      if (!received_.empty() && NowMs() - last_byte >= quiet_ms) return;
      pollfd fd{master_, POLLIN, 0};
      if (poll(&fd, 1, 50) <= 0) continue;
      char buf[4096];
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) return;
      received_.append(buf, static_cast<size_t>(n));
      last_byte = NowMs();
    }
    ADD_FAILURE() << "the door sent nothing before the deadline";
  }

  // Closes the caller's side of the line, as a dropped connection does.
  void HangUp() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }

  // The exit code, or -1 when the door does not end before the deadline.
  int Wait() {
    int64_t deadline = NowMs() + kDeadlineMs;
    char buf[4096];
    while (NowMs() < deadline) {
      int status = 0;
      pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      // Keep the line drained so that the door is never stuck on a full terminal.
      if (master_ >= 0) {
        pollfd fd{master_, POLLIN, 0};
        if (poll(&fd, 1, 20) > 0 && read(master_, buf, sizeof buf) > 0) continue;
      } else {
        usleep(20000);
      }
    }
    ADD_FAILURE() << "the door did not end before the deadline";
    return -1;
  }

  std::string ProgramFile(const std::string& name) const { return ReadAll(program_ / name); }
  const std::string& Received() const { return received_; }

 private:
  fs::path program_, node_;
  int master_ = -1;
  pid_t pid_ = -1;
  std::string received_;
};

// The messages of the debug log, each line's date and time checked and taken off.
std::vector<std::string> DebugMessages(const std::string& log) {
  std::vector<std::string> messages;
  const std::regex stamp(" % \\d\\d-\\d\\d-\\d\\d  \\d\\d:\\d\\d:\\d\\d   ");
  for (const std::string& line : CrLfLines(log)) {
    EXPECT_TRUE(std::regex_match(line.substr(0, 24), stamp)) << line;
    messages.push_back(line.substr(24));
  }
  return messages;
}

bool ContainsRun(const std::vector<std::string>& lines, const std::vector<std::string>& run) {
  return std::search(lines.begin(), lines.end(), run.begin(), run.end()) != lines.end();
}

// The error log holds its header and exactly one entry with this text.
void ExpectOneErrorEntry(const std::string& log, const std::string& reason) {
  std::vector<std::string> lines = CrLfLines(log);
  ASSERT_EQ(lines.size(), 4u) << log;
  EXPECT_TRUE(std::regex_match(lines[0], std::regex("Error Log Generated by .* On Node 01")))
      << lines[0];
  EXPECT_EQ(lines[1], " ");
  EXPECT_TRUE(std::regex_match(
      lines[2], std::regex(" ! \\d\\d-\\d\\d-\\d\\d  \\d\\d:\\d\\d:\\d\\d   " + reason)))
      << lines[2];
  EXPECT_EQ(lines[3], "");
}

}  // namespace

TEST(BbsEndToEnd, CallerHangsUpAfterADorinfoRead) {
  BbsNode node;
  node.InstallDropFile("wwiv.dorinfo1.def", "DORINFO1.DEF");
  node.Start({});
  node.ReadUntilQuiet(700);
  EXPECT_FALSE(node.Received().empty());
  node.HangUp();
  EXPECT_EQ(node.Wait(), 1);
  ExpectOneErrorEntry(node.ProgramFile("KABL01.ERR"), "Carrier Lost");
  EXPECT_TRUE(ContainsRun(DebugMessages(node.ProgramFile("DEBUG01.QTD")),
                          {"Searching For dorinfo1.def", "Reading Dorinfo", "Function : GetSysDir",
                           "./", "Message name = ", "GetDorinfo completed successfully!"}));
}

TEST(BbsEndToEnd, CallerHangsUpAfterAnLfOnlyDoorSys) {
  BbsNode node;
  node.InstallDropFile("mystic_52_lf.door.sys", "door.sys");
  node.Start({"/D"});
  node.ReadUntilQuiet(700);
  node.HangUp();
  EXPECT_EQ(node.Wait(), 1);
  ExpectOneErrorEntry(node.ProgramFile("KABL01.ERR"), "Carrier Lost");
  EXPECT_TRUE(ContainsRun(
      DebugMessages(node.ProgramFile("DEBUG01.QTD")),
      {"Door.Sys is a GAP/PCBoard Style", "Succesfully read Door.Sys", "Function : GetSysDir", "./",
       "Message name = ", "GetDorinfo completed successfully!"}));
}

TEST(BbsEndToEnd, MissingDropFileEndsWithCodeFour) {
  struct {
    std::vector<std::string> options;
    const char* reason;
    const char* sought;
  } cases[] = {{{}, "Cannot Find Dorinfo1.Def", "dorinfo1.def"},
               {{"/D"}, "Cannot Find Door.Sys", "door.sys"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    BbsNode node;
    node.Start(c.options);
    EXPECT_EQ(node.Wait(), 4);
    ExpectOneErrorEntry(node.ProgramFile("KABL01.ERR"), c.reason);
    std::vector<std::string> log = DebugMessages(node.ProgramFile("DEBUG01.QTD"));
    EXPECT_TRUE(ContainsRun(log, {std::string("Could not find ") + c.sought}));
  }
}
