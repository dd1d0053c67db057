// The sysop's console on the real binaries: tests/e2e/py/console.py runs a node as a Linux BBS
// does (the caller on a pseudo-terminal, no terminal of the node's own) and kabloom-sysop on a
// pseudo-terminal of its own, read with python3-pyte.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "e2e/py_script.h"

namespace {

class ConsoleE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    python_ = e2e::PythonWithPyte();
    if (python_.empty()) GTEST_SKIP() << "python3-pyte is not installed";
  }
  void ExpectScenarioPasses(const std::string& scenario) {
    e2e::ExpectScriptPasses(python_, "console.py", "'" KABLOOM_SYSOP_BINARY "' " + scenario);
  }
  static void SkipUnlessRootWithSetpriv() {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run a console as another user";
    if (std::system("setpriv --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no setpriv";
  }
  std::string python_;
};

// Listed with its user and the caller's name, attached twice, F1, F2 and F10 and a key from the
// console, Ctrl-C leaving and Ctrl-X asking, the caller's stream untouched, the game's pause and
// the pause after the hang-up's log line followed as they happen, the hang-up ending it.
TEST_F(ConsoleE2eTest, ListsAndWatchesANodeUntilTheCallerHangsUp) {
  ExpectScenarioPasses("watch");
}

// A terminal under 80 by 25 is told so; the status line shown at start; Ctrl-X and y.
TEST_F(ConsoleE2eTest, CtrlXAndYEndTheNodeAsCtrlBreak) {
  ExpectScenarioPasses("break");
}

TEST_F(ConsoleE2eTest, WithSlashSTheStatusLineWaitsForAFunctionKey) {
  ExpectScenarioPasses("quiet");
}

TEST_F(ConsoleE2eTest, AnotherUserIsRefused) {
  SkipUnlessRootWithSetpriv();
  ExpectScenarioPasses("others");
}

// Another user who may write the data directory makes its old CONSOLE and this user's
// CONSOLE.uid first, with nodes listening in them, and runs nodes of its own (one of them a
// node 01 too, some that never answer): the door goes on in a directory of its own and logs
// why, the listing names each node's user, leaves the squat out and waits for the silent ones
// once, a node number that two users run is not guessed, and no keystroke reaches a process
// that is not the node's user's.
TEST_F(ConsoleE2eTest, AnotherUsersSquatNeitherHidesTheNodeNorStandsInForIt) {
  SkipUnlessRootWithSetpriv();
  ExpectScenarioPasses("squat");
}

// Four consoles send keys without end while the game pauses and plays: the node queues a
// fixed number of them, its memory stays as it was, and it answers on.
TEST_F(ConsoleE2eTest, KeyFloodLeavesTheNodesMemoryBounded) {
  ExpectScenarioPasses("flood");
}

}  // namespace
