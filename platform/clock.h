#pragma once
// The clock: DOS date and time of day from the local time, monotonic milliseconds for
// deadlines, and pauses. Tests install a VirtualClock on which pauses and waits advance time.
#include <cstdint>

struct DosDate {
  int Year;       // four digits
  int Month;      // 1..12
  int Day;        // 1..31
  int DayOfWeek;  // 0 = Sunday
};

struct DosTime {
  int Hour;        // 0..23
  int Minute;      // 0..59
  int Second;      // 0..59
  int Hundredths;  // 0..99
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual DosDate Date() = 0;
  virtual DosTime Time() = 0;
  virtual int64_t NowMs() = 0;           // monotonic
  virtual void SleepMs(int64_t ms) = 0;  // plain sleep, no draining
  virtual bool IsVirtual() const { return false; }
};

// The clock in use: the real one unless a test installed another (nullptr restores it).
Clock& TheClock();
void SetClock(Clock* clock);

// The system's monotonic milliseconds, whatever clock is installed (for driver time-outs).
int64_t MonotonicMs();

// Local wall-clock time that only moves when told to.
class VirtualClock : public Clock {
 public:
  // Starts at the given local date and time of day.
  VirtualClock(int year, int month, int day, int hour, int minute, int second);
  DosDate Date() override;
  DosTime Time() override;
  int64_t NowMs() override { return now_ms_; }
  void SleepMs(int64_t ms) override { Advance(ms); }
  bool IsVirtual() const override { return true; }
  void Advance(int64_t ms);
  void AdvanceTo(int64_t ms);
  void Set(int year, int month, int day, int hour, int minute, int second);

 private:
  int64_t epoch_ms_ = 0;  // wall-clock milliseconds (local, as if UTC) at now_ms_ == 0
  int64_t now_ms_ = 0;
};
