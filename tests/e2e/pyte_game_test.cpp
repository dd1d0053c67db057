// Whole games of the real program rendered by real terminal emulators: the python scripts play
// as the caller on a pseudo-terminal and check the emulated screens (python3-pyte as a BBS
// terminal, tmux as a UTF-8 terminal).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "e2e/py_script.h"

namespace {

using e2e::ExpectScriptPasses;
using e2e::PythonWithPyte;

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
