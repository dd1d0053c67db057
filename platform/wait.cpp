#include "platform/wait.h"

#include <poll.h>

#include <cerrno>
#include <climits>

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/line.h"
#include "platform/process.h"
#include "platform/screen.h"

namespace {

WaitParty* party = nullptr;

bool InputWaiting() {
  return (HaveLine() && TheLine().CharWaiting()) || TheKeyboard().KeyPressed();
}

int PollTimeout(int64_t remaining_ms) {
  return remaining_ms > INT_MAX ? INT_MAX : static_cast<int>(remaining_ms);
}

// Bytes still queued for a line that can take them: worth waiting on POLLOUT.
bool CanDrain() {
  return HaveLine() && TheLine().TransmitPending() && TheLine().WriteFd() >= 0;
}

// Sends what the line can take until its buffer is empty or the real clock reaches deadline_ms.
// Drains while `more` says so, blocking in poll until the line can take bytes.
template <typename More>
void DrainWhile(int64_t deadline_ms, More more) {
  while (CanDrain() && more()) {
    int64_t now = MonotonicMs();
    if (now >= deadline_ms) return;
    pollfd fd{TheLine().WriteFd(), POLLOUT, 0};
    if (poll(&fd, 1, PollTimeout(deadline_ms - now)) > 0) TheLine().Drain();
  }
}

void DrainUntil(int64_t deadline_ms) {
  DrainWhile(deadline_ms, [] { return true; });
}

void DrainAndFlush() {
  if (HaveLine()) TheLine().Drain();
  ScreenFlush();
  if (party) party->Offer();
}

}  // namespace

void SetWaitParty(WaitParty* next) {
  party = next;
}

void WaitForInput(int64_t deadline_ms) {
  // A line that drops or a hang-up during the wait ends it; one already gone must not spin it.
  // Taken before the drain: a caller who hangs up on the bytes it sends drops the line during
  // this wait.
  const bool had_carrier = HaveLine() && TheLine().Carrier();
  const bool had_hangup = HangupPending();
  DrainAndFlush();
  if (InputWaiting()) return;
  Clock& clock = TheClock();
  if (clock.IsVirtual()) {
    if (clock.NowMs() < deadline_ms) clock.SleepMs(deadline_ms - clock.NowMs());
    return;
  }
  for (;;) {
    if ((!had_hangup && HangupPending()) || (had_carrier && !TheLine().Carrier())) return;
    // What the carrier check took from the line is input the poll cannot see.
    if (HaveLine() && TheLine().InputBuffered()) return;
    int64_t now = clock.NowMs();
    if (now >= deadline_ms) return;
    pollfd fds[4 + WaitParty::kMostFds];
    nfds_t n = 0;
    int line_in = HaveLine() ? TheLine().PollFd() : -1;
    int keys = TheKeyboard().PollFd();
    int signals = SignalPipeFd();
    int line_out = HaveLine() ? TheLine().WriteFd() : -1;
    if (line_in >= 0) fds[n++] = {line_in, POLLIN, 0};
    // A separate output side is watched even with nothing to send: its reader going away
    // (POLLERR, POLLHUP) is a hang-up too.
    if (CanDrain() || (line_out >= 0 && line_out != line_in))
      fds[n++] = {line_out, static_cast<short>(CanDrain() ? POLLOUT : 0), 0};
    if (keys >= 0) fds[n++] = {keys, POLLIN, 0};
    nfds_t party_first = n;
    if (party) n += party->PollFds(fds + n, WaitParty::kMostFds);
    nfds_t party_count = n - party_first;
    if (signals >= 0) fds[n++] = {signals, POLLIN, 0};
    int ready = poll(fds, n, PollTimeout(deadline_ms - now));
    if (ready < 0 && errno != EINTR) return;
    if (ready == 0) return;
    if (signals >= 0 && ready > 0 && (fds[n - 1].revents & POLLIN)) {
      ClearSignalPipe();
      return;
    }
    if (party && ready > 0 && party->Serve(fds + party_first, party_count)) return;
    // Something on the line (bytes, an end, a hang-up) is the caller's to look at; without it
    // nothing arrived there, and the line is not asked again.
    if (line_in >= 0 && fds[0].revents) return;
    if (HaveLine()) TheLine().Drain();
    if (TheKeyboard().KeyPressed()) return;
  }
}

void PauseMs(int64_t ms) {
  DrainAndFlush();
  Clock& clock = TheClock();
  if (clock.IsVirtual()) {
    clock.SleepMs(ms);
    return;
  }
  // The line's buffer keeps moving and the consoles are served while the door pauses; a
  // signal does not cut the pause short.
  int64_t deadline = clock.NowMs() + ms;
  bool line_open = true;
  for (int64_t now = clock.NowMs(); now < deadline; now = clock.NowMs()) {
    pollfd fds[1 + WaitParty::kMostFds];
    nfds_t n = 0;
    bool draining = line_open && CanDrain();
    if (draining) fds[n++] = {TheLine().WriteFd(), POLLOUT, 0};
    nfds_t party_count = party ? party->PollFds(fds + n, WaitParty::kMostFds) : 0;
    if (n + party_count == 0) {
      clock.SleepMs(deadline - now);
      return;
    }
    int ready = poll(fds, n + party_count, PollTimeout(deadline - now));
    if (ready <= 0) continue;
    if (draining && fds[0].revents != 0) {
      TheLine().Drain();
      // A reader gone for good: the rest of the pause is not spent on it.
      line_open = (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) == 0;
    }
    if (party) party->Serve(fds + n, party_count);
  }
}

void WaitForRoom(int64_t deadline_ms) {
  if (!HaveLine()) return;
  TheLine().Drain();
  if (TheLine().OutputReady()) return;
  if (TheClock().IsVirtual()) {
    TheClock().SleepMs(1);
    return;
  }
  DrainWhile(deadline_ms, [] { return !TheLine().OutputReady(); });
}

void FlushLine(int64_t timeout_ms) {
  if (!HaveLine()) return;
  TheLine().Drain();
  if (TheClock().IsVirtual()) return;
  DrainUntil(MonotonicMs() + timeout_ms);
}
