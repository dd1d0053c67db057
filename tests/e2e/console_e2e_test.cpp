// The sysop's console on the real binaries: tests/e2e/py/console.py runs a node as a Linux BBS
// does (the caller on a pseudo-terminal, no terminal of the node's own) and kabloom-sysop on a
// pseudo-terminal of its own, read with python3-pyte.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "e2e/e2e_util.h"

namespace {

// Debian's own interpreter first: one earlier in PATH may lack Debian's packages.
std::string PythonWithPyte() {
  for (const char* python : {"/usr/bin/python3", "python3"}) {
    std::string probe = std::string(python) + " -c 'import pyte' >/dev/null 2>&1";
    if (std::system(probe.c_str()) == 0) return python;
  }
  return "";
}

// The scenario's exit status, its report in `output`.
int RunScenario(const std::string& python, const std::string& scenario, std::string* output) {
  std::string command = "timeout -k 5 240 " + python +
                        " '" KABLOOM_SOURCE_DIR "/tests/e2e/py/console.py' '" KABLOOM_BINARY
                        "' '" KABLOOM_SYSOP_BINARY "' '" KABLOOM_SOURCE_DIR "' " +
                        scenario;
  return e2e::RunCommand(command, output);
}

class ConsoleE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    python_ = PythonWithPyte();
    if (python_.empty()) GTEST_SKIP() << "python3-pyte is not installed";
  }
  std::string python_;
};

// Listed with the caller's name, attached twice, F1, F2 and F10 and a key from the console,
// Ctrl-C leaving and Ctrl-X asking, the caller's stream untouched, the hang-up ending it.
TEST_F(ConsoleE2eTest, ListsAndWatchesANodeUntilTheCallerHangsUp) {
  std::string output;
  EXPECT_EQ(RunScenario(python_, "watch", &output), 0) << output;
}

TEST_F(ConsoleE2eTest, CtrlXAndYEndTheNodeAsCtrlBreak) {
  std::string output;
  EXPECT_EQ(RunScenario(python_, "break", &output), 0) << output;
}

TEST_F(ConsoleE2eTest, AnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a console as another user";
  if (std::system("setpriv --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no setpriv";
  std::string output;
  EXPECT_EQ(RunScenario(python_, "others", &output), 0) << output;
}

}  // namespace
