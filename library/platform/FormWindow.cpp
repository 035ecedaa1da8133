#include "FormWindow.h"

#include <QCloseEvent>
#include <QSystemTrayIcon>
#include <QWindow>

#include "QtText.h"

namespace zk::qt {

FormWindow::FormWindow(FormEvents& events, QWidget* parent)
    : QMainWindow(parent), sequence_(events) {
  unloadedListener_ = sequence_.onUnloaded.Connect([this] {
    QMainWindow::hide();
    emit unloaded();
  });
}

void FormWindow::Load() { sequence_.Load(); }

void FormWindow::SetCaption(const std::string& caption) { setWindowTitle(ToQString(caption)); }

std::string FormWindow::Caption() const { return ToStdString(windowTitle()); }

void FormWindow::Show() {
  if (IsUnloaded()) return;
  if (isMinimized()) {
    showNormal();
  } else {
    QMainWindow::show();
  }
  raise();
  activateWindow();
}

void FormWindow::Hide() {
  if (!IsUnloaded() && minimiseWithoutNotificationArea_ &&
      !QSystemTrayIcon::isSystemTrayAvailable()) {
    // A window shown just before and not yet on the screen (at an automatic start) still has
    // its activation pending, which would bring it back at once: it is made anew as an icon.
    if (windowHandle() != nullptr && !windowHandle()->isExposed()) {
      QMainWindow::hide();
      destroy(true, false);
    }
    showMinimized();
    return;
  }
  QMainWindow::hide();
}

bool FormWindow::IsVisible() const { return isVisible(); }

void FormWindow::Unload() { RequestClose(kUnloadCode); }

void FormWindow::closeEvent(QCloseEvent* event) {
  if (IsUnloaded()) {
    // Already gone: nothing to ask, and nothing that may hold up the program's end.
    event->accept();
    return;
  }
  // The window never closes itself: the logic decides, and the unload hides it.
  event->ignore();
  RequestClose(kUnloadCloseBox);
}

}  // namespace zk::qt
