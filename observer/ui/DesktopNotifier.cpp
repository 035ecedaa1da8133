/*
 * Shows a notice through the first channel that takes it: the visible tray icon of a Qt desktop,
 * then a Notify call on the session bus, then one line on standard error.
 */
#include "DesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QStringList>
#include <QSystemTrayIcon>
#include <QVariantMap>
#include <iostream>

#include "Common.h"
#include "platform/desktop/QtDesktop.h"

namespace hostorix {

void DesktopNotifier::Notify(const std::string& title, const std::string& text) {
  const QString qTitle = QString::fromStdString(title);
  const QString qText = QString::fromStdString(text);
  // Only a Qt desktop offers the tray; a null or other desktop falls through to the bus.
  if (auto* desktop = dynamic_cast<zk::qt::QtDesktop*>(desktop_);
      desktop != nullptr && desktop->HasNotificationArea()) {
    // A hidden icon also falls through.
    if (QSystemTrayIcon* icon = desktop->TrayIcon(0); icon != nullptr && icon->isVisible()) {
      icon->showMessage(qTitle, qText, QSystemTrayIcon::Information);
      return;
    }
  }
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (bus.isConnected()) {
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.Notifications",
                                                       "/org/freedesktop/Notifications",
                                                       "org.freedesktop.Notifications", "Notify");
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout (-1: the
    // service's default).
    call << QString::fromUtf8(kAppTitle) << 0u << QString("network-server") << qTitle << qText
         << QStringList() << QVariantMap() << -1;
    call.setAutoStartService(true);
    // send only queues the call; only a failure to queue reaches the error line.
    if (bus.send(call)) return;  // the answer is not awaited
  }
  std::cerr << kAppTitle << ": " << title << ": " << text << '\n';
}

}  // namespace hostorix
