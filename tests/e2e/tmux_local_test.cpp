// The sysop's own view: the real program run locally (a COM0 drop file) in a detached tmux
// session of 80 by 25, read back with capture-pane and played with send-keys.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_util.h"

namespace {

constexpr int kStepSeconds = 20;

class TmuxLocalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("tmux -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    socket_ = "kabloom-e2e-" + std::to_string(getpid());
  }
  void TearDown() override {
    if (!socket_.empty()) Tmux("kill-server");
  }

  // Runs tmux on the test's private server; returns what it printed.
  std::string Tmux(const std::string& arguments) {
    std::string command =
        "timeout 10 tmux -u -f /dev/null -L " + socket_ + " " + arguments + " 2>/dev/null";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char buffer[4096];
      size_t n;
      while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
      pclose(pipe);
    }
    return output;
  }
  void Start() {
    std::string run = "cd " + door_.NodeDir().string() + " && " +
                      (door_.ProgramDir() / "kabloom").string() + "; echo $? >" +
                      (door_.Root() / "exit").string();
    Tmux("new-session -d -x 80 -y 25 -s door \"" + run + "\"");
  }
  std::vector<std::string> Pane() {
    std::vector<std::string> rows;
    std::istringstream lines(Tmux("capture-pane -p -t door"));
    for (std::string row; std::getline(lines, row);) rows.push_back(row);
    rows.resize(25);
    return rows;
  }
  std::string PaneText() {
    std::string text;
    for (const std::string& row : Pane()) text += row + "\n";
    return text;
  }
  // Waits until the pane satisfies `shows`; the last pane read.
  std::vector<std::string> WaitFor(
      const std::string& what, const std::function<bool(const std::vector<std::string>&)>& shows) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kStepSeconds);
    std::vector<std::string> pane = Pane();
    while (!shows(pane)) {
      if (std::chrono::steady_clock::now() > deadline) {
        std::string text;
        for (const std::string& row : pane) text += row + "\n";
        ADD_FAILURE() << "waiting for " << what << "; the pane:\n" << text;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      pane = Pane();
    }
    return pane;
  }
  std::vector<std::string> WaitForText(const std::string& text) {
    return WaitFor("\"" + text + "\"", [&](const std::vector<std::string>& pane) {
      for (const std::string& row : pane)
        if (row.find(text) != std::string::npos) return true;
      return false;
    });
  }
  void Keys(const std::string& keys) { Tmux("send-keys -t door -l '" + keys + "'"); }
  // The door's exit code, or -1 when it has not ended in time.
  int ExitCode() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kStepSeconds);
    while (std::chrono::steady_clock::now() < deadline) {
      std::ifstream in(door_.Root() / "exit");
      int code = -1;
      if (in >> code) return code;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return -1;
  }

  // Started from tmux, not by the door helper: only its directories and drop file serve.
  e2e::Door door_{
      "KABLOOM TEST BBS\r\nSysop\r\n\r\nCOM0\r\n0 BAUD,N,8,1\r\n0\r\n"
      "Local\r\nSysop\r\nLocal Console\r\n1\r\n100\r\n60\r\n"};
  std::string socket_;
};

// Columns from 0 in a pane row; its text may hold multi-byte characters before that column.
std::string Cells(const std::string& row, size_t column, size_t width) {
  std::string cells;
  size_t at = 0, index = 0;
  for (; at < row.size() && index < column + width; ++index) {
    size_t size = 1;
    unsigned char lead = static_cast<unsigned char>(row[at]);
    if (lead >= 0xf0)
      size = 4;
    else if (lead >= 0xe0)
      size = 3;
    else if (lead >= 0xc0)
      size = 2;
    if (index >= column) cells += row.substr(at, size);
    at += size;
  }
  cells.resize(std::max(cells.size(), width), ' ');
  return cells;
}

TEST_F(TmuxLocalTest, SysopPlaysLocallyAndSeesTheBoardAndTheStatusRows) {
  Start();
  WaitForText("Make sure your NUM LOCK is ON");
  WaitForText("Press any key to continue");
  Keys(" ");
  WaitForText("Press any key to enter the field");
  Keys(" ");
  WaitForText("Read the instructions? [y,N]:");  // capture-pane drops trailing blanks
  Keys("n");
  std::vector<std::string> pane = WaitFor("the board with its taunt", [](const auto& rows) {
    return rows[1].find("START") != std::string::npos && Cells(rows[3], 23, 1) == "X" &&
           Cells(rows[0], 19, 2).size() == 2 && Cells(rows[0], 19, 2)[0] == ' ' &&
           Cells(rows[0], 20, 1) != " ";
  });
  std::string text = PaneText();
  EXPECT_NE(pane[21].find("GOAL"), std::string::npos) << text;
  // The three boxes: no score yet, a step value of 25 to 150, 500 points to start.
  EXPECT_EQ(Cells(pane[14], 4, 8), "       0") << text;
  int step = std::atoi(Cells(pane[16], 4, 8).c_str());
  EXPECT_TRUE(step % 25 == 0 && step >= 25 && step <= 150) << text;
  EXPECT_EQ(Cells(pane[18], 4, 8), "     500") << text;
  // The status line's two rows under the screen: who is on, and the time and security.
  EXPECT_NE(pane[23].find("Local Sysop"), std::string::npos) << text;
  EXPECT_NE(pane[23].find("Local Console"), std::string::npos) << text;
  EXPECT_NE(pane[24].find("Security: 100"), std::string::npos) << text;
  EXPECT_NE(pane[24].find(" Min"), std::string::npos) << text;

  Keys("Q");
  WaitForText("Do you really want to quit? [Y,n]:");
  Keys("Y");
  pane = WaitForText("Play another game? [Y,n]:");
  int mines = 0;
  for (int y = 1; y <= 5; ++y)
    for (int x = 1; x <= 6; ++x) mines += Cells(pane[4 * y - 1], 10 * x + 9, 9) == "    M    ";
  EXPECT_EQ(mines, step / 25 + 2) << PaneText();
  Keys("N");
  WaitForText("View scores? [Y,n]:");
  Keys("N");
  EXPECT_EQ(ExitCode(), 0) << PaneText();
  std::string record = e2e::ReadFile(door_.ProgramDir() / "KABLOOM.DAT");
  ASSERT_EQ(record.size(), 66u);
  EXPECT_EQ(record.substr(0, 12), "\x0bLOCAL SYSOP");
}

}  // namespace
