#include "door/console/input.h"

#include "door/bbs/startup.h"
#include "door/console/screen.h"
#include "door/console/status.h"
#include "door/console/writer.h"
#include "door_test_util.h"
#include "platform/keyboard.h"
#include "support/door_fixture.h"

namespace {

class InputTest : public DoorTest {
 protected:
  int64_t Elapsed() { return clock.NowMs() - start_; }
  int64_t start_ = clock.NowMs();
};

TEST_F(InputTest, FirstCheckChargesAMinuteUnlessTheClockReadsMidnight) {
  PeriodicCheck();
  EXPECT_EQ(DoorInfo.TimeLeft, 4);
  ResetDoorRuntime();
  clock.Set(1993, 3, 1, 0, 0, 30);
  PeriodicCheck();
  EXPECT_EQ(DoorInfo.TimeLeft, 5);
}

TEST_F(InputTest, EachMinuteChangeIsChargedOnce) {
  DoorInfo.TimeLeft = 60;
  SettleClock();  // 21:05:00
  clock.Advance(59000);
  PeriodicCheck();
  PeriodicCheck();
  EXPECT_EQ(DoorInfo.TimeLeft, 60);
  clock.Advance(1000);  // 21:06:00
  PeriodicCheck();
  PeriodicCheck();
  EXPECT_EQ(DoorInfo.TimeLeft, 59);
  clock.Advance(3 * 60000);  // three minutes away from any check count once
  PeriodicCheck();
  EXPECT_EQ(DoorInfo.TimeLeft, 58);
}

TEST_F(InputTest, LastMinuteEndsTheDoorInTheMiddleOfOutput) {
  DoorInfo.TimeLeft = 1;
  SettleClock();
  clock.Advance(60000);
  int written = 0;
  EXPECT_EQ(Run([&] {
              WriteText(0, 15, 0, "x");
              ++written;
            }),
            TimeLimitExceeded);
  EXPECT_EQ(written, 0);
}

TEST_F(InputTest, SilentCallerHearsABellAtTheFourthMinuteAndGoesAtTheFifth) {
  Remote();
  DoorInfo.TimeLeft = 60;
  SettleClock();  // 21:05:00; changes at 21:06, 07, 08, 09 (bell) and 21:10 (drop)
  EXPECT_EQ(Run([] { GetKey(); }), InactivityTimeout);
  EXPECT_EQ(line.Output(), "\a\a\a\a");
  EXPECT_EQ(DoorInfo.TimeLeft, 55);
  EXPECT_EQ(TimeText(), "21:10:01");  // dropped at 21:10 after the one-second pause
}

TEST_F(InputTest, WarningBellComesAtTheFourthMinuteChangeExactly) {
  Remote();
  DoorInfo.TimeLeft = 5;  // the time runs out at the fifth change, before the drop
  SettleClock();
  EXPECT_EQ(Run([] { GetKey(); }), TimeLimitExceeded);
  EXPECT_EQ(line.Output(), "\a");
  EXPECT_EQ(TimeText(), "21:10:00");
}

TEST_F(InputTest, LocalModeNeverTimesOutForInactivityOnlyForTime) {
  DoorInfo.TimeLeft = 30;
  SettleClock();
  EXPECT_EQ(Run([] { GetKey(); }), TimeLimitExceeded);
  EXPECT_EQ(line.Output(), "");
  EXPECT_EQ(Elapsed(), 30 * 60000);
}

TEST_F(InputTest, CarrierIsWatchedOnlyWithACaller) {
  line.SetCarrier(false);
  EXPECT_EQ(Run([] { PeriodicCheck(); }), NormalTermination);
  ResetDoorRuntime();
  Remote();
  EXPECT_EQ(Run([] { PeriodicCheck(); }), CarrierLost);
}

TEST_F(InputTest, CtrlBreakEndsWith255) {
  RaiseCtrlBreak();
  EXPECT_EQ(Run([] { GetKey(); }), CtrlBreak);
}

TEST_F(InputTest, KeysComeFromEitherSideAsTheyAre) {
  Remote();
  line.Type(std::string("\0\x1b[A", 4));
  EXPECT_EQ(GetKey(), 0);
  EXPECT_EQ(GetKey(), 27);
  EXPECT_EQ(GetKey(), '[');
  keyboard.Press(13);
  EXPECT_EQ(GetKey(), 13);  // the sysop's key before the caller's
  EXPECT_EQ(GetKey(), 'A');
}

TEST_F(InputTest, LocalModeIgnoresTheLine) {
  line.Type("x");
  keyboard.Press('k');
  EXPECT_EQ(GetKey(), 'k');
  EXPECT_TRUE(line.CharWaiting());
}

TEST_F(InputTest, FunctionKeysChooseTheStatusPage) {
  keyboard.PressExtended(0x3D);  // F3 with the status line hidden shows page 3
  keyboard.Press('k');
  EXPECT_EQ(GetKey(), 'k');
  EXPECT_TRUE(StatusLineOn);
  EXPECT_EQ(StatusPage, 3);
  EXPECT_EQ(Row(24).substr(1, 19), "Program started on:");
  EXPECT_EQ(TheScreen().Cells[23][0].Attr, 0x70);
}

TEST_F(InputTest, F10HidesTheStatusLineAndClearsItsRows) {
  FastWrite(1, 24, 0x70, std::string(80, 'Z'));
  FastWrite(1, 25, 0x70, std::string(80, 'Z'));
  ScreenSetCursor(7, 12);
  keyboard.PressExtended(0x44);
  keyboard.Press('k');
  GetKey();
  EXPECT_FALSE(StatusLineOn);
  EXPECT_EQ(StatusPage, 10);
  EXPECT_EQ(Row(24), std::string(80, ' '));
  EXPECT_EQ(Row(25), std::string(80, ' '));
  EXPECT_EQ(TheScreen().CursorCol, 7);
  EXPECT_EQ(TheScreen().CursorRow, 12);
}

TEST_F(InputTest, AltDTogglesSnoopOnlyWithACallerAndDrawsTheStatusLine) {
  keyboard.PressExtended(0x20);
  keyboard.Press('k');
  GetKey();
  EXPECT_TRUE(Snoop);
  EXPECT_EQ(TheScreen().Cells[24][0].Attr, 0x70);  // drawn although hidden
  EXPECT_FALSE(StatusLineOn);
  Remote();
  StatusPage = 3;
  keyboard.PressExtended(0x20);
  keyboard.PressExtended(0x50);  // another extended key is ignored
  keyboard.Press('k');
  GetKey();
  EXPECT_FALSE(Snoop);
  EXPECT_NE(Row(25).find("[Snoop OFF]"), std::string::npos);
}

TEST_F(InputTest, PausePromptRubsItselfOut) {
  Remote(Color);
  line.Type("x");
  PausePrompt("Wait", 14);
  EXPECT_EQ(line.TakeOutput(), "\x1b[0;1;33;40mWait\b \b\b \b\b \b\b \b");
  EXPECT_FALSE(line.CharWaiting());
  EXPECT_EQ(TheScreen().CursorCol, 1);
}

}  // namespace
