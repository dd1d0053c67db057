#pragma once
// Waiting without spinning. Both block in poll() on the line, the sysop's keyboard and the
// signal pipe; both drain the line's transmit buffer and flush the sysop's screen first.
// On a virtual clock they advance time instead of blocking.
#include <cstddef>
#include <cstdint>

struct pollfd;

// A party the waits serve besides the line and the keyboard (the sysop's consoles attached
// from elsewhere): its descriptors are polled in every key wait, Serve runs after each poll
// and says whether the wait should end (a key or a Ctrl-Break came from it), and Offer runs
// wherever the waits flush the screen.
class WaitParty {
 public:
  static constexpr size_t kMostFds = 16;
  virtual ~WaitParty() = default;
  virtual size_t PollFds(pollfd* fds, size_t room) = 0;  // how many it filled in
  virtual bool Serve(const pollfd* fds, size_t count) = 0;
  virtual void Offer() = 0;
};
void SetWaitParty(WaitParty* party);  // nullptr: none

// Returns when the line or the keyboard has input, a signal arrived, or the monotonic clock
// reaches deadline_ms.
void WaitForInput(int64_t deadline_ms);

// A pause of the door: drains the line and flushes the screen, then sleeps for ms.
void PauseMs(int64_t ms);

// Until the line's transmit buffer has room again (or deadline_ms of the clock), sending what
// it can; on a virtual clock one millisecond passes instead.
void WaitForRoom(int64_t deadline_ms);

// Sends everything the line's buffer holds, waiting at most timeout_ms (used at exit).
void FlushLine(int64_t timeout_ms);
