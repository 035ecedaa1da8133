#pragma once
// The desktop around a main window: autostart check box, tray icon with its four mouse hooks,
// help and web links through the desktop's URL handler, the about dialog. Both programs
// create one for their main window and hand it to their logic as its DesktopPort.
//
// Where the desktop has no notification area, the main window's Hide() (the close box, the
// hide buttons, the automatic start) minimises it instead of hiding it, so that it always
// stays reachable.
#include <QIcon>
#include <functional>
#include <memory>
#include <string>

#include "runtime/Desktop.h"
#include "runtime/Ports.h"

class QSystemTrayIcon;

namespace zk {
class LauncherPort;
}

namespace zk::qt {

class FormWindow;
class InfoFormFreeware;

struct DesktopConfig {
  std::string productName;  // "Telvira", "Hostorix"
  std::string description;  // the about dialog's one-line description
  QIcon icon;               // window and tray icon
  // The tray icon's mouse hooks; an empty one does nothing.
  std::function<void()> trayLeftDown;
  std::function<void()> trayLeftDoubleClick;
  std::function<void()> trayRightDown;
  std::function<void()> trayRightDoubleClick;
};

// Parts of the desktop that a test replaces; nullptr takes the real one (the desktop's URL
// handler, the primary screen, the local clock). The ports must outlive the QtDesktop.
struct DesktopPorts {
  LauncherPort* launcher = nullptr;
  const ScreenPort* screen = nullptr;
  const ClockPort* clock = nullptr;
};

class QtDesktop : public DesktopPort {
 public:
  QtDesktop(FormWindow& mainWindow, MessageBoxPort& messages, DesktopConfig config);
  QtDesktop(FormWindow& mainWindow, MessageBoxPort& messages, DesktopConfig config,
            DesktopPorts ports);
  ~QtDesktop() override;
  QtDesktop(const QtDesktop&) = delete;
  QtDesktop& operator=(const QtDesktop&) = delete;

  void InitAutostartCheckBox(CheckBox& box) override;
  void AutostartCheckBoxClicked(CheckBox& box) override;
  void ShowHelp(const std::string& path, bool confirm) override;
  void OpenMakerWebSite() override;
  void OpenPartnerWebSite() override;
  void ShellOpen(const std::string& target, int showCommand) override;
  void ShowInfoDialog() override;
  void NotifyIconHook() override;
  void NotifyIconAdd(int id, const std::string& toolTip) override;
  void NotifyIconModify(int id, const std::string& toolTip) override;
  void NotifyIconDelete(int id) override;
  void NotifyIconUnhook() override;
  std::string WindowsVersionText() override;

  // Whether the desktop has a notification area; without one, hiding the main window
  // minimises it instead, so that it always stays reachable.
  bool HasNotificationArea() const;

  // The tray icon of the identifier (nullptr when none is added), and the about dialog
  // (nullptr when it is not loaded).
  QSystemTrayIcon* TrayIcon(int id) const;
  InfoFormFreeware* InfoDialog() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zk::qt
