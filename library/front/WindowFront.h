#pragma once
// The window flavour of the front: a program in its main window on the desktop, with its tray
// icon, about dialog, help and autostart (QtDesktop), modal message boxes, the status bar of its
// form, the one-second tick, the program's lifetime (ProgramLifetime) and the end of the
// session (SessionEnd: logout, SIGTERM, SIGHUP, SIGINT).
//
// The front is built completely before anything runs; Load raises the load event. When the
// program goes on, its Started runs, the tick starts and the session's end is taken up from
// then on (a signal that came during the start-up is taken up then). A program that ends
// during its start-up (a second instance) has nothing more run and never stores anything.
// Messages go through a RoutedMessageBox: once a signal ends the session nobody is asked, and
// a box that is open at that moment is answered so that the program can end.
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

#include "Program.h"
#include "Services.h"
#include "TestHooks.h"
#include "platform/FormWindow.h"
#include "platform/QtMessageBox.h"
#include "platform/bindings/Bindings.h"
#include "platform/desktop/QtDesktop.h"
#include "runtime/RoutedMessageBox.h"

namespace zk::qt {

class ProgramLifetime;
class QtStatusBar;
class QtScreen;
class SessionEnd;

// Builds the desktop around the window; showWindow is what the tray hooks call.
using DesktopFactory = std::function<std::unique_ptr<DesktopPort>(
    FormWindow& window, MessageBoxPort& messages, std::function<void()> showWindow)>;

struct WindowFrontOptions {
  TestHooks hooks;
  // Where messages go instead of the window's message boxes (a test's fake); not owned. The
  // test hook's message log comes before the boxes, this before both.
  MessageBoxPort* messages = nullptr;
  // The desktop; empty: QtDesktop with the program's desktop settings.
  DesktopFactory makeDesktop;
  FrontServices services;
};

// The desktop settings of a program as the QtDesktop takes them: its name, the about dialog's
// line, the icon, and the tray hooks that bring the window back (showWindow).
DesktopConfig DesktopConfigOf(const Program& program, const std::function<void()>& showWindow,
                              const QIcon& icon);

class WindowFront {
 public:
  // Needs the QApplication and the installed App() (title, folders).
  explicit WindowFront(Program& program, WindowFrontOptions options = {});
  ~WindowFront();
  WindowFront(const WindowFront&) = delete;
  WindowFront& operator=(const WindowFront&) = delete;

  // Raises the load event and, when the program goes on, starts it (see above).
  void Load();
  // Runs the event loop until the program ends; returns its exit code. Returns at once when
  // the program ended during its start-up.
  int Run();
  // True once the logic has ended the program at once (second instance, socket failure).
  bool EndedAtOnce() const { return endedAtOnce_; }

  FormWindow& window() { return window_; }
  ProgramLogic& logic() { return *logic_; }
  WindowForm& form() { return *form_; }
  QtStatusBar& statusBar() { return *statusBar_; }
  RoutedMessageBox& messages() { return messages_; }
  DesktopPort& desktop() { return *desktop_; }
  // The watcher of the session's end; null before the program has started and after an end
  // at once.
  SessionEnd* sessionEnd() { return started_ ? sessionEnd_.get() : nullptr; }
  QTimer& tickTimer() { return *tick_; }

 private:
  void EndAtOnce();
  void AnswerOpenBox();

  Program& program_;
  WindowFrontOptions options_;
  ServicePorts services_;
  std::unique_ptr<QtScreen> screen_;
  ForwardedFormEvents events_;
  FormWindow window_;
  QtMessageBox box_;
  std::unique_ptr<MessageLog> messageLog_;
  RoutedMessageBox messages_;
  Trace trace_;
  std::unique_ptr<WindowForm> form_;
  std::unique_ptr<QtStatusBar> statusBar_;
  std::unique_ptr<TracedStatusBar> tracedStatus_;
  std::unique_ptr<DesktopPort> desktop_;
  std::unique_ptr<ProgramLogic> logic_;
  QTimer* tick_ = nullptr;  // owned by the window
  Binding tickBinding_;
  Connections listeners_;
  std::unique_ptr<ProgramLifetime> lifetime_;
  std::unique_ptr<SessionEnd> sessionEnd_;
  bool started_ = false;
  bool endedAtOnce_ = false;
};

}  // namespace zk::qt
