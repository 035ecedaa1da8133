/*
 * Manages tray icons keyed by id and limits their tooltips to the tray's length. An icon is shown
 * when added. Its activations reach the tray hooks only while the icon owner is hooked.
 */
#include "NI_Private/NI_Private.h"

#include <QWidget>
#include <utility>

#include "platform/QtText.h"

namespace zk::qt {

// The tooltip is cut at its first NUL, then kept to kNotifyIconToolTipLength characters, with a
// surrogate pair counted as one. With a limit of 2, "a😀b" keeps "a😀", which is three UTF-16 units,
// so the pair is never split.
QString NotifyIconToolTip(const std::string& text) {
  QString tip = ToQString(text);
  const qsizetype nul = tip.indexOf(QChar(u'\0'));
  if (nul >= 0) tip.truncate(nul);
  qsizetype end = 0;
  for (int chars = 0; end < tip.size() && chars < kNotifyIconToolTipLength; ++chars) {
    const bool pair =
        tip.at(end).isHighSurrogate() && end + 1 < tip.size() && tip.at(end + 1).isLowSurrogate();
    end += pair ? 2 : 1;
  }
  tip.truncate(end);
  return tip;
}

NotifyIcon::NotifyIcon(TrayHooks hooks, QObject* parent)
    : QObject(parent), hooks_(std::move(hooks)) {}

NotifyIcon::~NotifyIcon() = default;

void NotifyIcon::NotifyIconHook(QWidget& window) {
  hookedWindow_ = &window;
  hooked_ = true;
}

void NotifyIcon::NotifyIconAdd(int id, const QIcon& icon, const std::string& toolTip) {
  // A second add with an id already present is ignored, and the first icon and its tooltip stay.
  if (icons_.count(id) != 0) return;
  auto tray = std::make_unique<QSystemTrayIcon>(icon);
  tray->setToolTip(NotifyIconToolTip(toolTip));
  connect(tray.get(), &QSystemTrayIcon::activated, this,
          [this, id](QSystemTrayIcon::ActivationReason reason) { Activated(id, reason); });
  tray->show();
  icons_.emplace(id, std::move(tray));
}

void NotifyIcon::NotifyIconModify(int id, const std::string& toolTip) {
  if (QSystemTrayIcon* tray = Icon(id)) tray->setToolTip(NotifyIconToolTip(toolTip));
}

void NotifyIcon::NotifyIconDelete(int id) {
  auto it = icons_.find(id);
  if (it == icons_.end()) return;
  // The icon leaves the map before it is hidden, so Icon(id) no longer finds it. Unless its
  // activation is running, the unique_ptr destroys it on return.
  std::unique_ptr<QSystemTrayIcon> tray = std::move(it->second);
  icons_.erase(it);
  tray->hide();
  // A hook may remove the icon whose activation runs right now: that one goes once the
  // activation is through.
  if (activating_ == tray.get()) tray.release()->deleteLater();
}

// The icons stay in the tray, and their activations are ignored until a new hook.
void NotifyIcon::NotifyIconUnhook() { hooked_ = false; }

QSystemTrayIcon* NotifyIcon::Icon(int id) const {
  auto it = icons_.find(id);
  return it == icons_.end() ? nullptr : it->second.get();
}

void NotifyIcon::Activated(int id, QSystemTrayIcon::ActivationReason reason) {
  if (!hooked_) return;
  // The previous value is restored afterwards, so an activation nested inside a hook leaves the
  // outer one's icon in place.
  QSystemTrayIcon* const previous = activating_;
  activating_ = Icon(id);
  CallTrayHook(hooks_, TrayMouseActionOf(reason), id);
  activating_ = previous;
}

}  // namespace zk::qt
