/*
 * Runs the Qt event loop on the logic's behalf: once for whatever is pending, or waiting for the
 * next event, and sounds the system beep.
 */
#include "QtEventPump.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>

namespace zk::qt {

void QtEventPump::DoEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void QtEventPump::WaitForEvents() {
  QTimer bound;
  bound.setSingleShot(true);
  // When the timer's single shot fires, it is an event, so the wait below returns after about 100
  // ms at most even when nothing else happens.
  bound.start(100);
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void QtBeep::Beep() { QApplication::beep(); }

}  // namespace zk::qt
