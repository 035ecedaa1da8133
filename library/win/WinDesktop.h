#pragma once
// The desktop around a program's main dialog: the autostart check box (the library's Run
// value), the tray icon (Shell_NotifyIconW; its mouse messages reach the dialog's procedure as
// kTrayMessage and the front hands them to HandleTrayMessage: the window procedure hook), help
// and links through ShellExecuteW, and the about dialog (ZK_IDD_INFOFORM of zk_win.rc) with
// the same texts, pictures and buttons as the Qt one.
#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "ZKSAMMLUNG/Shell.h"
#include "runtime/Desktop.h"
#include "runtime/Ports.h"

namespace zk::win {

// The message the tray icon sends to the hooked dialog; lParam is the mouse message.
inline constexpr UINT kTrayMessage = WM_APP + 0x51;

struct WinDesktopConfig {
  std::string productName;  // "Telvira", "Hostorix"
  std::string description;  // the about dialog's one line
  HICON icon = nullptr;     // tray icon
  // The tray icon's mouse hooks; an empty one does nothing.
  std::function<void()> trayLeftDown;
  std::function<void()> trayLeftDoubleClick;
  std::function<void()> trayRightDown;
  std::function<void()> trayRightDoubleClick;
};

// The screen in twips (15 twips per pixel at 96 dots per inch).
class WinScreen : public ScreenPort {
 public:
  int WidthTwips() const override;
  int HeightTwips() const override;
  int TwipsPerPixelX() const override;
  int TwipsPerPixelY() const override;
};

// The tooltip as the icon shows it: the text before its first NUL, cut to 63 characters (a
// character outside the basic plane counts as one and is never split).
std::wstring NotifyIconToolTip(const std::string& text);

class WinAboutDialog;

class WinDesktop : public DesktopPort {
 public:
  // dialog: the main dialog (owner of the tray icon's messages). launcher, clock: null takes
  // the real ones. They must outlive the desktop.
  WinDesktop(HWND dialog, MessageBoxPort& messages, WinDesktopConfig config,
             LauncherPort* launcher = nullptr, const ClockPort* clock = nullptr);
  ~WinDesktop() override;
  WinDesktop(const WinDesktop&) = delete;
  WinDesktop& operator=(const WinDesktop&) = delete;

  void InitAutostartCheckBox(CheckBox& box) override;
  void AutostartCheckBoxClicked(CheckBox& box) override;
  void ShowHelp(const std::string& path, bool confirm) override;
  void OpenMakerWebSite() override;
  void OpenPartnerWebSite() override;
  void ShellOpen(const std::string& target, int showCommand) override;
  void ShowInfoDialog() override;
  void NotifyIconHook() override { hooked_ = true; }
  void NotifyIconAdd(int id, const std::string& toolTip) override;
  void NotifyIconModify(int id, const std::string& toolTip) override;
  void NotifyIconDelete(int id) override;
  void NotifyIconUnhook() override { hooked_ = false; }
  std::string WindowsVersionText() override;

  // The mouse message of a tray icon (the dialog procedure's kTrayMessage): calls the hook.
  void HandleTrayMessage(WPARAM id, LPARAM mouseMessage);
  // Puts the icons into a new notification area (after Explorer restarted).
  void AddIconsAgain();
  // A balloon message of the icon (NIF_INFO): the notifier's title and text.
  void ShowBalloon(int id, const std::string& title, const std::string& text);
  // Whether the icon of the identifier is in the notification area.
  bool HasIcon(int id) const { return icons_.count(id) != 0; }
  std::wstring IconToolTip(int id) const;
  // The about dialog while it is open, else null.
  HWND InfoDialog() const;

 private:
  HWND dialog_;
  MessageBoxPort& messages_;
  WinDesktopConfig config_;
  std::unique_ptr<LauncherPort> ownLauncher_;
  std::unique_ptr<ClockPort> ownClock_;
  LauncherPort& launcher_;
  const ClockPort& clock_;
  WinScreen screen_;
  std::unique_ptr<WinAboutDialog> about_;
  std::map<int, std::wstring> icons_;  // identifier -> tooltip
  bool hooked_ = false;
};

}  // namespace zk::win
