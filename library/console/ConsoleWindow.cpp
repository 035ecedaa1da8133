#include "ConsoleWindow.h"

namespace zk::qt {

ConsoleWindow::ConsoleWindow(FormEvents& events, QObject* parent)
    : QObject(parent), events_(events) {}

void ConsoleWindow::Load() { events_.Form_Load(); }

void ConsoleWindow::Show() {
  if (!unloaded_) visible_ = true;
}

bool ConsoleWindow::RequestClose(int reason) {
  if (unloaded_ || deciding_) return false;
  deciding_ = true;
  bool cancel = false;
  try {
    events_.Form_QueryUnload(cancel, reason);
    if (!cancel) events_.Form_Unload();
  } catch (...) {
    deciding_ = false;
    throw;
  }
  deciding_ = false;
  if (cancel) return false;
  unloaded_ = true;
  visible_ = false;
  emit unloaded();
  return true;
}

}  // namespace zk::qt
