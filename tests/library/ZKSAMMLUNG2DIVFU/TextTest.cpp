/*
 * Checks small text and number helpers: choosing one of two strings by a numeric flag, cutting at
 * the first NUL, a range check with fallback, zero-padded upper-case hex, and an increment that
 * refuses to overflow.
 */
#include <gtest/gtest.h>

#include <limits>

#include "ZKSAMMLUNG/FileExists.h"
#include "ZKSAMMLUNG2DIVFU/Text.h"

namespace zk {
namespace {

TEST(ChooseString, AnyNonZeroFlagChoosesTheFirst) {
  // Any nonzero flag picks the first string, including negative values down to the smallest long
  // long.
  EXPECT_EQ(ChooseString("per Autostart ", -1, ""), "per Autostart ");
  EXPECT_EQ(ChooseString("yes", 1, "no"), "yes");
  EXPECT_EQ(ChooseString("yes", 2, "no"), "yes");
  EXPECT_EQ(ChooseString("yes", std::numeric_limits<long long>::min(), "no"), "yes");
  EXPECT_EQ(ChooseString("yes", 0, "no"), "no");
}

TEST(CutAtNul, CutsBeforeTheFirstNul) {
  const std::pair<std::string, std::string> cases[] = {
      {"no nul", "no nul"},
      {std::string("\0abc", 4), ""},
      {std::string("ab\0cd\0", 6), "ab"},
      {std::string("abc\0", 4), "abc"},
      {"", ""},
      {std::string("ä\0ö", 5), "ä"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(CutAtNul(in), out) << in;
}

TEST(ValueInRangeOr, BoundsAreInclusiveAndSigned) {
  struct Case {
    std::int32_t value, lower, upper, fallback, expected;
  };
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  // Both bounds are inclusive and compared as signed values. When lower is above upper ({5, 10,
  // 0}) no value fits, so the fallback 9 comes back.
  const Case cases[] = {
      {1, 0, 1, 0, 1},          {0, 0, 1, 0, 0},          {2, 0, 1, 0, 0},
      {-1, 0, 1, 0, 0},         {-1, -5, -1, 7, -1},      {-6, -5, -1, 7, 7},
      {kMax, 0, kMax, 3, kMax}, {kMin, kMin, 0, 3, kMin}, {5, 10, 0, 9, 9},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ValueInRangeOr(c.value, c.lower, c.upper, c.fallback), c.expected)
        << c.value << " in [" << c.lower << ", " << c.upper << "]";
  }
}

TEST(PaddedHex, UpperCaseZeroPaddedNeverCut) {
  struct Case {
    std::int32_t value;
    int width;
    const char* expected;
  };
  // Negative values print as their 32-bit two's complement (-1 gives "FFFFFFFF"). The width is
  // only a minimum and never cuts digits; a width of 0 or below still yields one digit.
  const Case cases[] = {
      {255, 4, "00FF"},
      {-1, 4, "FFFFFFFF"},
      {0x12345, 4, "12345"},
      {0, 4, "0000"},
      {0, 0, "0"},
      {0, 1, "0"},
      {0xABCD, 4, "ABCD"},
      {0xF, 1, "F"},
      {10, 2, "0A"},
      {0x7FFFFFFF, 4, "7FFFFFFF"},
      {std::numeric_limits<std::int32_t>::min(), 4, "80000000"},
      {-2, 10, "00FFFFFFFE"},
      {65535, 4, "FFFF"},
      {1, -3, "1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PaddedHex(c.value, c.width), c.expected) << c.value << " width " << c.width;
  }
}

TEST(Increment, AddsOne) {
  const std::pair<std::int32_t, std::int32_t> cases[] = {
      {0, 1}, {-1, 0}, {41, 42}, {2147483646, 2147483647}, {-2147483647 - 1, -2147483647}};
  for (auto [before, after] : cases) {
    std::int32_t counter = before;
    Increment(counter);
    EXPECT_EQ(counter, after) << before;
  }
}

// At the int32 maximum the call throws overflow_error and leaves the counter as it was.
TEST(Increment, RefusesToPassTheLimitAndKeepsTheCounter) {
  std::int32_t counter = 2147483647;
  EXPECT_THROW(Increment(counter), std::overflow_error);
  EXPECT_EQ(counter, 2147483647);
}

}  // namespace
}  // namespace zk
