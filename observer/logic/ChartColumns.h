#pragma once
// The connect-time chart of a run, folded into one column per pixel when it is drawn: the
// window's chart (Qt on Linux, an owner-drawn control on Windows) keeps no data of its own.
#include <cstdint>
#include <vector>

#include "Form1.h"

namespace hostorix {

struct ChartColumn {
  std::int64_t ms = -1;  // the longest connect time of the column's probes; -1: none
  bool outage = false;   // one of its probes found the host not reachable
  bool operator==(const ChartColumn&) const = default;
};

struct ChartColumns {
  std::vector<ChartColumn> columns;
  std::int64_t top = 1;  // the longest connect time of all columns, at least 1 ms
};

// Folds the run's records into width columns: column x holds the probes
// [x * n / width, max(first + 1, (x + 1) * n / width)), so that every probe falls into a column
// and a run shorter than the chart is wide repeats its probes. No columns for no records or a
// width below 1.
ChartColumns FoldIntoColumns(const std::vector<ProbeRecord>& records, int width);

}  // namespace hostorix
