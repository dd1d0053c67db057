#include "game/league_standings.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>

namespace {

constexpr char kHeader[] = "kabloom-standings 1";

// The next line of `bytes` from `*pos` without its LF; false at the end or when the last line
// has no LF.
bool NextLine(std::string_view bytes, size_t* pos, std::string_view* line) {
  if (*pos >= bytes.size()) return false;
  size_t end = bytes.find('\n', *pos);
  if (end == std::string_view::npos) return false;
  *line = bytes.substr(*pos, end - *pos);
  *pos = end + 1;
  return true;
}

// Splits off the text before the next blank.
bool Word(std::string_view* rest, std::string_view* word) {
  size_t blank = rest->find(' ');
  if (blank == std::string_view::npos || blank == 0) return false;
  *word = rest->substr(0, blank);
  rest->remove_prefix(blank + 1);
  return true;
}

bool Printable(std::string_view text, bool blanks) {
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127 || (!blanks && byte == ' ')) return false;
  }
  return true;
}

bool BoardLine(std::string_view line, BoardStandings* board, size_t* players) {
  std::string_view rest = line, word, address, month, sequence, received, count;
  if (!Word(&rest, &word) || word != "board" || !Word(&rest, &address) || !Word(&rest, &month) ||
      !Word(&rest, &sequence) || !Word(&rest, &received) || !Word(&rest, &count))
    return false;
  int64_t seq = 0, when = 0, n = 0;
  if (!ParseAddress(std::string(address), &board->Address) || !ParseMonth(month, &board->Month) ||
      !ParseNumber(sequence, 0, std::numeric_limits<int64_t>::max(), &seq) ||
      !ParseNumber(received, 0, std::numeric_limits<int64_t>::max(), &when) ||
      !ParseNumber(count, 0, kMostBoardPlayers, &n) ||
      !ValidShownText(std::string(rest), kBoardNameLength))
    return false;
  board->Sequence = static_cast<uint64_t>(seq);
  board->Received = when;
  board->Board = std::string(rest);
  *players = static_cast<size_t>(n);
  return true;
}

bool Before(const BoardStandings& a, const BoardStandings& b) {
  if (a.Month != b.Month) return a.Month < b.Month;
  return a.Address < b.Address;
}

}  // namespace

int MonthNumber(int year, int month) {
  return year * 12 + month - 1;
}

std::string MonthText(int month) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d", month / 12, month % 12 + 1);
  return text;
}

bool ParseMonth(std::string_view text, int* month) {
  int64_t year = 0, number = 0;
  if (text.size() != 7 || text[4] != '-' || (text[5] == '0' && text[6] == '0')) return false;
  std::string_view digits = text.substr(5);
  if (digits[0] == '0') digits.remove_prefix(1);
  if (!ParseNumber(text.substr(0, 4), 1000, 9999, &year) || !ParseNumber(digits, 1, 12, &number))
    return false;
  *month = MonthNumber(static_cast<int>(year), static_cast<int>(number));
  return true;
}

bool ParseNumber(std::string_view text, int64_t lowest, int64_t highest, int64_t* value) {
  if (text.empty() || text.size() > 20) return false;
  int64_t parsed = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (error != std::errc() || end != text.data() + text.size()) return false;
  if (std::to_string(parsed) != text) return false;  // canonical: no "+", "-0" or "007"
  if (parsed < lowest || parsed > highest) return false;
  *value = parsed;
  return true;
}

std::string PlayerLine(const LeaguePlayer& player) {
  return "player " + std::to_string(player.Games) + " " + std::to_string(player.Points) + " " +
         player.LastPlayed + " " + player.Name;
}

