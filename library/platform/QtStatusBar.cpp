/*
 * Fills a status bar with plain-text labels and keeps a time and a date panel current with a
 * single-shot timer that re-arms itself just past each real second.
 */
#include "QtStatusBar.h"

#include <QLabel>
#include <QTime>
#include <QTimer>

#include "QtText.h"

namespace zk::qt {
namespace {

QLabel* AddPanel(QStatusBar* bar, const char* name, int stretch) {
  auto* label = new QLabel(bar);
  label->setObjectName(QLatin1String(name));
  label->setTextFormat(Qt::PlainText);
  bar->addWidget(label, stretch);
  return label;
}

}  // namespace

QtStatusBar::QtStatusBar(QStatusBar* bar, Mode mode, const ClockPort* clock, const QLocale& locale)
    : bar_(bar), formats_(locale), clock_(clock) {
  // Without a bar no label is made; SetStatusText then only keeps the text.
  if (!bar) return;
  if (mode == Mode::kThreePanels) {
    // The locale's clock doubles as the time source when none is given.
    if (!clock_) clock_ = &formats_;
    time_label_ = AddPanel(bar, kTimeName, 0);
    date_label_ = AddPanel(bar, kDateName, 0);
    timer_ = new QTimer(this);
    // Single shot: each UpdateClock re-aims it at the next second, so a late tick does not shift
    // the later ones.
    timer_->setSingleShot(true);
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, &QtStatusBar::UpdateClock);
    // Fills both panels at once and starts the first countdown.
    UpdateClock();
  }
  text_label_ = AddPanel(bar, kTextName, 1);
}

QtStatusBar::~QtStatusBar() = default;

void QtStatusBar::SetStatusText(const std::string& text) {
  text_ = text;
  if (text_label_) text_label_->setText(ToQString(text));
}

void QtStatusBar::UpdateClock() {
  // Time text comes from clock_, date text from the locale's formats, both for the same instant.
  const DateTime now = clock_->Now();
  if (time_label_) time_label_->setText(ToQString(clock_->SystemTimeText(now)));
  if (date_label_) date_label_->setText(ToQString(formats_.SystemDateText(now)));
  // The next update just after the next full second of the real clock.
  const int msec = QTime::currentTime().msec();
  // At 12:00:00.730, 1000 − 730 + 5 = 275 ms, so the tick lands at 12:00:01.005, after the second
  // has changed.
  timer_->start(1000 - msec + 5);
}

}  // namespace zk::qt
