#include "QtEventPump.h"

#include <QApplication>
#include <QCoreApplication>

namespace zk::qt {

void QtEventPump::DoEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void QtBeep::Beep() { QApplication::beep(); }

}  // namespace zk::qt
