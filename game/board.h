#pragma once
// The 6 by 5 board, its mines and every drawing primitive on its squares.
#include <cstdint>
#include <string>

struct Square {
  int16_t x = 0;  // 1..6
  int16_t y = 0;  // 1..5
  bool operator==(const Square&) const = default;
};

struct GameStateRecord {
  Square PlayerSquare{1, 1};
  int16_t MineCount = 0;
  Square MineTable[30];
  int32_t StepValue = 25;
  int32_t GamePoints = 500;
  Square VisitedSquares[30];
  int VisitedCount = 0;
};

extern GameStateRecord GameState;

// The game's random generator: random below n, seeded from the time of day.
int RandomBelow(int n);
void SeedRandom();

void NewGame();
bool IsMine(int x, int y);
void ShowMessage(uint8_t foreground, const std::string& text);
void DrawMarker(int x, int y);
void EraseMarker(int x, int y);
void DrawBanner(int x, int y, const std::string& text);
void MarkVisited(int x, int y);
void DrawExplosion(int x, int y);
void WipeSquare(int x, int y);
void ExposeMines();
void DrawVictoryFrame();
void ClearBoard();
