#pragma once
// Telvira's window: the form Main.ui on a FormWindow, each widget bound to its control model
// in the logic (telvira::Main, the truth for every caption, value and visibility), the status
// bar with its one text, the one-second tick, the desktop around the window (tray icon,
// autostart, help, about dialog) and the end of the session.
#include <QIcon>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "Main.h"
#include "MessageRouting.h"
#include "platform/FormWindow.h"
#include "platform/QtMessageBox.h"
#include "platform/QtStatusBar.h"
#include "platform/bindings/Bindings.h"
#include "platform/desktop/QtDesktop.h"

namespace Ui {
class Main;
}

namespace zk::qt {
class SessionEnd;
}

namespace telvira::ui {

// The ports that do not hang on the window. They must outlive the MainWindow.
struct Services {
  zk::EventPumpPort& eventPump;
  zk::BeepPort& beep;
  zk::ClockPort& clock;
  zk::SettingsStorePort& settings;
  zk::RandomPort& random;
  InetTransferPort& inetCtrl;
  FtpClientPort& ftp;
  AddressSourcePort& addresses;
};

// Builds the desktop around the window; showMainWindow is what every tray hook calls.
using DesktopFactory = std::function<std::unique_ptr<zk::DesktopPort>(
    zk::qt::FormWindow& window, zk::MessageBoxPort& messages,
    std::function<void()> showMainWindow)>;

struct WindowOptions {
  // The tick's interval in ms; 1000 except where a test drives the program faster.
  int tickMs = 1000;
  // Where messages go instead of the window's own message boxes (a test hook); not owned.
  zk::MessageBoxPort* messages = nullptr;
  // The desktop; when empty, QtDesktop with the program's icon (DesktopConfigFor).
  DesktopFactory makeDesktop;
};

class MainWindow {
 public:
  explicit MainWindow(Services services, WindowOptions options = {});
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Raises the load event (the logic's start-up sequence). When the program goes on, the
  // tick starts and the end of the session (SIGTERM, SIGHUP, SIGINT, logout) is watched from
  // then on: no update runs during start-up, and a second instance, which ends at once,
  // never stores anything.
  void Load();
  // True once the logic has ended the program at once (second instance, socket failure).
  bool EndedAtOnce() const { return endedAtOnce_; }

  Main& logic() { return *main_; }
  zk::qt::FormWindow& window() { return window_; }
  const Ui::Main& form() const { return *form_; }
  zk::qt::QtStatusBar& statusBar() { return *statusBar_; }
  RoutedMessageBox& messages() { return messages_; }
  // The watcher of the session's end; null before Load and after an end at once.
  zk::qt::SessionEnd* sessionEnd() { return sessionEnd_.get(); }
  QTimer& tickTimer() { return tick_; }

 private:
  void BindControls();
  void ShowBanners();
  void WatchSessionEnd();
  void EndAtOnce();

  WindowOptions options_;
  zk::ForwardedFormEvents events_;
  zk::qt::FormWindow window_;
  std::unique_ptr<Ui::Main> form_;
  zk::qt::QtMessageBox box_;
  RoutedMessageBox messages_;
  std::unique_ptr<zk::qt::QtStatusBar> statusBar_;
  std::unique_ptr<zk::DesktopPort> desktop_;
  std::unique_ptr<Main> main_;
  QTimer tick_;
  std::vector<zk::qt::Binding> bindings_;
  std::unique_ptr<zk::qt::SessionEnd> sessionEnd_;
  bool loggingOut_ = false;
  bool endedAtOnce_ = false;
};

// The desktop settings of Telvira: its name, the about dialog's description, the icon, and
// the four tray hooks, each of which shows the window.
zk::qt::DesktopConfig DesktopConfigFor(const std::function<void()>& showMainWindow,
                                       const QIcon& icon);

// The program's icon: "telvira.png" in the program folder, else a stock icon of the style.
QIcon ProgramIcon();

// The tick interval a test asks for in TELVIRA_TICK_MS (a test hook: whole milliseconds from
// 10 to 1000); 1000 when the variable is not set or holds anything else.
int TickIntervalFromEnvironment();

}  // namespace telvira::ui
