// The league program's file handling: locks, its log, the standings file, plain file helpers.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "door/bbs/helpers.h"
#include "game/bulletins.h"
#include "game/league_list.h"
#include "game/player_file.h"
#include "game/scores.h"
#include "league/league.h"
#include "platform/clock.h"

namespace {

constexpr char kLeagueAnsi[] = "KABLLEAG.ANS";
constexpr char kLeagueAscii[] = "KABLLEAG.ASC";
constexpr int64_t kLongestLog = 1 << 20;

}  // namespace

std::string SystemError(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

bool MakeDir(const std::string& dir, std::string* error) {
  if (mkdir(dir.c_str(), 0775) == 0 || errno == EEXIST) return true;
  *error = SystemError(dir);
  return false;
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool WriteWhole(const std::string& path, const std::string& bytes, std::string* error) {
  std::string temporary = path.substr(0, path.size() - 1) + "$";
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0664);
  if (fd < 0) {
    *error = SystemError(temporary);
    return false;
  }
  bool ok = WriteAll(fd, bytes) && fsync(fd) == 0;
  if (!ok) *error = SystemError(temporary);
  if (close(fd) != 0 && ok) {
    ok = false;
    *error = SystemError(temporary);
  }
  if (ok && rename(temporary.c_str(), path.c_str()) != 0) {
    ok = false;
    *error = SystemError(path);
  }
  if (!ok) unlink(temporary.c_str());
  return ok;
}

bool ReadSmall(const std::string& path, size_t longest, std::string* bytes) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return false;
  }
  bytes->assign(longest + 1, '\0');
  size_t got = 0;
  for (ssize_t n;
       got < bytes->size() && (n = read(fd, bytes->data() + got, bytes->size() - got)) > 0;)
    got += static_cast<size_t>(n);
  close(fd);
  bytes->resize(got);
  return got <= longest;
}

bool MoveInto(const std::string& from, const std::string& dir, const std::string& name,
              std::string* error) {
  if (!MakeDir(dir, error)) return false;
  std::string to = dir + "/" + name;
  if (rename(from.c_str(), to.c_str()) == 0) return true;
  if (errno != EXDEV) {
    *error = SystemError(from);
    return false;
  }
  // Another filesystem: copied (bounded: a file that is too large stays where it is).
  std::string bytes;
  if (!ReadSmall(from, 1 << 20, &bytes)) {
    *error = from + ": cannot be read or too large to move";
    return false;
  }
  if (!WriteWhole(to, bytes, error)) return false;
  if (unlink(from.c_str()) != 0) {
    *error = SystemError(from);
    return false;
  }
  return true;
}

std::string TimeText(int64_t unix_seconds) {
  time_t when = static_cast<time_t>(unix_seconds);
  struct tm local;
  localtime_r(&when, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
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
    usleep(static_cast<useconds_t>(back_off) * 1000);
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
  std::string line = TimeText(time(nullptr)) + " " + text + "\n";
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
  ReplaceBulletin(kLeagueAnsi, "KABLLEAG.AN$", AnsiText(pieces));
  ReplaceBulletin(kLeagueAscii, "KABLLEAG.AS$", AsciiText(pieces));
  return true;
}
