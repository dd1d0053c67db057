#pragma once
// Waiting without spinning. Both block in poll() on the line, the sysop's keyboard and the
// signal pipe; both drain the line's transmit buffer and flush the sysop's screen first.
// On a virtual clock they advance time instead of blocking.
#include <cstdint>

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
