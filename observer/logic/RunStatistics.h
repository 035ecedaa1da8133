#pragma once
// The run's statistics at a glance, kept up to date one probe at a time: availability, outages
// (the longest among them), the current state and since when, and the connection set-up time's
// median and 95th percentile.
//
// Each probe costs O(1) for the counts and O(log M) for the connect times, which go into a
// Fenwick tree over whole milliseconds 0 .. kMaxConnectMs (M = kMaxConnectMs + 1); a time above
// that range counts as kMaxConnectMs. Reading a percentile costs O(log M), so a run of hundreds
// of thousands of probes is as cheap to follow as a short one.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runtime/DateTime.h"

namespace hostorix {

// Seconds since 1970-01-01 00:00:00 of a local date and time, for durations.
std::int64_t SecondsOf(const zk::DateTime& t);

class RunStatistics {
 public:
  static constexpr std::int64_t kMaxConnectMs = 65535;

  RunStatistics();

  // Adds one probe: when it started, whether the host answered, the connection's set-up time in
  // ms (-1: none; counted only for a reachable probe).
  void Add(const zk::DateTime& time, bool reachable, std::int64_t connectMs);
  // Forgets every probe.
  void Clear();

  std::int64_t Probes() const { return probes_; }
  std::int64_t ReachableProbes() const { return reachable_; }
  // Reachable probes / all probes in percent; none before the first probe.
  std::optional<double> AvailabilityPercent() const;
  // Maximal runs of consecutive unreachable probes, the one still going included.
  std::int64_t Outages() const { return outages_; }
  // The longest outage in seconds: from its first failed probe's start to the next reachable
  // probe's start, or to now for the one still going. None without any outage.
  std::optional<std::int64_t> LongestOutageSeconds(const zk::DateTime& now) const;
  // The last probe's outcome; none before the first probe.
  std::optional<bool> Online() const;
  // The start of the first probe of the current streak (the last probes with the same outcome).
  std::optional<zk::DateTime> Since() const;
  // The number of reachable probes with a connect time.
  std::int64_t ConnectTimes() const { return timed_; }
  // The p-th percentile (0 < p <= 100) of the connect times by nearest rank: of the n times
  // sorted ascending, the one at rank ceil(p / 100 * n) (1-based). So the median (p = 50) of
  // an even count is the lower of the two middle times, and p = 100 is the largest. None
  // without any connect time.
  std::optional<std::int64_t> PercentileMs(int p) const;
  std::optional<std::int64_t> MedianMs() const { return PercentileMs(50); }

 private:
  std::int64_t probes_ = 0;
  std::int64_t reachable_ = 0;
  std::int64_t outages_ = 0;
  std::int64_t longestClosed_ = -1;  // the longest finished outage, in s; -1 none
  bool haveLast_ = false;
  bool lastReachable_ = false;
  zk::DateTime streakStart_;
  std::int64_t timed_ = 0;
  std::vector<std::int64_t> tree_;  // Fenwick tree of counts, 1-based, index = ms + 1
  std::int64_t highBit_ = 1;        // the largest power of two <= tree size
};

// The statistics as the window shows them, one German line each:
//   "Verfügbarkeit: 99,3 %" (rounded down to a tenth, so 100,0 only when every probe answered),
//   "Ausfälle: 2 (längster 3 min 20 s)", "Zustand: online seit 08:55:10" (with the date when
//   the streak began on another day than now), "Verbindungsaufbau: Median 3 ms, 95 % 12 ms";
// "–" stands for what is not known yet.
struct StatisticsTexts {
  std::string availability;
  std::string outages;
  std::string state;
  std::string connect;
};
StatisticsTexts DescribeStatistics(const RunStatistics& stats, const zk::DateTime& now);

// A duration as "45 s", "3 min 20 s", "2 h 5 min" or "3 d 4 h".
std::string DurationText(std::int64_t seconds);

}  // namespace hostorix
