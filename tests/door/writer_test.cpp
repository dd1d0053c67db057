#include "door/console/writer.h"

#include "door/console/input.h"
#include "door/console/screen.h"
#include "door/console/serial.h"
#include "door/console/status.h"
#include "door_test_util.h"
#include "support/door_fixture.h"

namespace {

const std::string kEsc = "\x1b";

class WriterTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    DoorInfo.TimeLeft = 60;
    SettleClock();
  }
};

TEST(ColorSequenceTest, ExamplesOfTheColourModel) {
  struct Case {
    uint8_t b, f, k;
    const char* sequence;
  } cases[] = {
      {0, 15, 0, "\x1b[0;1;37;40m"}, {0, 7, 0, "\x1b[0;0;37;40m"},  {7, 0, 0, "\x1b[0;0;30;47m"},
      {4, 0, 1, "\x1b[0;5;30;41m"},  {0, 12, 1, "\x1b[1;5;31;40m"}, {0, 15, 1, "\x1b[1;5;37;40m"},
      {0, 14, 0, "\x1b[0;1;33;40m"}, {1, 3, 2, "\x1b[0;0;36;44m"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ColorSequence(c.b, c.f, c.k), c.sequence) << +c.b << "," << +c.f << "," << +c.k;
}

TEST(ColorSequenceTest, EveryTripleMatchesTheAnsiColourNumbers) {
  // The ANSI number of a PC colour is its red, green and blue bits in reverse order.
  auto ansi = [](int pc) { return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2); };
  for (int b = 0; b < 8; ++b) {
    for (int f = 0; f < 16; ++f) {
      for (int k = 0; k < 3; ++k) {
        std::string bright = f > 7 ? "1" : "0";
        std::string attrs = k == 1 ? bright + ";5" : "0;" + bright;
        std::string expected = "\x1b[" + attrs + ";3" + std::to_string(ansi(f & 7)) + ";4" +
                               std::to_string(ansi(b)) + "m";
        ASSERT_EQ(ColorSequence(b, f, k), expected) << b << "," << f << "," << k;
      }
    }
  }
}

TEST_F(WriterTest, ColourIsSentOnlyWhenItChanges) {
  Remote(Color);
  WriteLine(0, 7, 0, "one");
  WriteLine(0, 7, 0, "two");
  WriteText(0, 15, 0, "three");
  EXPECT_EQ(line.TakeOutput(), kEsc + "[0;0;37;40mone\r\ntwo\r\n" + kEsc + "[0;1;37;40mthree");
  EXPECT_EQ(CurrentColor, (ColorTriple{0, 15, 0}));
}

TEST_F(WriterTest, AsciiSendsOnlyTextAndFormFeeds) {
  Remote(Ascii);
  WriteLine(0, 14, 1, "hi");
  CursorTo(5, 10);
  SetColor(0, 12, 0);
  ClearScreen();
  EXPECT_EQ(line.TakeOutput(), "hi\r\n\f");
}

TEST_F(WriterTest, MonoSendsCursorAndClearButNoColour) {
  Remote(Mono);
  WriteText(7, 0, 0, "x");
  CursorTo(5, 10);
  CursorTo(0, 0);
  ClearScreen();
  EXPECT_EQ(line.TakeOutput(), "x" + kEsc + "[5;10H" + kEsc + "[0;0H" + kEsc + "[2J" + kEsc + "[H");
}

TEST_F(WriterTest, ColorCursorUsesTheCurrentColourAndClearGoesBrightWhiteFirst) {
  Remote(Color);
  WriteText(0, 7, 0, "a");
  CursorTo(25, 80);
  CursorTo(26, 1);
  CursorTo(1, 81);
  ClearScreen();
  EXPECT_EQ(line.TakeOutput(), kEsc + "[0;0;37;40ma" + kEsc + "[25;80H" + kEsc + "[0;1;37;40m" +
                                   kEsc + "[2J" + kEsc + "[H");
}

