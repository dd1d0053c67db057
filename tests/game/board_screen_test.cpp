// The screens that ship with the door, shown through the door's own file display: the board
// must put its squares and boxes where the game writes, and nothing may scroll.
#include "door/console/file_display.h"
#include "door/door_info.h"
#include "game/game_fixture.h"
#include "game/moves.h"
#include "game/program.h"

namespace {

using ShippedScreenTest = ColorGameTest;

TEST_F(ShippedScreenTest, BoardScreenHasGreySquaresWhereTheGameDraws) {
  ShowBoardScreen();
  for (int row = 3; row <= 21; ++row) {
    for (int column = 20; column <= 78; ++column) {
      bool in_square = (row - 3) % 4 != 3 && (column - 20) % 10 != 9;
      const ScreenCell& cell = Cell(row, column);
      EXPECT_EQ(cell.Char == ' ' && cell.Attr == 0x70, in_square) << row << "," << column;
    }
  }
  for (int row : {15, 17, 19}) {
    for (int column = 5; column <= 12; ++column) EXPECT_EQ(Cell(row, column).Attr >> 4, 1);
  }
  for (int row : {14, 16, 18}) EXPECT_NE(Row(row).substr(2, 13).find_first_not_of(' '), 13u);
  EXPECT_EQ(Row(1).substr(19, 58), std::string(58, ' '));  // the message line
  EXPECT_NE(Row(2).find("START"), std::string::npos);      // not scrolled
  EXPECT_NE(Row(22).find("GOAL"), std::string::npos);
  EXPECT_EQ(Row(24), std::string(80, ' '));  // the sysop's status rows stay free
  EXPECT_EQ(Row(25), std::string(80, ' '));
}

TEST_F(ShippedScreenTest, OpeningScreenFitsWithoutScrolling) {
  TypeFile(DoorInfo.ProgramDir + "KABLOPEN.ANS");
  EXPECT_EQ(static_cast<uint8_t>(Row(1)[0]), 0xCD);  // the top rule is still on row 1
  EXPECT_NE(Row(21).find("Press any key"), std::string::npos);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(Row(row)[79], ' ') << "row " << row;
}

TEST_F(ShippedScreenTest, InstructionsGreetTheCallerByName) {
  DoorInfo.UserName = "JOHN SMITH";
  DoorInfo.FirstName = "JOHN";
  DoorInfo.ReadExitInfo = false;  // as the game runs
  line.Type("YYY");
  ShowFile(7, 2, 11, "KABLOOM.HLP", DoorInfo.ProgramDir);
  std::string out = line.TakeOutput();
  EXPECT_NE(out.find("Welcome to the minefield, \x1b[0;1;37;40mJohn"), std::string::npos);
  EXPECT_NE(out.find("Good luck, \x1b[0;1;37;40mJohn Smith"), std::string::npos);
  EXPECT_EQ(out.find("N/A"), std::string::npos);  // every code in the file is known
  EXPECT_EQ(out.find("ShowFile Error"), std::string::npos);
  EXPECT_EQ(Count(out, "More? (Y,n) "), 2);  // 53 lines: two page prompts
}

// On the caller's 80 by 25 screen the first page and its prompt take at most 25 rows, so the
// title at the top is still there when "More?" asks.
TEST_F(ShippedScreenTest, InstructionsFirstPageKeepsItsTitle) {
  DoorInfo.ReadExitInfo = false;
  line.Type("N");
  ShowFile(7, 2, 11, "KABLOOM.HLP", DoorInfo.ProgramDir);
  std::string out = line.TakeOutput();
  std::string page = out.substr(0, out.find("More? (Y,n) "));
  ASSERT_NE(page.size(), out.size());
  EXPECT_LE(Count(page, "\r\n"), 24);
  EXPECT_NE(page.find("K A B L O O M"), std::string::npos);
}

}  // namespace
