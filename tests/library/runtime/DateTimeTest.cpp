/*
 * Checks that FormatDateTime fills its patterns with zero-padded fields, and that DayNumber counts
 * days with 1 January 1970 as day 0.
 */
#include <gtest/gtest.h>

#include "runtime/DateTime.h"

namespace zk {
namespace {

TEST(FormatDateTime, ThePatternsOfTheLogAndTheFileName) {
  const DateTime dt{2026, 3, 4, 5, 6, 7};
  // The same letters mm give the month after dd and the minutes after hh.
  EXPECT_EQ(FormatDateTime(dt, "yyyy.mm.dd hh:mm:ss "), "2026.03.04 05:06:07 ");
  EXPECT_EQ(FormatDateTime(dt, "dd.mm.yyyy hh-mm-ss"), "04.03.2026 05-06-07");
  EXPECT_EQ(FormatDateTime(dt, "yyyy"), "2026");
  EXPECT_EQ(FormatDateTime(dt, "hh:nn"), "05:06");
  EXPECT_EQ(FormatDateTime({2026, 12, 31, 23, 59, 58}, "hh:mm:ss"), "23:59:58");
}

TEST(DayNumber, CountsCalendarDays) {
  EXPECT_EQ(DayNumber(1970, 1, 1), 0);
  // 2000 is a leap year and 2100 is not, so 29 February makes the gap 2 days in one and 1 day in
  // the other.
  EXPECT_EQ(DayNumber(2000, 3, 1) - DayNumber(2000, 2, 28), 2);  // leap year
  EXPECT_EQ(DayNumber(2100, 3, 1) - DayNumber(2100, 2, 28), 1);  // no leap year
  EXPECT_EQ(DayNumber(2027, 1, 1) - DayNumber(2026, 1, 1), 365);
  EXPECT_EQ(DayNumber(1969, 12, 31), -1);
}

}  // namespace
}  // namespace zk
