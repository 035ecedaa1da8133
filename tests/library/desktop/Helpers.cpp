/*
 * Runs, inside the test program itself, one of three helper processes chosen by ZK_DESKTOP_HELPER,
 * and each helper reports progress as lines on standard output for the parent test. RunHelper
 * dispatches on the variable and returns 2 for an unknown name. The watcher serves the session bus
 * until it is stopped. The program helper builds a main window with its tray icon, hides the
 * window and reacts to activations until its standard input closes. The open helper makes one
 * launcher call and reports that the call came back.
 */
#include "Helpers.h"

#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QSocketNotifier>
#include <QStringList>
#include <QSystemTrayIcon>
#include <cstdio>
#include <string>

#include "SniWatcher.h"
#include "TestSupport.h"
#include "fakes/Fakes.h"
#include "platform/FormWindow.h"
#include "platform/desktop/QtDesktop.h"
#include "platform/desktop/QtLauncher.h"

namespace zk::qt::test {
namespace {

// Flushes after every line, because a piped stdout is block-buffered and the parent would
// otherwise wait on lines still held back.
void Say(const QString& line) {
  std::fputs((line + "\n").toUtf8().constData(), stdout);
  std::fflush(stdout);
}

int RunWatcher(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QDBusConnection bus = QDBusConnection::sessionBus();
  // Without a session bus nothing can register. Exit code 2 marks each setup failure here and in
  // RunHelper.
  if (!bus.isConnected()) {
    Say("error no session bus");
    return 2;
  }
  StatusNotifierWatcher watcher;
  QObject::connect(&watcher, &StatusNotifierWatcher::StatusNotifierItemRegistered,
                   [](const QString& item) { Say("item " + item); });
  // Both the object path and the well-known name must register before "ready" is printed. If
  // either fails, the bus's last error is printed instead.
  if (!bus.registerObject("/StatusNotifierWatcher", &watcher,
                          QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                              QDBusConnection::ExportAllProperties) ||
      !bus.registerService("org.kde.StatusNotifierWatcher")) {
    Say("error " + bus.lastError().message());
    return 2;
  }
  Say("ready");
  return app.exec();
}

const char* ReasonName(QSystemTrayIcon::ActivationReason reason) {
  switch (reason) {
    case QSystemTrayIcon::Trigger:
      return "Trigger";
    case QSystemTrayIcon::DoubleClick:
      return "DoubleClick";
    case QSystemTrayIcon::Context:
      return "Context";
    case QSystemTrayIcon::MiddleClick:
      return "MiddleClick";
    case QSystemTrayIcon::Unknown:
      break;
  }
  return "Unknown";
}

int RunProgram(int argc, char** argv) {
  QApplication app(argc, argv);
  // Any other value, unset included, selects Hostorix.
  const bool telvira = qgetenv("ZK_DESKTOP_PROGRAM") == "Telvira";
  ProcessApplication application(telvira ? "Telvira" : "Hostorix",
                                 telvira ? AppVersion{1, 99, 7} : AppVersion{1, 0, 11});
  SetApp(&application);

  HidingEvents events;
  FormWindow window(events);
  events.hide = [&window] { window.Hide(); };
  window.resize(320, 200);
  window.SetCaption(telvira ? "Telvira" : "Hostorix");
  fake::MessageBox messages;
  DesktopConfig config;
  config.productName = telvira ? "Telvira" : "Hostorix";
  config.icon = ColourIcon(telvira ? Qt::darkBlue : Qt::darkRed);
  auto show = [&window] { window.Show(); };
  config.trayLeftDown = show;
  // Only Telvira shows the window on double clicks and right presses. Hostorix shows it on a left
  // press only.
  if (telvira) {
    config.trayLeftDoubleClick = show;
    config.trayRightDown = show;
    config.trayRightDoubleClick = show;
  }
  QtDesktop desktop(window, messages, config);

  window.Show();
  desktop.NotifyIconHook();
  desktop.NotifyIconAdd(0, telvira ? "Telvira" : "Hostorix: Klicken für Dialog");
  // The window is hidden only after the icon exists, so "ready" reports the state that an
  // automatic start leaves.
  window.Hide();
  Say(QString("ready tray=%1 visible=%2 minimised=%3")
          .arg(desktop.HasNotificationArea() ? 1 : 0)
          .arg(window.isVisible() ? 1 : 0)
          .arg(window.isMinimized() ? 1 : 0));

  // Without an icon, for example when there is no notification area, no activation lines are
  // printed.
  if (QSystemTrayIcon* icon = desktop.TrayIcon(0)) {
    // Connected after the desktop's own connection: runs once the hooks are through.
    QObject::connect(
        icon, &QSystemTrayIcon::activated, [&window](QSystemTrayIcon::ActivationReason reason) {
          Say(QString("%1 visible=%2").arg(ReasonName(reason)).arg(window.isVisible() ? 1 : 0));
          window.Hide();
        });
  }
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char buffer[256];
    // End of input (0) or a read error removes the icon, unhooks and ends the loop. Any bytes that
    // are read are otherwise ignored.
    if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
      input.setEnabled(false);
      desktop.NotifyIconDelete(0);
      desktop.NotifyIconUnhook();
      QCoreApplication::exit(0);  // quit() would first ask the windows to close
    }
  });
  const int code = app.exec();
  // Clears the global pointer before application goes out of scope.
  SetApp(nullptr);
  return code;
}

int RunOpen(int argc, char** argv) {
  QApplication app(argc, argv);
  QtLauncher launcher;
  launcher.OpenUrl(qEnvironmentVariable("ZK_DESKTOP_URL").toStdString(), 3);
  // Printed right after OpenUrl, so its arrival shows that the call returned without waiting for
  // the handler.
  Say("returned");
  return 0;
}

}  // namespace

int RunHelper(int argc, char** argv) {
  const QByteArray which = qgetenv("ZK_DESKTOP_HELPER");
  if (which == "watcher") return RunWatcher(argc, argv);
  if (which == "program") return RunProgram(argc, argv);
  if (which == "open") return RunOpen(argc, argv);
  std::fprintf(stderr, "unknown helper %s\n", which.constData());
  return 2;
}

}  // namespace zk::qt::test
