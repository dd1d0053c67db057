// send: this board's standings of the month as a packet for the hub (on the hub, for every
// member), and into this board's own table.
#include <cstdio>
#include <ctime>

#include "door/bbs/helpers.h"
#include "game/league_list.h"
#include "game/player_file.h"
#include "game/scores.h"
#include "league/league.h"
#include "league/outbound.h"
#include "league/packet.h"

namespace {

constexpr int kNoMonth = 0;

// The month number KABLOOM.DTE holds, or kNoMonth.
int StampedMonth() {
  std::string bytes = ReadGameFile("KABLOOM.DTE");
  if (bytes.size() < 2) return kNoMonth;
  int month = static_cast<uint8_t>(bytes[0]) | static_cast<uint8_t>(bytes[1]) << 8;
  return month >= 1 && month <= 12 ? month : kNoMonth;
}

LeaguePlayer PlayerOf(const PlayerRecord& record) {
  LeaguePlayer player;
  player.Name = ShownName(record.Name);
  player.Games = record.GamesPlayed < 0 ? 0 : record.GamesPlayed;
  player.Points = record.Score;
  std::string date = ShownName(record.LastPlayed);
  for (char& c : date)
    if (c == ' ') c = '_';
  player.LastPlayed = date.empty() ? "-" : date;
  return player;
}

// This board's standings as the player file has them, with the month they belong to.
bool ReadOwnStandings(const LeagueSettings& settings, BoardStandings* own, std::string* error) {
  FileLock lock;
  if (!TakeLock(GameLockName(), &lock, error)) return false;
  FinishInterruptedSort();
  int current = CurrentMonth();
  own->Address = settings.Address;
  own->Board = settings.Board;
  own->Month = PlayerFileMonth(current);
  // A player file from a month before last is over: this month nobody has played yet.
  if (own->Month < current - 1) {
    own->Month = current;
    return true;
  }
  for (const PlayerRecord& record : TopPlayers(kMostBoardPlayers))
    if (!record.Name.empty()) own->Players.push_back(PlayerOf(record));
  return true;
}

// The next sequence number: above every one sent before, and never below the time in seconds,
// so that a board whose data directory was lost starts above its old numbers all the same.
bool NextSequence(uint64_t* sequence, std::string* error) {
  std::string stored = ReadGameFile(kSequenceName);
  int64_t last = 0;
  if (!stored.empty()) {
    if (stored.back() == '\n') stored.pop_back();
    if (!ParseNumber(stored, 0, INT64_MAX - 1, &last)) {
      *error = GameFile(kSequenceName) + ": not a sequence number";
      return false;
    }
  }
  *sequence = static_cast<uint64_t>(std::max<int64_t>(last + 1, time(nullptr)));
  ReplaceGameFile(kSequenceName, "KABLLEAG.SE$", std::to_string(*sequence) + "\n");
  return true;
}

int Fail(const std::string& error) {
  std::fprintf(stderr, "kabloom-league: send: %s\n", error.c_str());
  return 1;
}

}  // namespace

// The door resets the player file at the first start of a month, so until a caller comes it
// still holds the month it was stamped with (the latest one of that number).
int PlayerFileMonth(int current) {
  int stamped = StampedMonth();
  if (stamped == kNoMonth) return current;
  return current - (current % 12 + 1 - stamped + 12) % 12;
}

int SendStandings(const LeagueSettings& settings) {
  if (settings.Outbound.empty()) return Fail("[league] needs outbound");
  FileLock league;
  std::string error;
  if (!TakeLock(GameFile(kLeagueLockName), &league, &error)) return Fail(error);
  LeaguePacket packet;
  packet.League = settings.Id;
  if (!ReadOwnStandings(settings, &packet.Standings, &error) ||
      !NextSequence(&packet.Standings.Sequence, &error))
    return Fail(error);
  std::string bytes = EncodePacket(packet);
  std::vector<FtnAddress> to;
  if (settings.IsHub()) {
    for (const auto& [address, name] : settings.Members)
      if (address != settings.Address) to.push_back(address);
  } else {
    to.push_back(settings.Hub);
  }
  std::string key = AddressText(settings.Address) + " " + std::to_string(packet.Standings.Sequence);
  for (const FtnAddress& address : to) {
    if (!QueueFile(settings.Outbound, settings.Address.Zone, address,
                   key + " " + AddressText(address), bytes, kLockWaitMs, &error))
      return Fail(error);
  }
  LeagueStandings standings;
  if (!LoadStandings(&standings, &error)) return Fail(error);
  BoardStandings own = packet.Standings;
  own.Received = time(nullptr);
  DropOldMonths(&standings, CurrentMonth());
  MergeStandings(&standings, own, CurrentMonth());
  if (!StoreStandings(settings, standings, &error)) return Fail(error);
  std::printf("Sent %zu players of %s as sequence %llu to %zu board(s)\n", own.Players.size(),
              MonthText(own.Month).c_str(), static_cast<unsigned long long>(own.Sequence),
              to.size());
  return 0;
}
