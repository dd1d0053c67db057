#include "game/game_lock.h"

#include <algorithm>

#include "door/bbs/termination.h"
#include "door/console/input.h"
#include "door/console/writer.h"
#include "game/player_file.h"

namespace {

constexpr int kFirstBackOffMs = 1;
constexpr int kLongestBackOffMs = 50;
// At the end of a run the door's checks no longer run, so a lock that another node never gives
// back (a hung node, a host gone from a network filesystem) must not hold the exit for good.
constexpr int kLongestWaitAtExitMs = 30000;

[[noreturn]] void LockFailed(const std::string& why) {
  // A run that ends for a failed lock tries once more to save: the caller has been told.
  if (ExitPathRunning() && ExitCode == FileLockTimeout) TerminateBecause(FileLockTimeout, why);
  NewLine();
  WriteLine(0, 12, 0, "Sorry, Kabloom cannot keep scores right now.");
  WriteLine(0, 15, 0, "Please tell the sysop.");
  TerminateBecause(FileLockTimeout, why);
}

}  // namespace

GameLock::GameLock() {
  int back_off = kFirstBackOffMs;
  for (int waited = 0;; waited += back_off, back_off = std::min(back_off * 2, kLongestBackOffMs)) {
    int rc = lock_.TryLock(GameLockName());
    if (rc == 0) {
      FinishInterruptedSort();
      return;
    }
    if (rc != kLockBusy) LockFailed(lock_.Failure());
    if (!ExitPathRunning()) {
      PeriodicCheck();
    } else if (waited >= kLongestWaitAtExitMs) {
      LockFailed("Another node held " + GameLockName() + " for " +
                 std::to_string(kLongestWaitAtExitMs / 1000) + " seconds");
    }
    Delay(back_off);
  }
}
