// The run's statistics over whole runs of probes, and the percentiles against a sorted copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <vector>

#include "RunStatistics.h"

namespace hostorix::test {
namespace {

// A probe at `at` seconds after 23:59:00 on 2026-12-31, so durations cross midnight and the year.
struct Probe {
  int at;
  bool up;
  // The default of -1 means no connect time, and the failures in the cases leave it there.
  std::int64_t ms = -1;
};

zk::DateTime At(int seconds) {
  const std::int64_t base = SecondsOf({2026, 12, 31, 23, 59, 0});
  const std::int64_t s = base + seconds;
  // Back from seconds to a date: only the two days around the base occur here.
  const std::int64_t day = s / 86400;
  const int rest = static_cast<int>(s % 86400);
  const bool nextDay = day != zk::DayNumber(2026, 12, 31);
  return nextDay ? zk::DateTime{2027, 1, 1, rest / 3600, rest / 60 % 60, rest % 60}
                 : zk::DateTime{2026, 12, 31, rest / 3600, rest / 60 % 60, rest % 60};
}

// Each case feeds in its probes and checks every statistic, then Clear. In "alternating", 4 of 7
// probes are up, which is 57.14 %. It has three outages, the longest from 50 to 65 at 15 s. Its
// median is the lower middle of 1 to 4, which is 2, and its 95th percentile is rank ceil(0.95 × 4)
// = 4, the value 4.
TEST(RunStatisticsTest, Runs) {
  struct Case {
    const char* name;
    std::vector<Probe> probes;
    int now;
    std::optional<double> availability;
    std::int64_t outages;
    std::optional<std::int64_t> longest;
    std::optional<bool> online;
    std::optional<int> since;
    std::optional<std::int64_t> median;
    std::optional<std::int64_t> p95;
  };
  // An outage still going lasts until now: "all offline" runs from 0 to 95. "outage at the end"
  // has outages from 5 to 10 and from 20 to 200, so the longest is 180. Since is the first probe
  // of the current streak.
  const Case cases[] = {
      {"empty run",
       {},
       100,
       std::nullopt,
       0,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       std::nullopt},
      {"all online",
       {{0, true, 5}, {10, true, 7}, {20, true, 6}},
       30,
       100.0,
       0,
       std::nullopt,
       true,
       0,
       6,
       7},
      {"all offline, still going",
       {{0, false}, {10, false}, {20, false}},
       95,
       0.0,
       1,
       95,
       false,
       0,
       std::nullopt,
       std::nullopt},
      {"alternating",
       {{0, true, 1},
        {10, false},
        {20, true, 2},
        {30, false},
        {40, true, 3},
        {50, false},
        {65, true, 4}},
       70,
       4 * 100.0 / 7,
       3,
       15,
       true,
       65,
       2,
       4},
      {"outage at the end still going and the longest",
       {{0, true, 9}, {5, false}, {10, true, 9}, {20, false}, {30, false}},
       200,
       40.0,
       2,
       180,
       false,
       20,
       9,
       9},
      {"a finished outage longer than the one going",
       {{0, false}, {1, false}, {300, true, 3}, {310, false}},
       320,
       25.0,
       2,
       300,
       false,
       310,
       3,
       3},
      {"online after outages: since the first probe of the streak",
       {{0, false}, {60, true, 1}, {120, true, 1}, {180, true, 1}},
       181,
       75.0,
       1,
       60,
       true,
       60,
       1,
       1},
      {"odd count: the middle one",
       {{0, true, 30}, {1, true, 10}, {2, true, 20}, {3, true, 50}, {4, true, 40}},
       5,
       100.0,
       0,
       std::nullopt,
       true,
       0,
       30,
       50},
      {"even count: the lower middle one",
       {{0, true, 40}, {1, true, 10}, {2, true, 30}, {3, true, 20}},
       4,
       100.0,
       0,
       std::nullopt,
       true,
       0,
       20,
       40},
      {"ties",
       {{0, true, 7}, {1, true, 7}, {2, true, 7}, {3, true, 1}, {4, true, 7}, {5, true, 100}},
       6,
       100.0,
       0,
       std::nullopt,
       true,
       0,
       7,
       100},
      {"a reachable probe without a time and a failure's time do not count",
       {{0, true, -1}, {1, false, 500}, {2, true, 0}, {3, true, 2}},
       4,
       75.0,
       1,
       1,
       true,
       2,
       0,
       2},
      {"times beyond the range count as its end",
       {{0, true, 1}, {1, true, 1'000'000}},
       2,
       100.0,
       0,
       std::nullopt,
       true,
       0,
       1,
       RunStatistics::kMaxConnectMs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunStatistics stats;
    for (const Probe& p : c.probes) stats.Add(At(p.at), p.up, p.ms);
    EXPECT_EQ(stats.Probes(), static_cast<std::int64_t>(c.probes.size()));
    ASSERT_EQ(stats.AvailabilityPercent().has_value(), c.availability.has_value());
    if (c.availability) {
      EXPECT_DOUBLE_EQ(*stats.AvailabilityPercent(), *c.availability);
    }
    EXPECT_EQ(stats.Outages(), c.outages);
    EXPECT_EQ(stats.LongestOutageSeconds(At(c.now)), c.longest);
    EXPECT_EQ(stats.Online(), c.online);
    EXPECT_EQ(stats.Since(), c.since ? std::optional(At(*c.since)) : std::nullopt);
    EXPECT_EQ(stats.MedianMs(), c.median);
    // In "ties" the sorted times are 1, 7, 7, 7, 7, 100: the lower middle is 7, and rank ceil(5.7)
    // = 6 gives 100.
    EXPECT_EQ(stats.PercentileMs(95), c.p95);
    // After Clear the statistics read as they do for the empty run.
    stats.Clear();
    EXPECT_EQ(stats.Probes(), 0);
    EXPECT_EQ(stats.Outages(), 0);
    EXPECT_EQ(stats.MedianMs(), std::nullopt);
    EXPECT_EQ(stats.Online(), std::nullopt);
  }
}

// Figures use a decimal comma and are cut to one place. The outage from 30 to 230 is 200 s, "3 min
// 20 s", and 230 s after 23:59:00 is 00:02:50. In the third case, 50 to 3·3600+50 is 10800 s, "3 h
// 0 min", and a start on the day before now is written with its date.
TEST(RunStatisticsTest, Texts) {
  struct Case {
    const char* name;
    std::vector<Probe> probes;
    int now;
    StatisticsTexts texts;
  };
  const Case cases[] = {
      {"nothing yet",
       {},
       0,
       {"Verf\u00FCgbarkeit: \u2013", "Ausf\u00E4lle: 0", "Zustand: \u2013",
        "Verbindungsaufbau: \u2013"}},
      {"one outage of 3 min 20 s, online again",
       {{0, true, 3}, {30, false}, {230, true, 12}, {240, true, 4}},
       250,
       {"Verf\u00FCgbarkeit: 75,0 %", "Ausf\u00E4lle: 1 (l\u00E4ngster 3 min 20 s)",
        "Zustand: online seit 00:02:50", "Verbindungsaufbau: Median 4 ms, 95 % 12 ms"}},
      {"rounded down: 2 of 3 is 66,6; offline since the day before",
       {{0, true, 3}, {10, true, 3}, {50, false}},
       3 * 3600 + 50,
       {"Verf\u00FCgbarkeit: 66,6 %", "Ausf\u00E4lle: 1 (l\u00E4ngster 3 h 0 min)",
        "Zustand: nicht erreichbar seit 31.12.2026 23:59:50",
        "Verbindungsaufbau: Median 3 ms, 95 % 3 ms"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunStatistics stats;
    for (const Probe& p : c.probes) stats.Add(At(p.at), p.up, p.ms);
    const StatisticsTexts texts = DescribeStatistics(stats, At(c.now));
    EXPECT_EQ(texts.availability, c.texts.availability);
    EXPECT_EQ(texts.outages, c.texts.outages);
    EXPECT_EQ(texts.state, c.texts.state);
    EXPECT_EQ(texts.connect, c.texts.connect);
  }
  // 1999 of 2000 probes answered (99,95): 99,9 %, never rounded up to 100,0.
  RunStatistics stats;
  // 1999 of 2000 is 99.95, shown as 99,9 because the figure is cut, not rounded.
  for (int i = 0; i < 1999; ++i) stats.Add(At(i), true, 1);
  stats.Add(At(1999), false, -1);
  EXPECT_EQ(DescribeStatistics(stats, At(2000)).availability, "Verf\u00FCgbarkeit: 99,9 %");
}

// Every percentile of many random times against the nearest rank of a sorted copy.
TEST(RunStatisticsTest, PercentilesMatchSortedTimes) {
  // A fixed seed, so a failure repeats on every run.
  std::mt19937 random(14);
  std::uniform_int_distribution<std::int64_t> ms(0, 3000);
  RunStatistics stats;
  std::vector<std::int64_t> times;
  for (int n = 1; n <= 2001; ++n) {
    // Every seventh time is 12, which gives ties.
    times.push_back(n % 7 == 0 ? 12 : ms(random));  // plenty of ties
    stats.Add(At(n), true, times.back());
    // Checks only n = 1, 2, 3, 4 and every 250th n from 1 to 2001, which keeps the number of sorts
    // small.
    if (n % 250 != 1 && n != 2 && n != 3 && n != 4) continue;
    std::vector<std::int64_t> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    for (int p = 1; p <= 100; ++p) {
      // Nearest rank ceil(p·n/100) in integers: n = 3 and p = 50 give (150 + 99) / 100 = 2, the
      // second smallest, and p = 100 gives n, the largest.
      const auto rank = static_cast<std::size_t>((p * n + 99) / 100);
      ASSERT_EQ(stats.PercentileMs(p), sorted[rank - 1]) << "n=" << n << " p=" << p;
    }
  }
}

}  // namespace
}  // namespace hostorix::test
