// The chart's columns: every probe lands in a column, outages and the longest connect time win.
#include <gtest/gtest.h>

#include <vector>

#include "ChartColumns.h"

namespace hostorix::test {
namespace {

// 'u' up with the digit's connect time in ms (u0..u9), 'd' not reachable, 'n' up without a time.
std::vector<ProbeRecord> Records(const std::vector<const char*>& probes) {
  std::vector<ProbeRecord> records;
  for (const char* p : probes) {
    ProbeRecord r;
    r.reachable = p[0] != 'd';
    r.connectMs = p[0] == 'u' ? p[1] - '0' : -1;
    records.push_back(r);
  }
  return records;
}

struct Case {
  const char* name;
  std::vector<const char*> probes;
  int width;
  std::vector<ChartColumn> columns;
  std::int64_t top;
};

TEST(ChartColumnsTest, FoldsTheRunIntoOneColumnPerPixel) {
  const ChartColumn none{-1, false};
  const ChartColumn down{-1, true};
  const std::vector<Case> cases = {
      {"no records", {}, 4, {}, 1},
      {"no width", {"u3"}, 0, {}, 1},
      {"one probe per column", {"u2", "d", "u7"}, 3, {{2, false}, down, {7, false}}, 7},
      // Four probes onto two pixels: the longest time of each pair; an outage marks its column
      // even beside a time.
      {"two probes per column", {"u2", "u5", "u9", "d"}, 2, {{5, false}, {9, true}}, 9},
      // Five probes onto two pixels: 0..1 and 2..4, none is left out.
      {"uneven", {"u1", "u2", "u3", "u4", "u8"}, 2, {{2, false}, {8, false}}, 8},
      // A run shorter than the chart repeats its probes rather than leaving gaps.
      {"fewer probes than pixels", {"u4", "d"}, 4, {{4, false}, {4, false}, down, down}, 4},
      {"up without a time", {"n", "n"}, 2, {none, none}, 1},
      {"times of zero keep the top at 1", {"u0"}, 1, {{0, false}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ChartColumns chart = FoldIntoColumns(Records(c.probes), c.width);
    EXPECT_EQ(chart.columns, c.columns);
    EXPECT_EQ(chart.top, c.top);
  }
}

}  // namespace
}  // namespace hostorix::test
