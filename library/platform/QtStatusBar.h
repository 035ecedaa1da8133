#pragma once
// The status bar of a main window. The publisher's bar shows one text; the observer's has three
// panels: 1 the current time, 2 the current date (both kept current by the bar itself, once a
// second), 3 the status text.
#include <QObject>
#include <QPointer>
#include <QStatusBar>
#include <string>

#include "QtClock.h"
#include "runtime/Ports.h"

class QLabel;
class QTimer;

namespace zk::qt {

class QtStatusBar : public QObject, public StatusBarPort {
  Q_OBJECT

 public:
  enum class Mode { kOneText, kThreePanels };

  // Fills bar with its labels (owned by the bar; this object belongs to the caller). clock: where
  // time and date come from (not owned; the local clock when nullptr); locale: whose formats the
  // panels use (the desktop's by default).
  QtStatusBar(QStatusBar* bar, Mode mode, const ClockPort* clock = nullptr,
              const QLocale& locale = QLocale::system());
  ~QtStatusBar() override;

  void SetStatusText(const std::string& text) override;
  std::string StatusText() const override { return text_; }

  // Object names of the labels in the bar.
  static constexpr const char* kTextName = "statusText";
  static constexpr const char* kTimeName = "statusTime";
  static constexpr const char* kDateName = "statusDate";

 private:
  void UpdateClock();

  QPointer<QStatusBar> bar_;
  QPointer<QLabel> text_label_;
  QPointer<QLabel> time_label_;
  QPointer<QLabel> date_label_;
  QTimer* timer_ = nullptr;
  QtClock formats_;  // the locale's formats; also the clock when none is given
  const ClockPort* clock_;
  std::string text_;
};

}  // namespace zk::qt
