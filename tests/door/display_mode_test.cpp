#include "door/console/display_mode.h"

#include <string>

#include "door/console/writer.h"
#include "support/door_fixture.h"

namespace {

const std::string kMenu =
    "\r\nPlease select one of the following display choices: \r\n\r\n"
    "A> ASCII characters only - no colors or graphics\r\n"
    "C> Color graphics - colors and graphics\r\n"
    "M> Mono graphics - graphics but no colors\r\n"
    "\r\nSelect: ";

}  // namespace

class DisplayModeTest : public DoorTest {};

TEST_F(DisplayModeTest, AnswerSetsTheModeAndIsEchoedOnce) {
  struct {
    const char* keys;
    char answer;
    uint8_t mode;
  } cases[] = {
      {"c", 'C', Color},
      {"M", 'M', Mono},
      {"a", 'A', Ascii},
      {"\r15xZ m", 'M', Mono},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    // The caller had colour before: the menu still goes out without escape sequences.
    Remote(Color);
    CurrentColor = ColorTriple{0, 12, 1};
    line.Type(c.keys);
    EXPECT_EQ(AskDisplayMode(), c.answer);
    EXPECT_EQ(DoorInfo.Graphics, c.mode);
    EXPECT_EQ(line.TakeOutput(), kMenu + c.answer + "\r\n");
    EXPECT_FALSE(line.CharWaiting());
  }
}

TEST_F(DisplayModeTest, SilentCallerTimesOut) {
  Remote(Color);
  DoorInfo.TimeLeft = 60;
  EXPECT_EQ(Run([] { AskDisplayMode(); }), InactivityTimeout);
  EXPECT_EQ(DoorInfo.Graphics, Ascii);
}
