#pragma once
// The panel side of the test desktop, run as a helper process of the test program (environment
// variable ZK_E2E_HELPER=panel) on the session bus of DBUS_SESSION_BUS_ADDRESS:
//  - with ZK_E2E_TRAY=1 the StatusNotifierWatcher that tray icons register with (a panel's
//    notification area); it prints "item <service> <path>" for every icon that registers;
//  - always the accessibility bus's address service (org.a11y.Bus), which names the session
//    bus itself, so that a program whose accessibility is switched on puts its accessibility
//    objects there, where a test can find a control's place on the screen.
// Prints "ready" when both are on the bus, "error <why>" when not.
#include <QObject>
#include <QString>

namespace zk::e2e {

class AccessibilityBus : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.a11y.Bus")

 public slots:
  QString GetAddress() { return qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"); }
};

int RunPanel(int argc, char** argv);

}  // namespace zk::e2e
