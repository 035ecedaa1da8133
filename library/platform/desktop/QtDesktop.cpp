/*
 * Serves the main window's desktop behind DesktopPort: each call forwards to a zk helper, the tray
 * icon or the about dialog held in Impl, handing over the launcher and message port it needs. Impl
 * takes each port from DesktopPorts or, where that is null, builds and owns a real one. The window
 * is watched through a QPointer, so calls that touch it do nothing once it is gone. Construction
 * makes the window minimise instead of hide when there is no notification area; destruction
 * switches that back if the window still exists.
 */
#include "platform/desktop/QtDesktop.h"

#include <QPointer>
#include <QSystemTrayIcon>
#include <optional>
#include <utility>

#include "InfoFormFreeware/InfoFormFreeware.h"
#include "NI_Private/NI_Private.h"
#include "ZKSAMMLUNG/Autostart.h"
#include "ZKSAMMLUNG/Identity.h"
#include "ZKSAMMLUNG/Shell.h"
#include "platform/FormWindow.h"
#include "platform/QtClock.h"
#include "platform/QtScreen.h"
#include "platform/desktop/QtLauncher.h"

namespace zk::qt {
namespace {

// A hook of the program, called without the icon's identifier (the programs do not use it).
std::function<void(int)> Hook(std::function<void()> hook) {
  // An empty hook stays an empty function instead of becoming a wrapper that would call nothing.
  if (!hook) return {};
  return [hook = std::move(hook)](int) { hook(); };
}

// The four hooks are positional: swapping two would attach a hook to another mouse action.
TrayHooks HooksOf(const DesktopConfig& c) {
  return {Hook(c.trayLeftDown), Hook(c.trayLeftDoubleClick), Hook(c.trayRightDown),
          Hook(c.trayRightDoubleClick)};
}

}  // namespace

struct QtDesktop::Impl {
  // Members are initialised in declaration order, not in the order of this list: each own optional
  // comes before its reference so emplace runs on an already constructed optional, and tray and
  // about come after config and the ports they read. Reordering the fields breaks this.
  Impl(FormWindow& w, MessageBoxPort& m, DesktopConfig c, DesktopPorts p)
      : window(&w),
        messages(m),
        config(std::move(c)),
        launcher(p.launcher ? *p.launcher : ownLauncher.emplace()),
        screen(p.screen ? *p.screen : ownScreen.emplace()),
        clock(p.clock ? *p.clock : ownClock.emplace()),
        tray(HooksOf(config)),
        about(InfoProduct{config.productName, config.description}, launcher, screen, clock) {}

  QPointer<FormWindow> window;
  MessageBoxPort& messages;
  DesktopConfig config;
  std::optional<QtLauncher> ownLauncher;
  std::optional<QtScreen> ownScreen;
  std::optional<QtClock> ownClock;
  LauncherPort& launcher;
  const ScreenPort& screen;
  const ClockPort& clock;
  NotifyIcon tray;
  zk::qt::InfoDialog about;
};

QtDesktop::QtDesktop(FormWindow& mainWindow, MessageBoxPort& messages, DesktopConfig config)
    : QtDesktop(mainWindow, messages, std::move(config), DesktopPorts{}) {}

QtDesktop::QtDesktop(FormWindow& mainWindow, MessageBoxPort& messages, DesktopConfig config,
                     DesktopPorts ports)
    : impl_(std::make_unique<Impl>(mainWindow, messages, std::move(config), ports)) {
  // A null icon leaves the window's own icon in place.
  if (!impl_->config.icon.isNull()) mainWindow.setWindowIcon(impl_->config.icon);
  mainWindow.SetMinimiseWithoutNotificationArea(true);
}

QtDesktop::~QtDesktop() {
  // Without its desktop the window hides as any window does.
  if (impl_->window) impl_->window->SetMinimiseWithoutNotificationArea(false);
}

void QtDesktop::InitAutostartCheckBox(CheckBox& box) {
  zk::InitAutostartCheckBox(box, impl_->messages);
}

void QtDesktop::AutostartCheckBoxClicked(CheckBox& box) { zk::AutostartCheckBoxClicked(box); }

void QtDesktop::ShowHelp(const std::string& path, bool confirm) {
  zk::ShowHelp(path, confirm, impl_->launcher, impl_->messages);
}

void QtDesktop::OpenMakerWebSite() { zk::OpenMakerWebSite(impl_->launcher); }

void QtDesktop::OpenPartnerWebSite() { zk::OpenPartnerWebSite(impl_->launcher); }

void QtDesktop::ShellOpen(const std::string& target, int showCommand) {
  zk::ShellOpen(target, showCommand, impl_->launcher);
}

void QtDesktop::ShowInfoDialog() { impl_->about.ShowInfoDialog(); }

void QtDesktop::NotifyIconHook() {
  if (impl_->window) impl_->tray.NotifyIconHook(*impl_->window);
}

void QtDesktop::NotifyIconAdd(int id, const std::string& toolTip) {
  // The window's current icon comes first, so an icon set on the window later also reaches the
  // tray.
  const QIcon icon = impl_->window ? impl_->window->windowIcon() : impl_->config.icon;
  impl_->tray.NotifyIconAdd(id, icon, toolTip);
}

void QtDesktop::NotifyIconModify(int id, const std::string& toolTip) {
  impl_->tray.NotifyIconModify(id, toolTip);
}

void QtDesktop::NotifyIconDelete(int id) { impl_->tray.NotifyIconDelete(id); }

void QtDesktop::NotifyIconUnhook() { impl_->tray.NotifyIconUnhook(); }

std::string QtDesktop::WindowsVersionText() { return zk::WindowsVersionText(); }

// Qt is asked on every call; nothing is cached.
bool QtDesktop::HasNotificationArea() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

QSystemTrayIcon* QtDesktop::TrayIcon(int id) const { return impl_->tray.Icon(id); }

InfoFormFreeware* QtDesktop::InfoDialog() const { return impl_->about.Dialog(); }

}  // namespace zk::qt
