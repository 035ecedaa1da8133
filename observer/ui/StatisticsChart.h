#pragma once
// The run's connect times at a glance: a line of the connection set-up times over the whole run,
// with red bands where the host was not reachable. It draws straight from the logic's probe
// records and keeps nothing of its own: each paint folds the records into one column per pixel
// of its width (the longest connect time of the column's probes, red when any of them failed),
// so a run of any length costs the chart no memory and one pass over the records per paint.
#include <QWidget>
#include <vector>

#include "Form1.h"

namespace hostorix {

class StatisticsChart : public QWidget {
 public:
  explicit StatisticsChart(QWidget* parent = nullptr);

  // The records to draw; null: an empty chart. Not owned; must outlive the chart or be unset.
  void SetRecords(const std::vector<ProbeRecord>* records);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  static QColor OutageColour() { return {220, 40, 40}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const std::vector<ProbeRecord>* records_ = nullptr;
};

}  // namespace hostorix