// With the status line shown the clear is the caller's alone: no colour goes first, and the
// local screen keeps its two status rows. An ANSI or mono caller gets a clear and a cursor
// home, which every terminal takes as such; a plain text caller the form feed.
TEST_F(WriterTest, ClearScreenWithStatusLineKeepsTheStatusRows) {
  struct {
    uint8_t mode;
    const char* sent;
  } cases[] = {{Color, "\x1b[2J\x1b[H"}, {Mono, "\x1b[2J\x1b[H"}, {Ascii, "\f"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    Remote(c.mode);
    StatusLineOn = true;
    WriteText(0, 7, 0, "");
    line.TakeOutput();
    FastWrite(1, 10, 0x1F, "caller text");
    FastWrite(1, 24, 0x70, "status");
    ScreenSetCursor(5, 12);
    ClearScreen();
    EXPECT_EQ(line.TakeOutput(), c.sent);
    EXPECT_EQ(Row(10), std::string(80, ' '));
    EXPECT_EQ(Row(24).substr(0, 6), "status");
    EXPECT_EQ(TheScreen().CursorRow, 1);
    EXPECT_EQ(TheScreen().CursorCol, 1);
  }
}

TEST_F(WriterTest, AsciiClearScreenClearsTheLocalScreen) {
  Remote(Ascii);
  FastWrite(1, 3, 0x1F, "old");
  ClearScreen();
  EXPECT_EQ(Row(3), std::string(80, ' '));
  EXPECT_EQ(TheScreen().Cells[2][0].Attr, 0x07);
}

TEST_F(WriterTest, LineEndIsDroppedFromAFullText) {
  Remote(Color);
  std::string full(255, 'x');
  WriteLine(0, 15, 0, full);
  EXPECT_EQ(line.TakeOutput(), full);
  WriteLine(0, 15, 0, std::string(254, 'y'));
  EXPECT_EQ(line.TakeOutput(), std::string(254, 'y') + "\r");
}

TEST_F(WriterTest, SnoopOffKeepsTheCallersTextOffTheLocalScreen) {
  Remote(Ascii);
  Snoop = false;
  WriteText(0, 15, 0, "secret");
  NewLine();
  EXPECT_EQ(Row(1), std::string(80, ' '));
  EXPECT_EQ(TheScreen().CursorRow, 1);
  EraseChar(' ');
  EXPECT_EQ(line.TakeOutput(), "secret\r\n\b \b");
  Snoop = true;
  WriteText(0, 15, 0, "seen\a");
  EXPECT_EQ(Row(1).substr(0, 4), "seen");
  EXPECT_EQ(line.TakeOutput(), "seen\a");
}

TEST_F(WriterTest, LocalModeSendsNothing) {
  WriteLine(0, 7, 0, "local");
  ClearScreen();
  NewLine();
  EraseChar(' ');
  EXPECT_EQ(line.Output(), "");
  EXPECT_EQ(line.Transmits(), 0);
}

TEST_F(WriterTest, LocalOnlyTextLeavesTheCallerInTheRecordedColour) {
  Remote(Color);
  LocalWriteLine(0, 12, 0, "for the sysop");
  EXPECT_EQ(line.TakeOutput(), kEsc + "[0;1;31;40m" + kEsc + "[0;1;31;40m" + kEsc + "[0;1;37;40m");
  EXPECT_EQ(Row(1).substr(0, 13), "for the sysop");
  EXPECT_EQ(TheScreen().Cells[0][0].Attr, 0x0C);
  EXPECT_EQ(CurrentColor, (ColorTriple{0, 15, 0}));
  WriteText(0, 15, 0, "x");
  EXPECT_EQ(line.TakeOutput(), "x");
}

TEST_F(WriterTest, WriteLineOnRowTwentyFourScrollsAboveTheStatusLine) {
  StatusLineOn = true;
  FastWrite(1, 1, 0x07, "first");
  FastWrite(1, 2, 0x07, "second");
  FastWrite(1, 24, 0x70, "status top");
  FastWrite(1, 25, 0x70, "status bottom");
  ScreenSetCursor(1, 23);
  WriteLine(0, 15, 0, "last");
  EXPECT_EQ(Row(1).substr(0, 6), "second");
  EXPECT_EQ(Row(22).substr(0, 4), "last");
  EXPECT_EQ(Row(23), std::string(80, ' '));
  EXPECT_EQ(Row(24).substr(0, 10), "status top");
  EXPECT_EQ(Row(25).substr(0, 13), "status bottom");
  EXPECT_EQ(TheScreen().CursorRow, 23);
  EXPECT_EQ(TheScreen().CursorCol, 1);
}

TEST_F(WriterTest, WriteRawTurnsAClearIntoNulsAndClearsBothSides) {
  Remote(Color);
  FastWrite(1, 5, 0x07, "old picture");
  WriteRaw(1, 0, 15, 0, "a\x1b[2jb");
  EXPECT_EQ(line.TakeOutput(), "a" + kEsc + "[2J" + kEsc + "[H" + std::string(4, '\0') + "b\r\n");
  EXPECT_EQ(Row(5), std::string(80, ' '));
}

TEST_F(WriterTest, WriteRawWaitsForRoomAndTimesOutAfterAMinute) {
  Remote(Ascii);
  line.SetOutputReady(false);
  int64_t start = clock.NowMs();
  EXPECT_EQ(Run([] { WriteRaw(0, 0, 15, 0, "x"); }), CtsTimeout);
  EXPECT_GE(clock.NowMs() - start, 60000);
  EXPECT_LT(clock.NowMs() - start, 61000);
}

TEST_F(WriterTest, OutBuffSendsWithoutWaitingForRoom) {
  Remote(Ascii);
  OutBuffOn = true;
  line.SetOutputReady(false);
  WriteRaw(0, 0, 15, 0, "xy");
  EXPECT_EQ(line.TakeOutput(), "xy");
}

TEST_F(WriterTest, TransmitTimeoutEndsWithCtsTimeout) {
  Remote(Ascii);
  line.SetTransmitTimeout(true);
  EXPECT_EQ(Run([] { WriteText(0, 15, 0, "x"); }), CtsTimeout);
}

}  // namespace
