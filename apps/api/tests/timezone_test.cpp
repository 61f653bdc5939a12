/*
 * Checks how local wall-clock times turn into UTC instants and local dates, and how strictly dates
 * and times are parsed. The at helper builds an instant from a date, an hour and minutes. The
 * expected UTC strings give the offset: noon on 2021-07-01 is 17:00Z (UTC−5), while noon on
 * 2026-07-01 is 18:00Z (UTC−6).
 */
#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/timezone.h"

namespace tesela::tz {
namespace {

// Only valid dates may be passed, because the parsed date is dereferenced unchecked. The time of
// day is given in minutes, so 23:59 becomes 1439.
int64_t at(const char* day, int h, int m = 0) { return instantOf(*parseDate(day), h * 60 + m); }

TEST(TimeZone, MexicoCityFollowsItsRealRules) {
  // Daylight time until October 2022, then UTC−6 all year.
  EXPECT_EQ(isoUtc(at("2021-07-01", 12)), "2021-07-01T17:00:00.000Z");
  EXPECT_EQ(isoUtc(at("2021-01-15", 12)), "2021-01-15T18:00:00.000Z");
  EXPECT_EQ(isoUtc(at("2026-07-01", 12)), "2026-07-01T18:00:00.000Z");
  // 23:59 on New Year's Eve at UTC−6 is 05:59 the next morning in UTC, so the UTC year moves on.
  EXPECT_EQ(isoUtc(at("2030-12-31", 23, 59)), "2031-01-01T05:59:00.000Z");
}

TEST(TimeZone, TheLocalDayChangesAtLocalMidnight) {
  // One unit before local midnight still belongs to the day before.
  EXPECT_EQ(localDate(at("2026-03-01", 0) - 1), "2026-02-28");
  EXPECT_EQ(localDate(at("2026-03-01", 0)), "2026-03-01");
  // 23:30 local in summer 2021 is 04:30Z on July 1, yet its local date stays June 30.
  EXPECT_EQ(localDate(at("2021-06-30", 23, 30)), "2021-06-30");
}

TEST(TimeZone, AcceptsOnlyRealCalendarDatesAndTimes) {
  // A date must be zero-padded YYYY-MM-DD and exist in the calendar. 2026 is not a leap year, so
  // February 29 is refused, while 2028 is accepted.
  for (const char* bad : {"2026-02-30", "2026-13-01", "2026-2-01", "2026-02-29", "20260201", "2026-02-01T", "abcd-ef-gh"})
    EXPECT_FALSE(parseDate(bad)) << bad;
  EXPECT_TRUE(parseDate("2028-02-29"));
  // Adding one day to the day count for 1999-12-31 crosses into the next year.
  EXPECT_EQ(civilFromDays(*parseDate("1999-12-31") + 1), "2000-01-01");
  EXPECT_EQ(addDays("2026-03-01", -1), "2026-02-28");
  EXPECT_EQ(parseTime("18:05"), 18 * 60 + 5);
  // A time must be HH:MM with hours 00 to 23 and minutes 00 to 59, so "9:00" and "24:00" are both
  // refused.
  for (const char* bad : {"24:00", "9:00", "12:60", "12-00"}) EXPECT_FALSE(parseTime(bad)) << bad;
}

}  // namespace
}  // namespace tesela::tz
