#include "ProgramLifetime.h"

#include <QApplication>
#include <QEvent>
#include <QThread>
#include <QWidget>

#include "FormWindow.h"

namespace zk::qt {

bool IsOpenProgramWindow(const QWidget* window) {
  if (!window || !window->isWindow() || !window->isVisible()) return false;
  switch (window->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Drawer:
    case Qt::Tool:
      return true;
    default:
      return false;
  }
}

ProgramLifetime::ProgramLifetime(FormWindow& mainWindow, QObject* parent)
    : QObject(parent), mainWindow_(mainWindow) {
  QApplication::setQuitOnLastWindowClosed(false);
  connect(&mainWindow_, &FormWindow::unloaded, this, &ProgramLifetime::ScheduleCheck);
  qApp->installEventFilter(this);
}

ProgramLifetime::~ProgramLifetime() {
  if (qApp) qApp->removeEventFilter(this);
}

bool ProgramLifetime::Ended() const {
  if (!mainWindow_.IsUnloaded()) return false;
  const auto windows = QApplication::topLevelWidgets();
  for (const QWidget* w : windows) {
    if (w != &mainWindow_ && IsOpenProgramWindow(w)) return false;
  }
  return true;
}

int ProgramLifetime::Run() {
  if (Ended()) return 0;
  return QApplication::exec();
}

bool ProgramLifetime::eventFilter(QObject* watched, QEvent* event) {
  if ((event->type() == QEvent::Hide || event->type() == QEvent::Close) &&
      mainWindow_.IsUnloaded() && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->isWindow()) {
    ScheduleCheck();
  }
  return QObject::eventFilter(watched, event);
}

void ProgramLifetime::ScheduleCheck() {
  if (checkPending_) return;
  checkPending_ = true;
  // Looked at once the current event is through, when the closing window is really hidden.
  QMetaObject::invokeMethod(this, &ProgramLifetime::Check, Qt::QueuedConnection);
}

void ProgramLifetime::Check() {
  checkPending_ = false;
  if (Ended()) LeaveRunningLoops();
}

void LeaveRunningLoops() {
  // Only loops that run are told to end: an exit while none runs would also end every loop
  // opened later (a message box's) at once.
  if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(0);
}

}  // namespace zk::qt
