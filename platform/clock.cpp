#include "platform/clock.h"

#include <cerrno>
#include <ctime>

namespace {

int64_t ClockMs(clockid_t id) {
  timespec ts{};
  clock_gettime(id, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

class RealClock : public Clock {
 public:
  DosDate Date() override {
    tm t = Local(nullptr);
    return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_wday};
  }
  DosTime Time() override {
    long nsec = 0;
    tm t = Local(&nsec);
    return {t.tm_hour, t.tm_min, t.tm_sec, static_cast<int>(nsec / 10000000)};
  }
  int64_t NowMs() override { return MonotonicMs(); }
  void SleepMs(int64_t ms) override {
    if (ms <= 0) return;
    int64_t end = NowMs() + ms;
    timespec until{static_cast<time_t>(end / 1000), static_cast<long>(end % 1000) * 1000000};
    // A signal must not cut the pause short: sleep on to the absolute end.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
  }

 private:
  // The broken-down local time changes once a second; the door asks for it on every output,
  // so it is converted again only when the second does.
  tm Local(long* nsec) {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME_COARSE, &ts);  // a few ms of resolution is plenty here
    if (nsec) *nsec = ts.tv_nsec;
    if (ts.tv_sec != cached_second_) {
      localtime_r(&ts.tv_sec, &cached_);
      cached_second_ = ts.tv_sec;
    }
    return cached_;
  }

  time_t cached_second_ = -1;
  tm cached_{};
};

RealClock real_clock;
Clock* current_clock = &real_clock;

// Local date and time are kept as if they were UTC, so no time zone or DST rule moves them.
int64_t WallMs(int year, int month, int day, int hour, int minute, int second) {
  tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return static_cast<int64_t>(timegm(&t)) * 1000;
}

tm WallFields(int64_t wall_ms) {
  time_t s = static_cast<time_t>(wall_ms >= 0 ? wall_ms / 1000 : (wall_ms - 999) / 1000);
  tm t{};
  gmtime_r(&s, &t);
  return t;
}

}  // namespace

Clock& TheClock() {
  return *current_clock;
}
void SetClock(Clock* clock) {
  current_clock = clock ? clock : &real_clock;
}
int64_t MonotonicMs() {
  return ClockMs(CLOCK_MONOTONIC);
}

VirtualClock::VirtualClock(int year, int month, int day, int hour, int minute, int second) {
  Set(year, month, day, hour, minute, second);
}

DosDate VirtualClock::Date() {
  tm t = WallFields(epoch_ms_ + now_ms_);
  return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_wday};
}

DosTime VirtualClock::Time() {
  int64_t wall = epoch_ms_ + now_ms_;
  tm t = WallFields(wall);
  int64_t ms = ((wall % 1000) + 1000) % 1000;
  return {t.tm_hour, t.tm_min, t.tm_sec, static_cast<int>(ms / 10)};
}

void VirtualClock::Advance(int64_t ms) {
  if (ms > 0) now_ms_ += ms;
}

void VirtualClock::AdvanceTo(int64_t ms) {
  if (ms > now_ms_) now_ms_ = ms;
}

void VirtualClock::Set(int year, int month, int day, int hour, int minute, int second) {
  epoch_ms_ = WallMs(year, month, day, hour, minute, second) - now_ms_;
}
