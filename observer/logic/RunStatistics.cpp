/*
 * Keeps running counts of probes, outages and streaks, and a Fenwick tree of connect times that
 * Add updates one probe at a time. DescribeStatistics turns these into the window's German lines.
 * Add expects probes in time order, because outage lengths are the gap between a streak's first
 * probe and the probe that ends it. PercentileMs walks the same tree that Add increments, and both
 * rely on the index = ms + 1 layout the constructor sets up.
 */
#include "RunStatistics.h"

#include <algorithm>

namespace hostorix {

std::int64_t SecondsOf(const zk::DateTime& t) {
  return zk::DayNumber(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

RunStatistics::RunStatistics() : tree_(static_cast<std::size_t>(kMaxConnectMs + 2), 0) {
  // With 65537 slots and index 0 unused, size is 65536, and highBit_ climbs to 65536 itself.
  const auto size = static_cast<std::int64_t>(tree_.size()) - 1;
  while (highBit_ * 2 <= size) highBit_ *= 2;
}

void RunStatistics::Clear() { *this = RunStatistics(); }

void RunStatistics::Add(const zk::DateTime& time, bool reachable, std::int64_t connectMs) {
  ++probes_;
  if (reachable) ++reachable_;
  if (!haveLast_ || lastReachable_ != reachable) {
    // The very first probe only opens a streak; a later reachable probe that breaks an unreachable
    // streak closes an outage measured from that streak's first failed probe.
    if (haveLast_ && reachable) {
      // An outage ends with this probe.
      longestClosed_ = std::max(longestClosed_, SecondsOf(time) - SecondsOf(streakStart_));
    }
    if (!reachable) ++outages_;
    streakStart_ = time;
  }
  haveLast_ = true;
  lastReachable_ = reachable;
  if (reachable && connectMs >= 0) {
    ++timed_;
    const auto size = static_cast<std::int64_t>(tree_.size()) - 1;
    // Example: 5 ms touches indices 6, 8, 16, 32 and so on up to 65536; every time above 65535
    // lands on index 65536.
    for (std::int64_t i = std::min(connectMs, kMaxConnectMs) + 1; i <= size; i += i & -i) {
      ++tree_[static_cast<std::size_t>(i)];
    }
  }
}

std::optional<double> RunStatistics::AvailabilityPercent() const {
  if (probes_ == 0) return std::nullopt;
  return 100.0 * static_cast<double>(reachable_) / static_cast<double>(probes_);
}

std::optional<std::int64_t> RunStatistics::LongestOutageSeconds(const zk::DateTime& now) const {
  std::int64_t longest = longestClosed_;
  if (haveLast_ && !lastReachable_) {
    longest =
        std::max(longest, std::max<std::int64_t>(0, SecondsOf(now) - SecondsOf(streakStart_)));
  }
  if (longest < 0) return std::nullopt;
  return longest;
}

std::optional<bool> RunStatistics::Online() const {
  if (!haveLast_) return std::nullopt;
  return lastReachable_;
}

std::optional<zk::DateTime> RunStatistics::Since() const {
  if (!haveLast_) return std::nullopt;
  return streakStart_;
}

std::optional<std::int64_t> RunStatistics::PercentileMs(int p) const {
  if (timed_ == 0 || p <= 0 || p > 100) return std::nullopt;
  // ceil(p * n / 100) in integers.
  const std::int64_t rank = (static_cast<std::int64_t>(p) * timed_ + 99) / 100;
  // The smallest index whose prefix count reaches rank: walk down the tree.
  const auto size = static_cast<std::int64_t>(tree_.size()) - 1;
  // The descent keeps the largest pos whose prefix count is still below rank. Example: for times
  // 3, 3 and 7 ms with p = 50, rank is (150 + 99) / 100 = 2. The prefix up to index 3 is 0 and
  // index 4 reaches 2, so pos stops at 3 and the result is 3 ms.
  std::int64_t pos = 0;
  std::int64_t remaining = rank;
  for (std::int64_t step = highBit_; step > 0; step /= 2) {
    const std::int64_t next = pos + step;
    if (next <= size && tree_[static_cast<std::size_t>(next)] < remaining) {
      pos = next;
      remaining -= tree_[static_cast<std::size_t>(next)];
    }
  }
  // pos + 1 is the 1-based index of the value, which is ms + 1.
  return pos;
}

std::string DurationText(std::int64_t seconds) {
  const auto n = [](std::int64_t v) { return std::to_string(v); };
  if (seconds < 60) return n(seconds) + " s";
  if (seconds < 3600) return n(seconds / 60) + " min " + n(seconds % 60) + " s";
  // Larger units drop the smallest part: 7500 s gives 2 h 5 min.
  if (seconds < 86400) return n(seconds / 3600) + " h " + n(seconds / 60 % 60) + " min";
  return n(seconds / 86400) + " d " + n(seconds / 3600 % 24) + " h";
}

StatisticsTexts DescribeStatistics(const RunStatistics& stats, const zk::DateTime& now) {
  static const std::string kUnknown = "\u2013";
  StatisticsTexts texts;
  if (stats.Probes() == 0) {
    texts.availability = "Verf\u00FCgbarkeit: " + kUnknown;
  } else {
    // Integer division truncates: 149 reachable probes of 150 give 993 tenths, shown as 99,3 with
    // a decimal comma.
    const std::int64_t tenths = stats.ReachableProbes() * 1000 / stats.Probes();
    texts.availability = "Verf\u00FCgbarkeit: " + std::to_string(tenths / 10) + "," +
                         std::to_string(tenths % 10) + " %";
  }
  texts.outages = "Ausf\u00E4lle: " + std::to_string(stats.Outages());
  if (const auto longest = stats.LongestOutageSeconds(now)) {
    texts.outages += " (l\u00E4ngster " + DurationText(*longest) + ")";
  }
  const auto online = stats.Online();
  const auto since = stats.Since();
  if (!online || !since) {
    texts.state = "Zustand: " + kUnknown;
  } else {
    const bool sameDay =
        since->year == now.year && since->month == now.month && since->day == now.day;
    texts.state = std::string("Zustand: ") + (*online ? "online" : "nicht erreichbar") + " seit " +
                  zk::FormatDateTime(*since, sameDay ? "hh:mm:ss" : "dd.mm.yyyy hh:mm:ss");
  }
  const auto median = stats.MedianMs();
  const auto p95 = stats.PercentileMs(95);
  // Both values come from the same tree, so either both exist or, with no timed probe, neither
  // does.
  texts.connect = median && p95 ? "Verbindungsaufbau: Median " + std::to_string(*median) +
                                      " ms, 95 % " + std::to_string(*p95) + " ms"
                                : "Verbindungsaufbau: " + kUnknown;
  return texts;
}

}  // namespace hostorix
