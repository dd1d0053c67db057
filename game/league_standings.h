#pragma once
// The league's standings: every member board's players of this month and last month as its
// newest packet gave them. Kept in KABLLEAG.DAT in the data directory, a text file of our own
// that kabloom-league writes (whole, under the nodes' lock) and the door reads:
//
//   kabloom-standings 1
//   board <zone:net/node> <YYYY-MM> <sequence> <received, Unix seconds> <players> <board name>
//   player <games> <points> <last played> <name>      (as many as the board line says)
//   ...                                               (more boards)
//   end
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "game/league_settings.h"

constexpr char kStandingsName[] = "KABLLEAG.DAT";
constexpr char kStandingsTemporary[] = "KABLLEAG.$$$";
// The most players one board sends, and the most bytes a standings file may hold.
constexpr size_t kMostBoardPlayers = 100;
constexpr size_t kLongestStandings = 4 << 20;
constexpr size_t kPlayerNameLength = 35;
constexpr size_t kDateLength = 18;

struct LeaguePlayer {
  std::string Name;
  int32_t Games = 0;
  int32_t Points = 0;
  std::string LastPlayed;
  bool operator==(const LeaguePlayer&) const = default;
};

struct BoardStandings {
  FtnAddress Address;
  std::string Board;
  int Month = 0;  // year * 12 + month - 1
  uint64_t Sequence = 0;
  int64_t Received = 0;
  std::vector<LeaguePlayer> Players;
};

struct LeagueStandings {
  std::vector<BoardStandings> Boards;  // ordered by month, then address
};

// Months as one number, and as "YYYY-MM".
int MonthNumber(int year, int month);
std::string MonthText(int month);
bool ParseMonth(std::string_view text, int* month);

// A canonical decimal number filling the whole text (no sign but '-', no leading zero), in
// [lowest, highest].
bool ParseNumber(std::string_view text, int64_t lowest, int64_t highest, int64_t* value);

// "player <games> <points> <last played> <name>" without its line end, and back.
std::string PlayerLine(const LeaguePlayer& player);
bool ParsePlayerLine(std::string_view line, LeaguePlayer* player);

std::string EncodeStandings(const LeagueStandings& standings);
// Strict: false, with `error` saying where, for anything our writer does not write.
bool DecodeStandings(std::string_view bytes, LeagueStandings* standings, std::string* error);

enum class MergeResult { Newer, Duplicate, Older, MonthOver, MonthAhead };

// Takes a board's standings into the table when they are newer for their month than what it
// holds: the month `current` and the one before count; later ones are ahead, earlier over.
// What MergeStandings would do, without doing it.
MergeResult CompareStandings(const LeagueStandings& standings, const BoardStandings& incoming,
                             int current);
MergeResult MergeStandings(LeagueStandings* standings, const BoardStandings& incoming, int current);
// Drops every month but `current` and the one before.
void DropOldMonths(LeagueStandings* standings, int current);
// The board's standings for the month, or null.
const BoardStandings* FindBoard(const LeagueStandings& standings, const FtnAddress& address,
                                int month);
