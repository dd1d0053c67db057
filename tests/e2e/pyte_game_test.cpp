// Whole games of the real program rendered by real terminal emulators: the python scripts play
// as the caller on a pseudo-terminal and check the emulated screens (python3-pyte as a BBS
// terminal, tmux as a UTF-8 terminal).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "e2e/e2e_util.h"

namespace {

// A python 3 that has pyte, or empty. Debian's own interpreter first: a python3 earlier in PATH
// (a virtual environment, pyenv) may lack Debian's packages.
std::string PythonWithPyte() {
  for (const char* python : {"/usr/bin/python3", "python3"}) {
    std::string probe = std::string(python) + " -c 'import pyte' >/dev/null 2>&1";
    if (std::system(probe.c_str()) == 0) return python;
  }
  return "";
}

// Runs a script of tests/e2e/py with the binary and the source directory; its output on
// failure. The script has a deadline on every step; the outer one only guards against a stuck
// python.
void ExpectScriptPasses(const std::string& python, const std::string& name) {
  std::string script = std::string(KABLOOM_SOURCE_DIR) + "/tests/e2e/py/" + name;
  std::string output;
  int code = e2e::RunCommand("timeout -k 5 240 " + python + " '" + script +
                                 "' '" KABLOOM_BINARY "' '" + KABLOOM_SOURCE_DIR + "'",
                             &output);
  EXPECT_EQ(code, 0) << output;
}

TEST(PyteGameE2eTest, WholeGameRendersBoardMarkerBoxesMinesAndScores) {
  std::string python = PythonWithPyte();
  if (python.empty()) GTEST_SKIP() << "python3-pyte is not installed";
  ExpectScriptPasses(python, "pyte_game.py");
}

// The same game twice on one frozen clock (faketime): every screen a UTF-8 caller sees in tmux
// equals what a BBS terminal shows of the default bytes.
TEST(PyteGameE2eTest, Utf8CallerInTmuxSeesEveryScreenAsABbsTerminalDoes) {
  std::string python = PythonWithPyte();
  if (python.empty()) GTEST_SKIP() << "python3-pyte is not installed";
  if (std::system("tmux -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  if (std::system("command -v faketime >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "faketime is not installed";
  ExpectScriptPasses(python, "tmux_utf8_game.py");
}

}  // namespace
