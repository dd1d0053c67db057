// status: the league, its boards with their newest packets, and the log's last entries.
#include <cstdio>
#include <set>

#include "door/bbs/helpers.h"
#include "game/player_file.h"
#include "league/league.h"

namespace {

constexpr size_t kLogLines = 10;

void PrintBoards(const LeagueSettings& settings, const LeagueStandings& standings) {
  std::printf("Boards (the newest packet of each month):\n");
  std::set<FtnAddress> seen;
  for (const BoardStandings& board : standings.Boards) {
    seen.insert(board.Address);
    std::printf("  %-14s %-40s %s  sequence %llu  received %s  %zu player(s)\n",
                AddressText(board.Address).c_str(), ShownName(board.Board).c_str(),
                MonthText(board.Month).c_str(), static_cast<unsigned long long>(board.Sequence),
                TimeText(board.Received).c_str(), board.Players.size());
  }
  if (standings.Boards.empty()) std::printf("  none yet\n");
  for (const auto& [address, name] : settings.Members)
    if (!seen.count(address) && address != settings.Address)
      std::printf("  %-14s %-40s has sent nothing this month or last\n",
                  AddressText(address).c_str(), ShownName(name).c_str());
}

void PrintLast(const char* title, const std::vector<std::string>& lines) {
  size_t first = lines.size() > kLogLines ? lines.size() - kLogLines : 0;
  std::printf("%s (%zu", title, lines.size());
  std::printf(first > 0 ? ", the last %zu):\n" : "):\n", lines.size() - first);
  for (size_t n = first; n < lines.size(); ++n) std::printf("  %s\n", ShownName(lines[n]).c_str());
}

// The rejected packets with their reasons, then the log's last lines.
void PrintLog() {
  std::string log = ReadGameFile(kLogName);
  std::vector<std::string> lines, rejected;
  size_t start = 0;
  for (size_t end; (end = log.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(log.substr(start, end - start));
    const std::string& line = lines.back();
    if (line.size() > 29 && line.compare(19, 10, " rejected ") == 0) rejected.push_back(line);
  }
  std::printf("Log %s: %zu entries, %zu rejected\n", GameFile(kLogName).c_str(), lines.size(),
              rejected.size());
  PrintLast("Rejected", rejected);
  PrintLast("Entries", lines);
}

}  // namespace

int ShowStatus(const LeagueSettings& settings) {
  LeagueStandings standings;
  std::string error;
  bool readable = LoadStandings(&standings, &error);
  std::printf("League %s (%s): this board %s, %s; %s\n", ShownName(settings.Name).c_str(),
              settings.Id.c_str(), AddressText(settings.Address).c_str(),
              ShownName(settings.Board).c_str(),
              settings.IsHub() ? "the hub" : ("hub " + AddressText(settings.Hub)).c_str());
  if (readable)
    PrintBoards(settings, standings);
  else
    std::printf("The league's table cannot be read: %s\n", error.c_str());
  PrintLog();
  if (!readable) {
    std::fprintf(stderr, "kabloom-league: status: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
