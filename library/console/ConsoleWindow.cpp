#include "ConsoleWindow.h"

#include "runtime/BusyScope.h"

namespace zk::qt {

ConsoleWindow::ConsoleWindow(FormEvents& events, QObject* parent)
    : QObject(parent), events_(events) {}

void ConsoleWindow::Load() { events_.Form_Load(); }

void ConsoleWindow::Show() {
  if (!unloaded_) visible_ = true;
}

bool ConsoleWindow::RequestClose(int reason) {
  if (unloaded_ || deciding_) return false;
  {
    BusyScope scope(deciding_);
    bool cancel = false;
    events_.Form_QueryUnload(cancel, reason);
    if (cancel) return false;
    events_.Form_Unload();
    unloaded_ = true;
  }
  visible_ = false;
  emit unloaded();
  return true;
}

}  // namespace zk::qt
