// The board: mine planting over many games, the mine test, and what each drawing primitive
// leaves on the sysop's screen.
#include "game/board.h"

#include <set>

#include "door/bbs/startup.h"
#include "door/console/writer.h"
#include "door/door_info.h"
#include "game/format.h"
#include "game/game_fixture.h"
#include "game/program.h"
#include "support/temp_dir.h"

namespace {

constexpr uint8_t kGrey = 0x70;           // black on grey
constexpr uint8_t kYellowOnBlack = 0x0E;  // the blast
constexpr uint8_t kMineShown = 0x1C;      // light red on blue
constexpr uint8_t kBlink = 0x80;

class BoardTest : public ColorGameTest {
 protected:
  // Whether the `width` characters from `column` on all have `attr`.
  bool AllAttr(int row, int column, int width, uint8_t attr) const {
    for (int c = column; c < column + width; ++c) {
      if (Cell(row, c).Attr != attr) return false;
    }
    return true;
  }
  void Plant(std::initializer_list<Square> mines) {
    GameState.MineCount = static_cast<int16_t>(mines.size());
    int i = 0;
    for (const Square& mine : mines) GameState.MineTable[i++] = mine;
  }
};

TEST_F(BoardTest, NewGamePlantsValidLayoutsOverManySeeds) {
  std::set<int> counts;
  for (int game = 0; game < 600; ++game) {
    clock.Advance(10 + game % 7);  // a different time of day, so a different seed
    NewGame();
    const int m = GameState.MineCount;
    ASSERT_GE(m, 3);
    ASSERT_LE(m, 8);
    counts.insert(m);
    EXPECT_EQ(GameState.StepValue, 25 * (m - 2));
    EXPECT_EQ(GameState.GamePoints, 500);
    EXPECT_EQ(GameState.PlayerSquare, (Square{1, 1}));
    EXPECT_EQ(GameState.VisitedCount, 0);
    for (int i = 0; i < 30; ++i) {
      const Square& s = GameState.MineTable[i];
      if (i >= m) {
        EXPECT_EQ(s, (Square{0, 0})) << "entry " << i;
        continue;
      }
      EXPECT_TRUE(s.x >= 1 && s.x <= 6 && s.y >= 1 && s.y <= 5) << s.x << "," << s.y;
      EXPECT_FALSE(s == (Square{1, 1}) || s == (Square{6, 5}));
      for (int j = 0; j < i; ++j) EXPECT_FALSE(s == GameState.MineTable[j]);
    }
  }
  EXPECT_EQ(counts, (std::set<int>{3, 4, 5, 6, 7, 8}));
}

TEST_F(BoardTest, NewGameReseedsFromTheTimeOfDayAndPauses) {
  clock.Set(1993, 3, 1, 14, 30, 15);
  int64_t start = clock.NowMs();
  NewGame();
  EXPECT_EQ(clock.NowMs() - start, 250);
  GameStateRecord first = GameState;
  clock.Set(1993, 3, 2, 14, 30, 15);  // another day, the same time of day
  NewGame();
  EXPECT_EQ(GameState.MineCount, first.MineCount);
  for (int i = 0; i < 30; ++i) EXPECT_EQ(GameState.MineTable[i], first.MineTable[i]);
}

TEST_F(BoardTest, IsMineLooksOnlyAtTheFirstMineCountEntries) {
  Plant({{2, 1}, {4, 3}, {6, 4}});
  GameState.MineTable[3] = Square{5, 5};  // stale entry beyond the count
  std::set<std::pair<int, int>> found;
  for (int x = 1; x <= 6; ++x) {
    for (int y = 1; y <= 5; ++y) {
      if (IsMine(x, y)) found.insert({x, y});
    }
  }
  EXPECT_EQ(found, (std::set<std::pair<int, int>>{{2, 1}, {4, 3}, {6, 4}}));
  EXPECT_FALSE(IsMine(0, 0));  // the empty entries match no board square
}

TEST_F(BoardTest, ExplosionLeavesBoomOnBlackAndWipeTurnsTheSquareGrey) {
  DrawExplosion(3, 2);  // rows 7..9, columns 40..48
  for (int row = 7; row <= 9; ++row) {
    EXPECT_TRUE(AllAttr(row, 40, 9, kYellowOnBlack)) << "row " << row;
    EXPECT_EQ(Row(row).substr(39, 9), row == 8 ? "  BOOM!  " : "         ");
  }
  EXPECT_EQ(Cell(8, 39).Attr, 0x07);  // nothing outside the square
  EXPECT_EQ(Cell(8, 49).Attr, 0x07);
  WipeSquare(3, 2);
  for (int row = 7; row <= 9; ++row) {
    EXPECT_TRUE(AllAttr(row, 40, 9, kGrey)) << "row " << row;
    EXPECT_EQ(Row(row).substr(39, 9), "         ");
  }
}

TEST_F(BoardTest, ExposeMinesShowsEveryMineInLightRedOnBlueAndWaits) {
  Plant({{2, 2}, {5, 1}, {3, 5}, {6, 3}});
  GameState.MineTable[4] = Square{4, 4};  // beyond the count: not shown
  int64_t start = clock.NowMs();
  ExposeMines();
  EXPECT_EQ(clock.NowMs() - start, 1500);
  EXPECT_EQ(Row(1).substr(19, 58), PadRight(" Here is where the mines were planted", 58));
  int shown = 0;
  for (int x = 1; x <= 6; ++x) {
    for (int y = 1; y <= 5; ++y) {
      if (Middle(x, y) != "    M    ") continue;
      ++shown;
      EXPECT_TRUE(IsMine(x, y)) << x << "," << y;
      EXPECT_TRUE(AllAttr(4 * y, 10 * x + 10, 9, kMineShown));
    }
  }
  EXPECT_EQ(shown, 4);
}

TEST_F(BoardTest, ExposeMinesNotesItsEndInTheDebugLog) {
  TempDir dir;
  DoorInfo.ProgramDir = dir.Path();
  DebugEnabled = true;
  Plant({{2, 2}, {5, 1}, {3, 5}});
  ExposeMines();
  std::string text = dir.Read("DEBUG" + DoorInfo.NodeNumber + ".QTD");
  EXPECT_NE(text.find("Finished ExposeMines\r\n"), std::string::npos) << text;
}

TEST_F(BoardTest, VictoryFrameAlternatesRedAndBlackBlinkingBlocksRoundTheEdge) {
  DrawVictoryFrame();
  const std::string blocks(9, '\xDB');
  const uint8_t red = kBlink | 0x04, black = kBlink | 0x40;
  EXPECT_EQ(Middle(1, 1), blocks);
  EXPECT_TRUE(AllAttr(4, 20, 9, red));  // first: start square, red on black
  EXPECT_TRUE(AllAttr(4, 30, 9, black));
  EXPECT_TRUE(AllAttr(20, 70, 9, black));  // 10th: the goal
  EXPECT_EQ(Middle(1, 2), blocks);
  EXPECT_TRUE(AllAttr(8, 20, 9, black));  // 18th and last: (1, 2)
  int framed = 0;
  for (int x = 1; x <= 6; ++x) {
    for (int y = 1; y <= 5; ++y) {
      bool edge = x == 1 || x == 6 || y == 1 || y == 5;
      EXPECT_EQ(Middle(x, y) == blocks, edge) << x << "," << y;
      framed += Middle(x, y) == blocks;
    }
  }
  EXPECT_EQ(framed, 18);
}

TEST_F(BoardTest, MarkersBannersAndVisitedMarks) {
  DrawMarker(4, 3);
  EXPECT_EQ(Cell(12, 54).Char, 'X');
  EXPECT_EQ(Cell(12, 54).Attr, kGrey);
  EraseMarker(4, 3);
  EXPECT_EQ(Cell(12, 54).Char, ' ');
  DrawBanner(4, 3, "  LUCKY  ");
  EXPECT_EQ(Middle(4, 3), "  LUCKY  ");
  EXPECT_TRUE(AllAttr(12, 50, 9, kYellowOnBlack));
  MarkVisited(4, 3);
  EXPECT_EQ(Middle(4, 3), "    X    ");
  EXPECT_TRUE(AllAttr(12, 50, 9, kGrey));
  EXPECT_EQ(TheScreen().CursorRow, 12);  // resting on the X
  EXPECT_EQ(TheScreen().CursorCol, 54);
}

TEST_F(BoardTest, ShowMessageReplacesTheWholeMessageLine) {
  ShowMessage(14, " Well, don't just stand there... Move it!");
  ShowMessage(15, " Hi");
  EXPECT_EQ(Row(1).substr(19, 58), PadRight(" Hi", 58));
  EXPECT_EQ(Cell(1, 21).Attr, 0x0F);
  EXPECT_EQ(Cell(1, 60).Attr, 0x0F);  // blanks in white on black
  EXPECT_EQ(Cell(1, 78).Attr, 0x07);  // the line ends at column 77
  line.TakeOutput();
  ShowMessage(14, " Feeling lucky?");
  // The blanks are in the colour already in use, so only the text's colour is sent.
  EXPECT_EQ(line.TakeOutput(),
            "\x1b[1;20H" + std::string(58, ' ') + "\x1b[1;20H\x1b[0;1;33;40m Feeling lucky?");
}

TEST_F(BoardTest, ClearBoardRepaintsOnlyTheMiddleRows) {
  DrawExplosion(2, 4);
  DrawVictoryFrame();
  ClearBoard();
  for (int x = 1; x <= 6; ++x) {
    for (int y = 1; y <= 5; ++y) {
      EXPECT_EQ(Middle(x, y), "         ");
      EXPECT_TRUE(AllAttr(4 * y, 10 * x + 10, 9, kGrey)) << x << "," << y;
    }
  }
  EXPECT_TRUE(AllAttr(15, 30, 9, kYellowOnBlack));  // the blast's top row stays
}

}  // namespace
