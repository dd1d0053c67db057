#include "game/game_lock.h"

#include <algorithm>
#include <functional>

#include "door/bbs/termination.h"
#include "door/console/input.h"
#include "door/console/writer.h"
#include "game/board.h"
#include "game/player_file.h"
#include "game/run_state.h"
#include "platform/clock.h"

namespace {

constexpr int kFirstBackOffMs = 1;
constexpr int kLongestBackOffMs = 50;
// Another node's turns on the files take milliseconds: a wait this long is a node that does
// not let go (stopped, or hung on a dead network mount), and the caller is told why nothing
// moves.
constexpr int64_t kNoticeAfterMs = 4000;
constexpr char kNotice[] = "Waiting for another node...";
// The longest the door waits for it while the caller is on; then the run ends as a failed
// lock does, so that a caller is not left at a still screen for the rest of their time.
constexpr int64_t kLongestWaitMs = 120000;
// At the end of a run the door's checks no longer run, so a lock that another node never gives
// back (a hung node, a host gone from a network filesystem) must not hold the exit for good.
constexpr int64_t kLongestWaitAtExitMs = 30000;

// The game's files that the door writes where they lie (the rest are replaced by a rename,
// which needs only the directory): one another user made that this user may not write is
// found before anything is changed. On a filesystem other hosts share, every file is
// written in place.
constexpr const char* kWrittenInPlace[] = {"KABLOOM.DAT", "KABLOOM.DTE", "KABLOOM.RST",
                                           "KABLOOM.SRT", "KABLOOM.$$$"};
constexpr const char* kWrittenInPlaceWhenShared[] = {
    "KABLOOM.HSC", "KABLOOM.HS$", "KABLBULL.ANS", "KABLBULL.ASC", "KABLBULL.AN$", "KABLBULL.AS$"};

[[noreturn]] void LockFailed(const std::string& why) {
  // A run that ends for a failed lock tries once more to save: the caller has been told.
  if (ExitPathRunning() && ExitCode == FileLockTimeout) TerminateBecause(FileLockTimeout, why);
  NewLine();
  WriteLine(0, 12, 0, "Sorry, Kabloom cannot keep scores right now.");
  WriteLine(0, 15, 0, "Please tell the sysop.");
  TerminateBecause(FileLockTimeout, why);
}

// The first file of the game that this user may not write, as CannotWrite names it; empty when
// there is none. Looked at once a run, under the lock.
std::string UnwritableGameFile() {
  if (RunState.GameFilesChecked) return "";
  RunState.GameFilesChecked = true;
  for (const char* name : kWrittenInPlace)
    if (std::string problem = CannotWrite(GameFile(name)); !problem.empty()) return problem;
  if (!SharedGameFiles()) return "";
  for (const char* name : kWrittenInPlaceWhenShared)
    if (std::string problem = CannotWrite(GameFile(name)); !problem.empty()) return problem;
  return "";
}

// Output while the door ends (the save at the end) meets a caller who may be gone, or a time
// that has run out: the checks that then end the door must not end the save.
void SayToCaller(const std::function<void()>& say) {
  try {
    say();
  } catch (const DoorEnd&) {
    if (!ExitPathRunning()) throw;
  }
}

// On the board, in its message row (the game's next message replaces it); elsewhere at the
// cursor, rubbed out again once the lock is taken.
void ShowNotice() {
  SayToCaller([] {
    if (RunState.BoardShown) {
      ShowMessage(14, std::string(" ") + kNotice);
    } else {
      WriteText(0, 15, 0, kNotice);
    }
  });
}

void RubOutNotice() {
  if (RunState.BoardShown) return;
  SayToCaller([] {
    for (size_t n = 0; n < sizeof kNotice - 1; ++n) EraseChar(' ');
  });
}

std::string HeldTooLong(int64_t limit_ms, const FileLock& lock, const std::string& holder) {
  std::string now = lock.Holder();
  if (now.empty()) now = holder;
  return "Another node held " + GameLockName() + " for " + std::to_string(limit_ms / 1000) +
         " seconds" + (now.empty() ? "" : " (" + now + ")");
}

}  // namespace

GameLock::GameLock() {
  int back_off = kFirstBackOffMs;
  const int64_t start = TheClock().NowMs();
  bool noticed = false;
  std::string holder;
  for (;; back_off = std::min(back_off * 2, kLongestBackOffMs)) {
    int rc = lock_.TryLock(GameLockName());
    if (rc == 0) {
      if (noticed) RubOutNotice();
      if (std::string problem = UnwritableGameFile(); !problem.empty()) LockFailed(problem);
      FinishInterruptedSort();
      return;
    }
    if (rc != kLockBusy) LockFailed(lock_.Failure());
    int64_t waited = TheClock().NowMs() - start;
    if (!noticed && waited >= kNoticeAfterMs) {
      noticed = true;
      holder = lock_.Holder();
      LogError("Waiting for " + GameLockName() + ", held by " +
               (holder.empty() ? "another node (the system names no process)" : holder));
      ShowNotice();
    }
    if (!ExitPathRunning()) {
      PeriodicCheck();
      if (waited >= kLongestWaitMs) LockFailed(HeldTooLong(kLongestWaitMs, lock_, holder));
    } else if (waited >= kLongestWaitAtExitMs) {
      LockFailed(HeldTooLong(kLongestWaitAtExitMs, lock_, holder));
    }
    Delay(back_off);
  }
}
