#pragma once
// kabloom-league: this board's part in a league played over FTN mail. `send` queues this
// board's standings for the hub, `toss` takes the packets that arrived, `status` reports.
#include <string>

#include "game/league_settings.h"
#include "game/league_standings.h"
#include "platform/files.h"

// The commands; each returns the program's exit code and says a failure on standard error.
int SendStandings(const LeagueSettings& settings);
int TossPackets(const LeagueSettings& settings);
int ShowStatus(const LeagueSettings& settings);

// The month the player file's standings belong to, `current` being this month. Under the
// nodes' lock.
int PlayerFileMonth(int current);

// How long a command waits for a lock or a busy flag that another process holds.
constexpr int kLockWaitMs = 60000;

// An exclusive lock on the lock file `path`, waited for up to kLockWaitMs; false with `error`
// when it cannot be had. Released when `lock` goes.
bool TakeLock(const std::string& path, FileLock* lock, std::string* error);

// The league's files in the data directory.
constexpr char kLeagueLockName[] = "KABLLEAG.LCK";
constexpr char kSequenceName[] = "KABLLEAG.SEQ";
constexpr char kLogName[] = "KABLLEAG.LOG";
constexpr char kBadDirName[] = "league-bad";
constexpr char kHeldDirName[] = "league-held";

// Appends a line "YYYY-MM-DD HH:MM:SS <text>" to the league's log.
void LogLeague(const std::string& text);

// The standings file, read or written (whole, through a temporary file), under the nodes' lock;
// the league's bulletins written from it with this board's players as they stand now.
bool LoadStandings(LeagueStandings* standings, std::string* error);
bool StoreStandings(const LeagueSettings& settings, const LeagueStandings& standings,
                    std::string* error);

// File helpers that never follow a link and never leave half a file under its name.
std::string SystemError(const std::string& what);
bool MakeDir(const std::string& dir, std::string* error);
bool WriteAll(int fd, const std::string& bytes);
bool WriteWhole(const std::string& path, const std::string& bytes, std::string* error);
// What a regular file holds when it has at most `longest` bytes.
bool ReadSmall(const std::string& path, size_t longest, std::string* bytes);
// Moves a file into `dir` under the name `name`, copying across filesystems.
bool MoveInto(const std::string& from, const std::string& dir, const std::string& name,
              std::string* error);
// Local time as "YYYY-MM-DD HH:MM:SS".
std::string TimeText(int64_t unix_seconds);
