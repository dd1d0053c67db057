#include "door/console/status.h"

#include "door/console/screen.h"
#include "door/console/writer.h"
#include "door_test_util.h"
#include "support/door_fixture.h"

namespace {

class StatusTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    clock.Set(1993, 2, 28, 21, 14, 0);
    DoorInfo.UserName = "JOHN SMITH";
    DoorInfo.Location = "SPRINGFIELD";
    DoorInfo.BaudText = "2400 BAUD,N,8,1";
    DoorInfo.TimeLeft = 45;
    DoorInfo.Security = 100;
    DoorInfo.Graphics = Color;
    DoorInfo.NodeNumber = "01";
    DoorInfo.ProgramTitle = "Kabloom";
    DoorInfo.BbsName = "THE CELLAR";
    DoorInfo.SysopName = "JANE DOE";
    DoorInfo.StartDate = "02-28-93";
    DoorInfo.StartTime = "21:05:00";
    DoorInfo.ReadExitInfo = false;
  }
  // Both status rows as drawn for a page.
  std::pair<std::string, std::string> Draw(int page) {
    StatusPage = page;
    DrawStatusLine();
    return {Row(24), Row(25)};
  }
  static std::string Screen(const std::string& text) {
    std::string row = " " + text;
    row.resize(80, ' ');
    return row;
  }
};

TEST_F(StatusTest, TheThreePagesOfAnEveningCall) {
  BuildStatusPages();
  EXPECT_EQ(Draw(1), std::make_pair(Screen("John Smith of Springfield at 2400 Bps"
                                           "                               [Line 01]"),
                                    Screen("Security: 100    Time : 45 Min       [ANSI]"
                                           "                           Kabloom")));
  EXPECT_EQ(Draw(2),
            std::make_pair(Screen("BBS Name:   The Cellar"), Screen("Sysop Name: Jane Doe")));
  EXPECT_EQ(Draw(3), std::make_pair(Screen("Program started on: 02-28-93 at 21:05   Current "
                                           "Time : 21:14   45 Min   Left"),
                                    Screen("Flags:  A:[        ]  B:[        ]  C:[        ]  "
                                           "D:[        ]   [Snoop ON]")));
  for (int column = 0; column < 80; ++column) {
    ASSERT_EQ(TheScreen().Cells[23][column].Attr, 0x70);
    ASSERT_EQ(TheScreen().Cells[24][column].Attr, 0x70);
  }
}

TEST_F(StatusTest, PlaceHoldersFollowTheRecordAtEveryDrawing) {
  BuildStatusPages();
  DoorInfo.UserName = "CHANGED";  // pages 1 and 2 are built once
  DoorInfo.TimeLeft = -1;
  DoorInfo.Security = 65535;
  DoorInfo.Graphics = Ascii;
  auto [top, bottom] = Draw(1);
  EXPECT_EQ(top.substr(1, 10), "John Smith");
  EXPECT_EQ(bottom.substr(1, 43), "Security: 65535  Time : -1 Min       " + std::string(6, ' '));
  DoorInfo.Graphics = Mono;
  EXPECT_EQ(Draw(1).second.substr(38, 6), "[MONO]");
}

TEST_F(StatusTest, FieldTexts) {
  DoorInfo.BaudText = "";
  EXPECT_EQ(ReplacePlaceholders("<~B>"), "< Bps      >");
  DoorInfo.BaudText = "14400 baud";
  EXPECT_EQ(ReplacePlaceholders("<~B><~C>"), "<14400 Bps ><21:14>");
  DoorInfo.BaudText = "115200BAUD,N,8,1";
  EXPECT_EQ(ReplacePlaceholders("<~B>"), "<115200baud>");
  DoorInfo.TimeLeft = 32767;
  EXPECT_EQ(ReplacePlaceholders("<~R>"), "<32767 Mi>");
  EXPECT_EQ(ReplacePlaceholders("a~Xb~"), "a?Xb?");
  EXPECT_EQ(ReplacePlaceholders("~S~R"), "100  32767 Mi");
}

TEST_F(StatusTest, ControlCharactersInNamesShowAsQuestionMarks) {
  DoorInfo.UserName = "EVE\x1b[2J";
  DoorInfo.Location = "X\x07Y";
  DoorInfo.BbsName = "B\x7f";
  DoorInfo.SysopName = "S\x01";
  BuildStatusPages();
  EXPECT_EQ(Draw(1).first.substr(1, 20), "Eve?[2j of X?y at 24");
  EXPECT_EQ(Draw(2), std::make_pair(Screen("BBS Name:   B?"), Screen("Sysop Name: S?")));
}

TEST_F(StatusTest, NamesFromTheDataAndLongTexts) {
  DoorInfo.UserName = "JOHN~X";
  BuildStatusPages();
  EXPECT_EQ(Draw(1).first.substr(1, 6), "John?x");
  DoorInfo.UserName = std::string(35, 'A');
  DoorInfo.Location = std::string(25, 'B');
  BuildStatusPages();
  std::string expected =
      "A" + std::string(34, 'a') + " of B" + std::string(24, 'b') + " at 2400 Bps  [Line 01]";
  EXPECT_EQ(
      StatusTopLines[1],
      Cut("A" + std::string(34, 'a') + " of B" + std::string(24, 'b') + " at ~B[Line 01]", 78));
  EXPECT_EQ(Draw(1).first, Screen(expected.substr(0, 78)));
}

TEST_F(StatusTest, EmptyPagesShowTwoGreyRows) {
  for (int page = 4; page <= 9; ++page) {
    auto [top, bottom] = Draw(page);
    EXPECT_EQ(top, std::string(80, ' '));
    EXPECT_EQ(bottom, std::string(80, ' '));
    EXPECT_EQ(TheScreen().Cells[24][79].Attr, 0x70);
  }
}

TEST_F(StatusTest, FlagsOfTheExitInfoRecordAndSnoop) {
  DoorInfo.ReadExitInfo = true;
  DoorInfo.FlagsA = "X-X-----";
  DoorInfo.FlagsB = DoorInfo.FlagsC = DoorInfo.FlagsD = "--------";
  Snoop = false;
  EXPECT_EQ(Draw(3).second, Screen("Flags:  A:[X-X-----]  B:[--------]  C:[--------]  "
                                   "D:[--------]   [Snoop OFF]"));
}

TEST_F(StatusTest, CursorOnTheStatusRowsScrollsOnceAndIsPutBack) {
  FastWrite(1, 2, 0x07, "second");
  ScreenSetCursor(9, 24);
  Draw(2);
  EXPECT_EQ(Row(1).substr(0, 6), "second");
  EXPECT_EQ(TheScreen().CursorRow, 24);
  EXPECT_EQ(TheScreen().CursorCol, 9);
}

}  // namespace
