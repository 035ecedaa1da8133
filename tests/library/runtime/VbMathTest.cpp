/*
 * Checks rounding to the nearest integer with ties to even, and reading a string's leading number,
 * both as a double and as a clamped 32-bit integer.
 */
#include <gtest/gtest.h>

#include "runtime/VbMath.h"

namespace zk {
namespace {

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
  // Only exact halves go to the even neighbour: 65535.5 rounds up to 65536, but 32768.5 rounds
  // down to 32768.
  const std::pair<double, std::int64_t> cases[] = {
      {0.5, 0}, {1.5, 2}, {2.5, 2}, {3.5, 4}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2},
      {2.4999, 2}, {2.5001, 3}, {-2.6, -3}, {0.0, 0}, {65535.5, 65536}, {32768.5, 32768}};
  for (auto [in, out] : cases) EXPECT_EQ(RoundHalfEven(in), out) << in;
}

TEST(LeadingNumber, ReadsTheLeadingNumericPart) {
  // Reading stops at the first character that cannot continue a number, so "1e" gives 1 and "0x10"
  // gives 0.
  const std::pair<const char*, double> cases[] = {
      {"", 0},      {"abc", 0},     {"12abc", 12}, {"  7", 7},    {"-3", -3},   {"+4", 4},
      {"2.5", 2.5}, {"1e3", 1000},  {"1e", 1},     {".5", 0.5},   {"-", 0},     {"3 4", 3},
      {"13", 13},   {"\t-1", -1},   {"0x10", 0},   {"1.5.2", 1.5}};
  for (auto [in, out] : cases) EXPECT_DOUBLE_EQ(LeadingNumber(in), out) << in;
}

TEST(LeadingInt32, RoundsAndClamps) {
  EXPECT_EQ(LeadingInt32("2.5"), 2);
  EXPECT_EQ(LeadingInt32("3.5"), 4);
  EXPECT_EQ(LeadingInt32("99999999999"), 2147483647);
  EXPECT_EQ(LeadingInt32("-99999999999"), -2147483647 - 1);
  EXPECT_EQ(LeadingInt32("1e400"), 0);  // not a finite number
}

}  // namespace
}  // namespace zk
