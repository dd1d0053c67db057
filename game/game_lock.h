#pragma once
// The nodes' lock on the game's shared files (KABLOOM.LCK), held while the object lives.
#include "platform/files.h"

// Taking it waits while another node holds it, and the door's checks go on meanwhile, so a
// hang-up, Ctrl-Break or the time limit still ends the door (at the end of the run, the save
// waits without them). A lock that fails in any other way is never gone around: the caller is
// told, and the door ends with FileLockTimeout, logged with the file and the system's reason.
class GameLock {
 public:
  GameLock();

 private:
  FileLock lock_;
};
