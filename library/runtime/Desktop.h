#pragma once
// What the main windows' logic needs of the desktop around it: the autostart check box, the
// tray icon, help and web links, the about dialog and the banners. The library realises these
// for Linux (XDG autostart, QSystemTrayIcon, the desktop's URL handler); the logic tests use a
// fake that records the calls.
#include <string>

#include "Controls.h"

namespace zk {

class DesktopPort {
 public:
  virtual ~DesktopPort() = default;
  // Sets the box from the autostart state (migrating an old start-up link) and marks it
  // initialised; clicks before that change nothing.
  virtual void InitAutostartCheckBox(CheckBox& box) = 0;
  // Writes or removes the autostart entry by the box's state.
  virtual void AutostartCheckBoxClicked(CheckBox& box) = 0;
  // Opens a help page (path, else "hilfe.htm", else "index.htm" in the program folder).
  virtual void ShowHelp(const std::string& path, bool confirm) = 0;
  virtual void OpenMakerWebSite() = 0;
  virtual void OpenPartnerWebSite() = 0;
  // Hands a web address, file or mailto: link to the desktop; showCommand 0 = normal window.
  virtual void ShellOpen(const std::string& target, int showCommand) = 0;
  // The about dialog: one instance, not modal.
  virtual void ShowInfoDialog() = 0;
  // The tray icon of the main window.
  virtual void NotifyIconHook() = 0;
  virtual void NotifyIconAdd(int id, const std::string& toolTip) = 0;
  // A new tooltip for the icon (what the program wants seen there now: its newest failure).
  virtual void NotifyIconModify(int id, const std::string& toolTip) = 0;
  virtual void NotifyIconDelete(int id) = 0;
  virtual void NotifyIconUnhook() = 0;
  // "Windows" version text of the running system (the kernel's major.minor.patch here).
  virtual std::string WindowsVersionText() = 0;
};

}  // namespace zk
