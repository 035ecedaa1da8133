/*
 * Relays the close rules' unload as the unloaded signal, and keeps Show from marking an unloaded
 * window visible.
 */
#include "ConsoleWindow.h"

namespace zk::qt {

ConsoleWindow::ConsoleWindow(FormEvents& events, QObject* parent)
    : QObject(parent), sequence_(events) {
  unloadedListener_ = sequence_.onUnloaded.Connect([this] {
    visible_ = false;
    emit unloaded();
  });
}

void ConsoleWindow::Show() {
  if (!IsUnloaded()) visible_ = true;
}

}  // namespace zk::qt
