#pragma once
// The game's per-run values.
#include <cstdint>

struct RunStateRecord {
  int16_t GamesToday = 0;
  int16_t MaxGamesPerDay = 32000;
  int32_t MonthlyScore = 0;
  bool ScoresChanged = false;
  bool QuitRequested = false;
  bool NoStatusLine = false;
  bool PlayerLoaded = false;      // LoadPlayer has run: only then may the record be saved
  bool BoardShown = false;        // the board is on the caller's screen, its message row in use
  bool GameFilesChecked = false;  // the game's files were found writable (or not) this run
  // MonthlyScore and GamesToday as last read from or written to the file.
  int32_t SavedScore = 0;
  int16_t SavedGames = 0;
};

extern RunStateRecord RunState;
