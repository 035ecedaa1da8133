/*
 * Folds a run's probe records into one column per chart pixel, each keeping its longest connect
 * time and whether any probe failed, and keeps the highest column for scaling.
 */
#include "ChartColumns.h"

#include <algorithm>
#include <cstddef>

namespace hostorix {

ChartColumns FoldIntoColumns(const std::vector<ProbeRecord>& records, int width) {
  ChartColumns chart;
  const std::size_t n = records.size();
  if (n == 0 || width <= 0) return chart;
  const auto w = static_cast<std::size_t>(width);
  chart.columns.resize(w);
  for (std::size_t x = 0; x < w; ++x) {
    const std::size_t first = x * n / w;
    // With 3 records over width 6, column 0 gets [0,1) and column 1 gets [0, max(1,1)) again, so
    // each probe fills two columns.
    const std::size_t last = std::max(first + 1, (x + 1) * n / w);
    ChartColumn& c = chart.columns[x];
    for (std::size_t i = first; i < last && i < n; ++i) {
      const ProbeRecord& r = records[i];
      if (!r.reachable) {
        c.outage = true;
      } else if (r.connectMs >= 0) {
        c.ms = std::max(c.ms, r.connectMs);
      }
    }
    chart.top = std::max(chart.top, c.ms);
  }
  return chart;
}

}  // namespace hostorix
