#include "platform/clock.h"

#include <gtest/gtest.h>

namespace {

struct Moment {
  int64_t advance_ms;
  DosDate date;
  DosTime time;
};

// 1993-02-28 was a Sunday; 1996 is a leap year.
TEST(VirtualClock, AdvancingCrossesMidnightMonthAndYear) {
  VirtualClock clock(1993, 2, 28, 23, 59, 58);
  const Moment moments[] = {
      {0, {1993, 2, 28, 0}, {23, 59, 58, 0}},
      {1250, {1993, 2, 28, 0}, {23, 59, 59, 25}},
      {760, {1993, 3, 1, 1}, {0, 0, 0, 1}},
      {(306LL * 86400 - 1) * 1000, {1993, 12, 31, 5}, {23, 59, 59, 1}},
      {1000, {1994, 1, 1, 6}, {0, 0, 0, 1}},
  };
  for (const Moment& m : moments) {
    clock.Advance(m.advance_ms);
    DosDate d = clock.Date();
    DosTime t = clock.Time();
    EXPECT_EQ(d.Year, m.date.Year);
    EXPECT_EQ(d.Month, m.date.Month);
    EXPECT_EQ(d.Day, m.date.Day);
    EXPECT_EQ(d.DayOfWeek, m.date.DayOfWeek);
    EXPECT_EQ(t.Hour, m.time.Hour);
    EXPECT_EQ(t.Minute, m.time.Minute);
    EXPECT_EQ(t.Second, m.time.Second);
    EXPECT_EQ(t.Hundredths, m.time.Hundredths);
  }
}

TEST(VirtualClock, LeapDayAndAdvanceToAndSet) {
  VirtualClock clock(1996, 2, 28, 12, 0, 0);
  clock.AdvanceTo(86400 * 1000);
  EXPECT_EQ(clock.Date().Day, 29);
  EXPECT_EQ(clock.NowMs(), 86400 * 1000);
  clock.AdvanceTo(5);  // never backwards
  EXPECT_EQ(clock.NowMs(), 86400 * 1000);
  clock.SleepMs(86400 * 1000);
  EXPECT_EQ(clock.Date().Month, 3);

  clock.Advance(1230);
  clock.Set(2000, 1, 1, 0, 0, 0);  // moves the wall clock only
  EXPECT_EQ(clock.NowMs(), 2 * 86400 * 1000 + 1230);
  EXPECT_EQ(clock.Date().Year, 2000);
  EXPECT_EQ(clock.Time().Second, 0);
  EXPECT_EQ(clock.Time().Hundredths, 0);
}

TEST(TheClock, VirtualClockInstalledAndRemoved) {
  VirtualClock clock(1993, 2, 28, 21, 5, 0);
  SetClock(&clock);
  EXPECT_TRUE(TheClock().IsVirtual());
  TheClock().SleepMs(60000);
  EXPECT_EQ(TheClock().Time().Minute, 6);
  SetClock(nullptr);
  EXPECT_FALSE(TheClock().IsVirtual());
  DosTime t = TheClock().Time();
  EXPECT_LT(t.Hundredths, 100);
  EXPECT_GE(TheClock().Date().Year, 2020);
}

}  // namespace
