#include "game/board.h"

#include <algorithm>
#include <random>

#include "door/bbs/startup.h"
#include "door/console/input.h"
#include "door/console/writer.h"
#include "platform/clock.h"

GameStateRecord GameState;

namespace {

std::mt19937 Generator;

constexpr int kSquareWidth = 9;
constexpr int kTableSize = 30;

int LeftColumn(int x) {
  return 10 * x + 10;
}
int MarkerColumn(int x) {
  return 10 * x + 14;
}
int TopRow(int y) {
  return 4 * y - 1;
}
int MarkerRow(int y) {
  return 4 * y;
}

// Board colours are thought of as foreground on background; the writer takes them the
// other way round.
void Paint(uint8_t foreground, uint8_t background, const std::string& text, uint8_t blink = 0) {
  WriteText(background, foreground, blink, text);
}

// Test layouts may hold any count; the tables never have more than 30 entries.
int MinesInTable() {
  return std::clamp<int>(GameState.MineCount, 0, kTableSize);
}

void ChooseMineCount() {
  int count;
  do {
    count = RandomBelow(9);
  } while (count < 3 || count > 8);
  GameState.MineCount = static_cast<int16_t>(count);
  GameState.StepValue = 25 * (count - 2);
}

bool InTable(const Square& square) {
  for (const Square& entry : GameState.MineTable) {
    if (entry == square) return true;
  }
  return false;
}

Square DrawMineSquare() {
  for (;;) {
    int x = RandomBelow(100);
    int y = RandomBelow(120);
    if (x >= 1 && x <= 6 && y >= 1 && y <= 5 && x + y != 2 && x + y != 11) {
      return Square{static_cast<int16_t>(x), static_cast<int16_t>(y)};
    }
  }
}

void PlantMines() {
  for (Square& entry : GameState.MineTable) entry = Square{0, 0};
  for (int i = 0; i < GameState.MineCount; ++i) {
    Square square;
    do {
      square = DrawMineSquare();
    } while (InTable(square));
    GameState.MineTable[i] = square;
  }
}

}  // namespace

int RandomBelow(int n) {
  if (n <= 1) return 0;
  std::uniform_int_distribution<int> below(0, n - 1);
  return below(Generator);
}

void SeedRandom() {
  DosTime now = TheClock().Time();
  Generator.seed(static_cast<uint32_t>(((now.Hour * 60 + now.Minute) * 60 + now.Second) * 100 +
                                       now.Hundredths));
}

void NewGame() {
  GameState = GameStateRecord{};
  SeedRandom();
  Delay(250);
  ChooseMineCount();
  PlantMines();
  GameState.VisitedCount = 0;
}

bool IsMine(int x, int y) {
  for (int i = 0; i < MinesInTable(); ++i) {
    if (GameState.MineTable[i].x == x && GameState.MineTable[i].y == y) return true;
  }
  return false;
}

void ShowMessage(uint8_t foreground, const std::string& text) {
  CursorTo(1, 20);
  Paint(15, 0, std::string(58, ' '));
  CursorTo(1, 20);
  Paint(foreground, 0, text);
}

void DrawMarker(int x, int y) {
  CursorTo(MarkerRow(y), MarkerColumn(x));
  Paint(0, 7, "X");
}

void EraseMarker(int x, int y) {
  CursorTo(MarkerRow(y), MarkerColumn(x));
  Paint(0, 7, " ");
}

void DrawBanner(int x, int y, const std::string& text) {
  CursorTo(MarkerRow(y), LeftColumn(x));
  Paint(14, 0, text);
}

void MarkVisited(int x, int y) {
  CursorTo(MarkerRow(y), LeftColumn(x));
  Paint(0, 7, "    X    ");
  CursorTo(MarkerRow(y), MarkerColumn(x));
}

void DrawExplosion(int x, int y) {
  // The blast grows from the centre of the square outward: (row offset, column offset, char).
  static constexpr struct {
    int Row, Column;
    char Char;
  } kBlast[27] = {
      {1, 4, 'O'}, {0, 4, ' '}, {2, 4, ' '}, {1, 3, 'O'}, {1, 5, 'M'}, {0, 3, ' '}, {0, 5, ' '},
      {2, 3, ' '}, {1, 2, 'B'}, {1, 6, '!'}, {2, 5, ' '}, {0, 2, ' '}, {2, 6, ' '}, {0, 6, ' '},
      {2, 2, ' '}, {0, 1, ' '}, {2, 7, ' '}, {2, 1, ' '}, {1, 7, ' '}, {1, 1, ' '}, {0, 7, ' '},
      {1, 0, ' '}, {1, 8, ' '}, {0, 0, ' '}, {0, 8, ' '}, {2, 0, ' '}, {2, 8, ' '},
  };
  for (const auto& cell : kBlast) {
    CursorTo(TopRow(y) + cell.Row, LeftColumn(x) + cell.Column);
    Paint(14, 0, std::string(1, cell.Char));
  }
}

void WipeSquare(int x, int y) {
  for (int row = TopRow(y); row <= TopRow(y) + 2; ++row) {
    CursorTo(row, LeftColumn(x));
    Paint(0, 7, std::string(kSquareWidth, ' '));
  }
}

void ExposeMines() {
  ShowMessage(15, " Here is where the mines were planted");
  for (int i = 0; i < MinesInTable(); ++i) {
    const Square& mine = GameState.MineTable[i];
    CursorTo(MarkerRow(mine.y), LeftColumn(mine.x));
    Paint(12, 1, "    M    ");
  }
  Delay(1500);
  DebugLog("Finished ExposeMines");
}

void DrawVictoryFrame() {
  static constexpr Square kEdge[18] = {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1},
                                       {6, 2}, {6, 3}, {6, 4}, {6, 5}, {5, 5}, {4, 5},
                                       {3, 5}, {2, 5}, {1, 5}, {1, 4}, {1, 3}, {1, 2}};
  const std::string blocks(kSquareWidth, '\xDB');
  for (int k = 1; k <= 18; ++k) {
    const Square& square = kEdge[k - 1];
    CursorTo(MarkerRow(square.y), LeftColumn(square.x));
    if (k % 2 == 1) {
      Paint(4, 0, blocks, 1);
    } else {
      Paint(0, 4, blocks, 1);
    }
  }
}

void ClearBoard() {
  for (int x = 1; x <= 6; ++x) {
    for (int y = 1; y <= 5; ++y) {
      CursorTo(MarkerRow(y), LeftColumn(x));
      Paint(0, 7, std::string(kSquareWidth, ' '));
    }
  }
}
