#pragma once
// NI_Private: the program's icon in the desktop's notification area, a QSystemTrayIcon per icon
// identifier. NotifyIconHook names the main window whose icon it is; from then until
// NotifyIconUnhook the icons' mouse actions reach the hooks of NI_Public (TrayHooks) on the
// user-interface thread. Mouse actions on an icon while no window is hooked go nowhere.
//
// Failures of the desktop are not reported: where there is no notification area the icon is
// simply not seen (the main window then minimises instead of hiding, see QtDesktop).
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>
#include <map>
#include <memory>
#include <string>

#include "NI_Public/NI_Public.h"

class QWidget;

namespace zk::qt {

// The longest tooltip the icon takes, in characters.
inline constexpr int kNotifyIconToolTipLength = 63;

// The tooltip as the icon shows it: the text before its first NUL character, cut to the first
// 63 characters (a character outside the basic plane counts as one and is never split).
QString NotifyIconToolTip(const std::string& text);

class NotifyIcon : public QObject {
  Q_OBJECT

 public:
  explicit NotifyIcon(TrayHooks hooks, QObject* parent = nullptr);
  ~NotifyIcon() override;

  // Takes the window whose icon this is; its icons' mouse actions reach the hooks from now on.
  void NotifyIconHook(QWidget& window);
  // Puts an icon with the tooltip (see NotifyIconToolTip) into the notification area. An
  // identifier that already has an icon keeps it unchanged.
  void NotifyIconAdd(int id, const QIcon& icon, const std::string& toolTip);
  // Gives the icon of the identifier a new tooltip (see NotifyIconToolTip); an unknown
  // identifier changes nothing.
  void NotifyIconModify(int id, const std::string& toolTip);
  // Removes the icon of the identifier; an unknown identifier changes nothing.
  void NotifyIconDelete(int id);
  // Lets the window go: mouse actions no longer reach the hooks.
  void NotifyIconUnhook();

  // The hooked window (nullptr when none, or when it is gone).
  QWidget* HookedWindow() const { return hookedWindow_; }
  // The icon of the identifier, nullptr when there is none.
  QSystemTrayIcon* Icon(int id) const;

 private:
  void Activated(int id, QSystemTrayIcon::ActivationReason reason);

  TrayHooks hooks_;
  QPointer<QWidget> hookedWindow_;
  bool hooked_ = false;
  QSystemTrayIcon* activating_ = nullptr;  // the icon whose hook runs
  std::map<int, std::unique_ptr<QSystemTrayIcon>> icons_;
};

}  // namespace zk::qt
