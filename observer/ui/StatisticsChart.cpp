/*
 * Paints the probe records as a chart: a framed background, a red one-pixel band for each column
 * marked as an outage, and a blue line of connect times labelled with their maximum. SetRecords
 * only stores the pointer and asks for a repaint. Each paintEvent folds the records again through
 * FoldIntoColumns, one column per inner pixel, so the records must stay valid while the pointer is
 * set.
 */
#include "StatisticsChart.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "ChartColumns.h"

namespace hostorix {

StatisticsChart::StatisticsChart(QWidget* parent) : QWidget(parent) {
  // Each paint fills the whole rectangle first, so Qt need not clear the background beforehand.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setToolTip(QStringLiteral("Verbindungsaufbau \u00FCber den Lauf; rot: nicht erreichbar"));
}

void StatisticsChart::SetRecords(const std::vector<ProbeRecord>* records) {
  records_ = records;
  update();
}

QSize StatisticsChart::sizeHint() const { return {320, 70}; }
QSize StatisticsChart::minimumSizeHint() const { return {60, 40}; }

void StatisticsChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect area = rect();
  painter.fillRect(area, palette().base());
  painter.setPen(palette().mid().color());
  painter.drawRect(area.adjusted(0, 0, -1, -1));
  // The frame takes one pixel on each side, and the columns are indexed 0 to width-1 across the
  // inner pixels.
  const int width = area.width() - 2;
  const int height = area.height() - 2;
  if (records_ == nullptr || height <= 0) return;
  const ChartColumns chart = FoldIntoColumns(*records_, width);
  if (chart.columns.empty()) return;
  const std::vector<ChartColumn>& columns = chart.columns;
  const std::int64_t top = chart.top;

  for (int x = 0; x < width; ++x) {
    if (columns[static_cast<std::size_t>(x)].outage) {
      painter.fillRect(QRect(1 + x, 1, 1, height), OutageColour());
    }
  }
  // The line, broken where a column has no connect time.
  const auto yOf = [&](std::int64_t ms) {
    // A little room at the top, so that the longest time stays clear of the frame.
    return 4.0 + (height - 5) * (1.0 - static_cast<double>(ms) / static_cast<double>(top));
  };
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(30, 80, 200), 1.5));
  QPainterPath path;
  bool open = false;
  for (int x = 0; x < width; ++x) {
    const ChartColumn& c = columns[static_cast<std::size_t>(x)];
    if (c.ms < 0) {
      open = false;
      continue;
    }
    // Each point sits in the middle of its pixel column, one pixel in from the frame. yOf maps top
    // to 4 and 0 to height-1; with height 70 that is 4 + 65 = 69.
    const QPointF point(1.0 + x + 0.5, yOf(c.ms));
    if (open) {
      path.lineTo(point);
    } else {
      path.moveTo(point);
      // A tiny segment makes a column whose neighbours have no time still show as a dot.
      path.lineTo(point + QPointF(0.01, 0));
      open = true;
    }
  }
  painter.drawPath(path);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(palette().text().color());
  painter.drawText(area.adjusted(4, 2, -4, -2), Qt::AlignTop | Qt::AlignRight,
                   QStringLiteral("max %1 ms").arg(top));
}

}  // namespace hostorix
