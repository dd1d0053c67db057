#pragma once
// The month's score list and the sort of the player file.
#include <cstdint>
#include <string>
#include <vector>

#include "game/player_file.h"

constexpr int kListedPlayers = 20;

// One coloured piece of the list (foreground on black), as the caller is sent it: `LineEnd`
// ends the line after the text; `Blank` is an empty line that changes no colour.
struct ScorePiece {
  uint8_t Foreground = 0;
  std::string Text;
  bool LineEnd = false;
  bool Blank = false;
};

// The list of `players`: heading, then a row each. With `run_score` the caller's own row shows
// this run's score, which may not be saved yet.
// Sends one piece to the caller.
void WriteScorePiece(const ScorePiece& piece);

std::vector<ScorePiece> ScoreListPieces(const std::vector<PlayerRecord>& players, bool run_score);

// The month's best `limit` records, highest score first, equal scores in file order; none
// when the player file is missing. The caller holds the nodes' lock.
std::vector<PlayerRecord> TopPlayers(size_t limit);

void ShowScores();
void SortPlayers();
