#include "platform/desktop/QtLauncher.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include "platform/QtText.h"

namespace zk::qt {
namespace {

// The offscreen and minimal platforms have no desktop services; xdg-open is what the desktop
// services of the X11 and Wayland platforms start as well.
bool PlatformHasDesktopServices() {
  const QString platform = QGuiApplication::platformName();
  return !platform.isEmpty() && platform != QLatin1String("offscreen") &&
         platform != QLatin1String("minimal");
}

}  // namespace

QUrl LauncherUrl(const std::string& url) {
  if (url.empty()) return {};
  return QUrl(ToQString(url), QUrl::TolerantMode);
}

void QtLauncher::OpenUrl(const std::string& url, int /*showCommand*/) {
  const QUrl target = LauncherUrl(url);
  // A URL without a scheme names nothing the desktop could open (files and web hosts have
  // become file: and http: URLs before), and it could pass for an option of the handler.
  if (target.isEmpty() || !target.isValid() || target.isRelative()) return;
  if (PlatformHasDesktopServices()) {
    QDesktopServices::openUrl(target);
    return;
  }
  const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (xdgOpen.isEmpty()) return;
  // The URL is one argument of the program itself: no shell sees it.
  QProcess::startDetached(xdgOpen, {QString::fromLatin1(target.toEncoded())});
}

}  // namespace zk::qt
