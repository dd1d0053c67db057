#include "game/moves.h"

#include <string>
#include <string_view>

#include "door/bbs/helpers.h"
#include "door/console/file_display.h"
#include "door/console/input.h"
#include "door/console/writer.h"
#include "door/door_info.h"
#include "game/board.h"
#include "game/format.h"
#include "game/player_file.h"
#include "game/run_state.h"

namespace {

bool GameOver = false;

constexpr Square kStart{1, 1};
constexpr Square kGoal{6, 5};

const char* const kTaunts[13] = {
    " Make a move...",
    " Better tippy-toe now!",
    " Go for it, Sluggo!",
    " So what are you going to do?",
    " Hope you're good at dancing...",
    " What are you waiting for, a map?",
    " Well, don't just stand there... Move it!",
    " Quit crying and get moving!",
    " Watch out or you'll get FUBAR...",
    " Go head.  Make my day...",
    " Feeling lucky?",
    " So far, so good...",
    " Can you make it?",
};

const char* const kExplosionMessages[18] = {
    " Your head has been blown off!",
    " Aren't those your legs over there?",
    " You'll never have the guts to do that again!",
    " You're body has exploded!",
    " I hope that didn't ruin your day!",
    " Nice going, Shrapnel Face!",
    " Watch those trip wires next time!",
    " Aren't those no arms and legs jokes about you?",
    " You've become instant hamburger meat!",
    " Where'd you go?  Oh well...",
    " Nice labotomy, dude!",
    " That was an Iraqi mine!",
    " Where's the beef?  Oh, there you are!",
    " You just got FUBAR!",
    " You just bought the farm!",
    " I said BUD light!",
    " Now that's what I call a hot flash!",
    " We lose more good players that way!",
};

struct MoveKey {
  char Key;
  int Dx, Dy;
};

constexpr MoveKey kMoves[8] = {
    {'8', 0, -1},  {'2', 0, 1},  {'4', -1, 0}, {'6', 1, 0},
    {'7', -1, -1}, {'9', 1, -1}, {'1', -1, 1}, {'3', 1, 1},
};

const MoveKey* FindMove(char key) {
  for (const MoveKey& move : kMoves) {
    if (move.Key == key) return &move;
  }
  return nullptr;
}

// A move is refused exactly when it would leave the board.
bool LeavesBoard(const MoveKey& move, const Square& from) {
  int x = from.x + move.Dx;
  int y = from.y + move.Dy;
  return x < 1 || x > 6 || y < 1 || y > 5;
}

// Random below `bound` until the draw lies in low..high: the game's way to pick from a table.
int DrawBetween(int bound, int low, int high) {
  int r;
  do {
    r = RandomBelow(bound);
  } while (r < low || r > high);
  return r;
}

bool Visited(const Square& square) {
  for (int i = 0; i < GameState.VisitedCount; ++i) {
    if (GameState.VisitedSquares[i] == square) return true;
  }
  return false;
}

void ShowBox(int row, int32_t value) {
  CursorTo(row, 5);
  WriteText(1, 15, 0, FormatNumber(value, 8));
}

void AskQuit() {
  ShowMessage(14, " Do you really want to quit? [Y,n]: ");
  if (AskYesNo('Y', false) == 'Y') {
    ExposeMines();
    GameOver = true;
  }
}

void ActOn(char key) {
  Square& at = GameState.PlayerSquare;
  if (const MoveKey* move = FindMove(key)) {
    at.x = static_cast<int16_t>(at.x + move->Dx);
    at.y = static_cast<int16_t>(at.y + move->Dy);
  } else if (key == 'R') {
    RedrawBoard();
  } else if (key == 'Q') {
    AskQuit();
  }
}

void EvaluateSafeSquare() {
  const Square at = GameState.PlayerSquare;
  if (at == kStart || Visited(at)) {
    ShowMessage(14, " You've been here before!");
  } else {
    if (GameState.VisitedCount < 30) GameState.VisitedSquares[GameState.VisitedCount++] = at;
    GameState.GamePoints += GameState.StepValue;
    ShowGamePoints();
  }
  ShowBanner();
}

void Win() {
  ShowMessage(14, " You made it! ");
  RunState.MonthlyScore += GameState.GamePoints;
  ShowMonthlyScore();
  GameState.GamePoints = 0;
  ShowGamePoints();
  RunState.ScoresChanged = true;
  DrawVictoryFrame();
  GameOver = true;
}

}  // namespace

void PlayGame() {
  GameOver = false;
  do {
    ShowMessage(14, kTaunts[DrawBetween(50, 1, 13) - 1]);
    char key = ReadMove();
    const Square& at = GameState.PlayerSquare;
    EraseMarker(at.x, at.y);
    ActOn(key);
    DrawMarker(at.x, at.y);
    if (IsMine(at.x, at.y)) {
      Explode();
      ExposeMines();
      GameOver = true;
    } else if (!GameOver) {
      EvaluateSafeSquare();
    }
    // A game already lost never counts as won, whatever a layout holds on the goal.
    if (!GameOver && at == kGoal) Win();
  } while (!GameOver);
  SavePlayer();
}

char ReadMove() {
  static constexpr std::string_view kAccepted = "12346789QR";
  for (;;) {
    char key = UpperChar(static_cast<char>(GetKey()));
    const MoveKey* move = FindMove(key);
    if (move != nullptr && LeavesBoard(*move, GameState.PlayerSquare)) continue;
    if (kAccepted.find(key) != std::string_view::npos) return key;
  }
}

void ShowBanner() {
  int r = DrawBetween(500, 0, 100);
  std::string text = "  WHEW!  ";
  const Square at = GameState.PlayerSquare;
  if (r % 2 == 0) {
    text = "  WHEW!  ";
  } else if (r % 3 == 0) {
    text = "  LUCKY  ";
  } else if (r % 5 == 0) {
    text = "  SKILL  ";
  } else if (r % 17 == 0 || r % 19 == 0) {
    DrawBanner(at.x, at.y, "  BOOM!  ");
    Delay(500);
    DrawBanner(at.x, at.y, " KIDDING ");
    Delay(500);
  }
  DrawBanner(at.x, at.y, text);
  Delay(500);
  MarkVisited(at.x, at.y);
}

void Explode() {
  const Square at = GameState.PlayerSquare;
  DrawExplosion(at.x, at.y);
  Delay(500);
  ShowMessage(14, kExplosionMessages[DrawBetween(50, 1, 18) - 1]);
  Delay(1500);
  WipeSquare(at.x, at.y);
}

void RedrawBoard() {
  SetColor(0, 7, 0);
  ShowBoardScreen();
  DrawMarker(GameState.PlayerSquare.x, GameState.PlayerSquare.y);
  ShowMonthlyScore();
  ShowStepValue();
  ShowGamePoints();
}

void ShowBoardScreen() {
  TypeFile(ScreenFile("KABL.ANS"));
  RunState.BoardShown = true;
}

void ShowMonthlyScore() {
  ShowBox(15, RunState.MonthlyScore);
}
void ShowStepValue() {
  ShowBox(17, GameState.StepValue);
}
void ShowGamePoints() {
  ShowBox(19, GameState.GamePoints);
}