bool ParsePlayerLine(std::string_view line, LeaguePlayer* player) {
  std::string_view rest = line, word, games, points, date;
  if (!Word(&rest, &word) || word != "player" || !Word(&rest, &games) || !Word(&rest, &points) ||
      !Word(&rest, &date))
    return false;
  int64_t g = 0, p = 0;
  if (!ParseNumber(games, 0, std::numeric_limits<int16_t>::max(), &g) ||
      !ParseNumber(points, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
                   &p))
    return false;
  if (date.size() > kDateLength || !Printable(date, false)) return false;
  if (rest.empty() || rest.size() > kPlayerNameLength || !Printable(rest, true)) return false;
  player->Games = static_cast<int32_t>(g);
  player->Points = static_cast<int32_t>(p);
  player->LastPlayed = std::string(date);
  player->Name = std::string(rest);
  return true;
}

std::string EncodeStandings(const LeagueStandings& standings) {
  std::string out = std::string(kHeader) + "\n";
  for (const BoardStandings& board : standings.Boards) {
    out += "board " + AddressText(board.Address) + " " + MonthText(board.Month) + " " +
           std::to_string(board.Sequence) + " " + std::to_string(board.Received) + " " +
           std::to_string(board.Players.size()) + " " + board.Board + "\n";
    for (const LeaguePlayer& player : board.Players) out += PlayerLine(player) + "\n";
  }
  return out + "end\n";
}

bool DecodeStandings(std::string_view bytes, LeagueStandings* standings, std::string* error) {
  LeagueStandings read;
  size_t pos = 0;
  std::string_view line;
  int number = 1;
  auto fail = [&](const std::string& why) {
    *error = "line " + std::to_string(number) + ": " + why;
    return false;
  };
  if (bytes.size() > kLongestStandings) return fail("larger than 4 MiB");
  if (!NextLine(bytes, &pos, &line) || line != kHeader) return fail("not a standings file");
  for (;;) {
    ++number;
    if (!NextLine(bytes, &pos, &line)) return fail("ends without 'end'");
    if (line == "end") break;
    BoardStandings board;
    size_t players = 0;
    if (!BoardLine(line, &board, &players)) return fail("not a board line");
    if (read.Boards.size() >= 2 * (kMostMembers + 1)) return fail("too many boards");
    if (!read.Boards.empty() && !Before(read.Boards.back(), board))
      return fail("boards out of order");
    for (size_t n = 0; n < players; ++n) {
      ++number;
      if (!NextLine(bytes, &pos, &line) || !ParsePlayerLine(line, &board.Players.emplace_back()))
        return fail("not a player line");
    }
    read.Boards.push_back(std::move(board));
  }
  if (pos != bytes.size()) return fail("bytes after 'end'");
  *standings = std::move(read);
  return true;
}

MergeResult CompareStandings(const LeagueStandings& standings, const BoardStandings& incoming,
                             int current) {
  if (incoming.Month > current) return MergeResult::MonthAhead;
  if (incoming.Month < current - 1) return MergeResult::MonthOver;
  const BoardStandings* held = FindBoard(standings, incoming.Address, incoming.Month);
  if (held == nullptr || incoming.Sequence > held->Sequence) return MergeResult::Newer;
  return incoming.Sequence == held->Sequence ? MergeResult::Duplicate : MergeResult::Older;
}

MergeResult MergeStandings(LeagueStandings* standings, const BoardStandings& incoming,
                           int current) {
  MergeResult result = CompareStandings(*standings, incoming, current);
  if (result != MergeResult::Newer) return result;
  auto& boards = standings->Boards;
  auto at = std::lower_bound(boards.begin(), boards.end(), incoming, Before);
  if (at != boards.end() && !Before(incoming, *at))
    *at = incoming;
  else
    boards.insert(at, incoming);
  return result;
}

void DropOldMonths(LeagueStandings* standings, int current) {
  std::erase_if(standings->Boards, [current](const BoardStandings& board) {
    return board.Month < current - 1 || board.Month > current;
  });
}

const BoardStandings* FindBoard(const LeagueStandings& standings, const FtnAddress& address,
                                int month) {
  for (const BoardStandings& board : standings.Boards)
    if (board.Address == address && board.Month == month) return &board;
  return nullptr;
}
