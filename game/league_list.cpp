#include "game/league_list.h"

#include <algorithm>

#include "door/bbs/helpers.h"
#include "door/bbs/termination.h"
#include "door/console/input.h"
#include "door/console/writer.h"
#include "game/format.h"
#include "game/game_lock.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace {

constexpr int kNameWidth = 35;
constexpr int kBoardWidth = 16;
constexpr int kScoreWidth = 10;
constexpr size_t kLongestLine = 79;

LeagueRow RowOf(const LeaguePlayer& player, const std::string& board) {
  return {player.Name, board, player.Points, player.LastPlayed};
}

// The name column with the blanks before and after it (appended: GCC 12 warns falsely of an
// overlap in " " + a temporary).
std::string Column(const std::string& name) {
  std::string column = " ";
  column += name;
  column += ' ';
  return column;
}

void Rank(std::vector<LeagueRow>* rows) {
  std::stable_sort(rows->begin(), rows->end(),
                   [](const LeagueRow& a, const LeagueRow& b) { return a.Points > b.Points; });
}

std::string Centered(const std::string& text) {
  size_t width = 80;
  if (text.size() >= width) return text;
  return std::string((width - text.size()) / 2, ' ') + text;
}

}  // namespace

LeagueTable BuildLeagueTable(const LeagueSettings& settings, const LeagueStandings& standings,
                             const std::vector<PlayerRecord>& own, int month) {
  LeagueTable table;
  std::vector<LeagueRow> rows, last;
  for (const PlayerRecord& record : own)
    rows.push_back({record.Name, settings.Board, record.Score, record.LastPlayed});
  for (const BoardStandings& board : standings.Boards) {
    if (board.Month == month && board.Address == settings.Address) continue;
    std::vector<LeagueRow>* into = board.Month == month       ? &rows
                                   : board.Month == month - 1 ? &last
                                                              : nullptr;
    if (into == nullptr) continue;
    for (const LeaguePlayer& player : board.Players) into->push_back(RowOf(player, board.Board));
  }
  Rank(&rows);
  if (rows.size() > kListedPlayers) rows.resize(kListedPlayers);
  table.Rows = std::move(rows);
  Rank(&last);
  if (!last.empty() && last.front().Points > 0) {
    table.HaveWinner = true;
    table.Winner = last.front();
  }
  return table;
}

std::vector<ScorePiece> LeagueListPieces(const std::string& league_name, const LeagueTable& table) {
  std::vector<ScorePiece> pieces = {{14, Centered(ShownName(league_name) + " Top 20"), true}};
  if (table.HaveWinner) {
    const LeagueRow& winner = table.Winner;
    std::string line = " Last month's league winner: " + TrimBlanks(ShownName(winner.Name)) + " (" +
                       TrimBlanks(ShownName(winner.Board)) + "), " + std::to_string(winner.Points) +
                       " points";
    pieces.push_back({15, line.substr(0, kLongestLine), true});
  } else {
    pieces.push_back({0, "", false, true});
  }
  pieces.push_back({13,
                    Column(PadRight("Player Name", kNameWidth)) + PadRight("Board", kBoardWidth) +
                        std::string(kScoreWidth - 5, ' ') + "Score  Last Played",
                    true});
  pieces.push_back({15, std::string(75, '-'), true});
  for (const LeagueRow& row : table.Rows) {
    pieces.push_back({11, Column(PadRight(ShownName(row.Name), kNameWidth))});
    pieces.push_back({11, PadRight(ShownName(row.Board), kBoardWidth)});
    pieces.push_back({12, FormatNumber(row.Points, kScoreWidth) + "  "});
    pieces.push_back({14, ShownName(row.LastPlayed), true});
  }
  return pieces;
}

bool ReadStandingsFile(LeagueStandings* standings, std::string* error) {
  *standings = LeagueStandings{};
  std::string path = GameFile(kStandingsName);
  if (!FileExists(path)) return true;
  RecordFile file;
  if (file.OpenRead(path, 1) != 0) {
    *error = path + ": cannot be read";
    return false;
  }
  // Bounded before anything is read: the file holds what other systems sent.
  if (file.Records() > static_cast<int64_t>(kLongestStandings)) {
    CheckIo(file.Close());
    *error = path + ": larger than 4 MiB";
    return false;
  }
  std::string bytes(static_cast<size_t>(file.Records()), '\0');
  int64_t got = 0;
  CheckIo(file.ReadRecords(bytes.data(), static_cast<int64_t>(bytes.size()), &got));
  CheckIo(file.Close());
  bytes.resize(static_cast<size_t>(got));
  if (DecodeStandings(bytes, standings, error)) return true;
  *error = path + ": " + *error;
  return false;
}

int CurrentMonth() {
  DosDate date = TheClock().Date();
  return MonthNumber(date.Year, date.Month);
}

void ShowLeagueScores() {
  LeagueSettings settings;
  std::string error;
  SettingsResult result = ReadLeagueSettings(GameFile(kLeagueSettingsName), &settings, &error);
  if (result == SettingsResult::Missing) return;
  if (result == SettingsResult::Invalid) {
    LogError(error);
    return;
  }
  ClearScreen();
  WriteText(0, 15, 0, "View league scores? [Y,n]: ");
  if (AskYesNo('Y', true) == 'N') return;
  LeagueStandings standings;
  std::vector<PlayerRecord> own;
  {
    GameLock lock;
    if (!ReadStandingsFile(&standings, &error)) LogError(error);  // then this board's alone
    own = TopPlayers(kListedPlayers);
  }
  LeagueTable table = BuildLeagueTable(settings, standings, own, CurrentMonth());
  ClearScreen();
  for (const ScorePiece& piece : LeagueListPieces(settings.Name, table)) WriteScorePiece(piece);
  PausePrompt("Press any key to continue", 12);
}
