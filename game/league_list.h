#pragma once
// The league's top 20 of the month across its boards: the door's "View league scores?" list
// and the league bulletins KABLLEAG.ANS and KABLLEAG.ASC.
#include <string>
#include <vector>

#include "game/league_settings.h"
#include "game/league_standings.h"
#include "game/player_file.h"
#include "game/scores.h"

struct LeagueRow {
  std::string Name;
  std::string Board;
  int32_t Points = 0;
  std::string LastPlayed;
};

struct LeagueTable {
  std::vector<LeagueRow> Rows;  // at most 20, highest score first
  bool HaveWinner = false;
  LeagueRow Winner;  // last month's best, from the boards' last packets of that month
};

// The table of `month`: every other board's players as their newest packet gave them, and
// this board's `own` players as they stand now. Equal scores keep board order.
LeagueTable BuildLeagueTable(const LeagueSettings& settings, const LeagueStandings& standings,
                             const std::vector<PlayerRecord>& own, int month);

// The list's lines in the score list's colours.
std::vector<ScorePiece> LeagueListPieces(const std::string& league_name, const LeagueTable& table);

// The standings file's content; empty standings when it is missing. False, with `error`,
// when it is there but damaged. The caller holds the nodes' lock.
bool ReadStandingsFile(LeagueStandings* standings, std::string* error);

// This month as the league counts it.
int CurrentMonth();

// After the caller's own list: on a board with a league, the question and the league's list.
// Without kabloom-league.ini nothing is sent.
void ShowLeagueScores();
