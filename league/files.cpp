// The league program's files: its locks, its log and the standings file.
#include "platform/files.h"

#include <algorithm>
#include <cstdio>

#include "door/bbs/helpers.h"
#include "game/bulletin_html.h"
#include "game/bulletins.h"
#include "game/league_list.h"
#include "game/player_file.h"
#include "game/scores.h"
#include "league/league.h"
#include "platform/clock.h"
#include "platform/plain_files.h"

namespace {

constexpr char kLeagueAnsi[] = "KABLLEAG.ANS";
constexpr char kLeagueAscii[] = "KABLLEAG.ASC";
constexpr int64_t kLongestLog = 1 << 20;

}  // namespace

std::string TimeText(int64_t unix_seconds) {
  return LocalTimeText(unix_seconds, "%Y-%m-%d %H:%M:%S");
}

bool TakeLock(const std::string& path, FileLock* lock, std::string* error) {
  int64_t deadline = MonotonicMs() + kLockWaitMs;
  for (int back_off = 1;; back_off = std::min(back_off * 2, 50)) {
    int rc = lock->TryLock(path);
    if (rc == 0) return true;
    if (rc != kLockBusy) {
      *error = lock->Failure();
      return false;
    }
    if (MonotonicMs() >= deadline) {
      *error = path + ": another process held the lock for " + std::to_string(kLockWaitMs / 1000) +
               " seconds";
      return false;
    }
    TheClock().SleepMs(back_off);
  }
}

// A log that packets from outside keep adding to is kept bounded: past its limit only its
// newer half stays. Every writer holds the league's lock.
void LogLeague(const std::string& text) {
  std::string path = GameFile(kLogName);
  int64_t size = 0;
  if (FindFirst(path, &size) && size > kLongestLog) {
    std::string log = ReadGameFile(kLogName);
    size_t keep = log.find('\n', log.size() - kLongestLog / 2);
    ReplaceGameFile(kLogName, "KABLLEAG.LO$",
                    keep == std::string::npos ? "" : log.substr(keep + 1));
  }
  std::string line = TimeText(UnixSeconds()) + " " + text + "\n";
  std::string why;
  if (AppendToFile(path, line, nullptr, &why) != 0)
    std::fprintf(stderr, "kabloom-league: %s: %s; not logged: %s", path.c_str(), why.c_str(),
                 line.c_str());
}

bool LoadStandings(LeagueStandings* standings, std::string* error) {
  FileLock lock;
  if (!TakeLock(GameLockName(), &lock, error)) return false;
  FinishInterruptedSort();
  if (ReadStandingsFile(standings, error)) return true;
  *error += " (move it aside to start the league's table again)";
  return false;
}

bool StoreStandings(const LeagueSettings& settings, const LeagueStandings& standings,
                    std::string* error) {
  FileLock lock;
  if (!TakeLock(GameLockName(), &lock, error)) return false;
  FinishInterruptedSort();
  ReplaceGameFile(kStandingsName, kStandingsTemporary, EncodeStandings(standings));
  // A player file still of an earlier month (no caller since the month began) has no
  // players of this month yet.
  int current = CurrentMonth();
  std::vector<PlayerRecord> own;
  if (PlayerFileMonth(current) == current) own = TopPlayers(kListedPlayers);
  LeagueTable table = BuildLeagueTable(settings, standings, own, current);
  std::vector<ScorePiece> pieces = LeagueListPieces(settings.Name, table);
  if (ReplaceBulletin(kLeagueAnsi, "KABLLEAG.AN$", AnsiText(pieces)) &&
      ReplaceBulletin(kLeagueAscii, "KABLLEAG.AS$", AsciiText(pieces)) &&
      ReplaceBulletin("KABLLEAG.HTM", "KABLLEAG.HT$", HtmlText(pieces)))
    return true;
  *error =
      "the league bulletins cannot be written (the cause is in " + GameFile("KABL01.LOG") + ")";
  return false;
}
