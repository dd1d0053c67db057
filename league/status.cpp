// status: the league, its boards with their newest packets, and the log's last entries.
#include <cstdio>
#include <set>

#include "door/bbs/helpers.h"
#include "game/player_file.h"
#include "league/league.h"

namespace {

constexpr size_t kLogLines = 20;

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

// The log's last lines, rejections and held packets among them.
void PrintLog() {
  std::string log = ReadGameFile(kLogName);
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = log.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(log.substr(start, end - start));
  size_t first = lines.size() > kLogLines ? lines.size() - kLogLines : 0;
  size_t rejected = 0;
  for (const std::string& line : lines)
    if (line.find(" rejected ") == 19) ++rejected;
  std::printf("Log %s: %zu entries, %zu rejected", GameFile(kLogName).c_str(), lines.size(),
              rejected);
  std::printf(lines.empty() ? "\n" : "; the last %zu:\n", lines.size() - first);
  for (size_t n = first; n < lines.size(); ++n) std::printf("  %s\n", ShownName(lines[n]).c_str());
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
