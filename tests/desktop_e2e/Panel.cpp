/*
 * Serves the test desktop's panel on the session bus: a tray watcher when ZK_E2E_TRAY is 1, and
 * always the accessibility address service. Each outcome goes to standard output as a flushed
 * line.
 */
#include "Panel.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <cstdio>

#include "SniWatcher.h"

namespace zk::e2e {
namespace {

// The flush is needed because stdout into a pipe is block-buffered; without it the reading test
// would not see "ready" or "item" lines when they happen.
void Say(const QString& line) {
  std::fputs((line + "\n").toUtf8().constData(), stdout);
  std::fflush(stdout);
}

}  // namespace

int RunPanel(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    Say("error no session bus");
    return 2;
  }
  zk::qt::test::StatusNotifierWatcher watcher;
  if (qgetenv("ZK_E2E_TRAY") == "1") {
    // Connected before the name is claimed, so no icon registering right afterwards goes
    // unreported.
    QObject::connect(&watcher, &zk::qt::test::StatusNotifierWatcher::StatusNotifierItemRegistered,
                     [](const QString& item) { Say("item " + item); });
    if (!bus.registerObject("/StatusNotifierWatcher", &watcher,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                QDBusConnection::ExportAllProperties) ||
        !bus.registerService("org.kde.StatusNotifierWatcher")) {
      Say("error " + bus.lastError().message());
      return 2;
    }
  }
  // "ready" is printed only after both names are held; any failure exits with 2 instead.
  AccessibilityBus accessibility;
  if (!bus.registerObject("/org/a11y/bus", &accessibility, QDBusConnection::ExportAllSlots) ||
      !bus.registerService("org.a11y.Bus")) {
    Say("error " + bus.lastError().message());
    return 2;
  }
  Say("ready");
  return app.exec();
}

}  // namespace zk::e2e
