#pragma once
// A remote caller's shortest whole run, for tests of an installed door: past the opening, no
// instructions, the first game quit, no other, the scores viewed.
#include <functional>
#include <string>
#include <vector>

#include "e2e/e2e_util.h"

namespace e2e {

struct Step {
  const char* expect;
  const char* keys;
};

// Started on a pty already; the door's exit code, or -1 with the step that timed out (and what
// the caller saw) in `*failed`. `in_game` runs while the board is on the caller's screen;
// `after` are the steps after the caller's own score list.
inline int PlayShortGame(
    Door& door, std::string* failed, const std::function<void()>& in_game = [] {},
    const std::vector<Step>& after = {}) {
  std::vector<Step> steps = {
      {"Press any key to continue", " "},
      {"Press any key to enter the field", " "},
      {"Read the instructions? [y,N]: ", "n"},
      {" K A B L O O M ", ""},  // the board screen was found
      {"mines have been planted!", ""},
      {"\x1b[4;24H", "Q"},
      {" Do you really want to quit? [Y,n]: ", "Y"},
      {" Play another game? [Y,n]: ", "N"},
      {"View scores? [Y,n]: ", "\r"},
      {"Kabloom Top 20 Scores", ""},
      {"Press any key to continue", "x"},
  };
  steps.insert(steps.end(), after.begin(), after.end());
  for (const Step& step : steps) {
    if (!door.Expect(step.expect, 20000) || !door.Type(step.keys)) {
      *failed = std::string("waiting for \"") + step.expect + "\"; the caller saw:\n" + door.Text();
      return -1;
    }
    if (std::string(step.expect) == "mines have been planted!") in_game();
  }
  int code = door.WaitExit(20000);
  if (code < 0) *failed = "the door did not end; the caller saw:\n" + door.Text();
  return code;
}

// The start of the player file's record of the caller JOHN SMITH (kDorinfo).
inline const std::string kJohnSmithRecord = std::string("\x0A") + "JOHN SMITH";

}  // namespace e2e
