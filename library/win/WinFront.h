#pragma once
// The Win32 front of a program (RunWinProgram builds one): the program's main dialog as a
// modeless dialog (its close rules the UnloadSequence's), the status bar at its foot, the
// desktop (tray, about dialog, help, autostart), the logic on all of them, the bindings, the
// one-second tick (SetTimer), the program's lifetime and the end of the session
// (WM_QUERYENDSESSION / WM_ENDSESSION).
//
// Messages go through a RoutedMessageBox: once the session ends nobody is asked, and a box that
// is open at that moment is answered so that the program can end.
#include <windows.h>

#include <memory>
#include <string>

#include "front/TestHooks.h"
#include "runtime/RoutedMessageBox.h"
#include "runtime/Unload.h"
#include "win/WinDesktop.h"
#include "win/WinPorts.h"
#include "win/WinProgram.h"

namespace zk::win {

// Ports a test replaces; null: the real one.
struct WinFrontOptions {
  qt::TestHooks hooks;
  MessageBoxPort* messages = nullptr;  // before the message log hook and the boxes
  SettingsStorePort* settings = nullptr;
  ClockPort* clock = nullptr;
  LauncherPort* launcher = nullptr;
};

class WinFront {
 public:
  // The timer of the dialog that drives the logic's tick.
  static constexpr UINT_PTR kTickTimer = 0x5A00;

  // Needs the installed App() (title, folders).
  explicit WinFront(WinProgram& program, WinFrontOptions options = {});
  ~WinFront();
  WinFront(const WinFront&) = delete;
  WinFront& operator=(const WinFront&) = delete;

  // Raises the load event and, when the program goes on, starts it: Started, the tick, the end
  // of the session from then on.
  void Load();
  // Runs the message loop until the program ends (its dialog has unloaded and its about dialog
  // is closed, or it ended at once); returns the exit code.
  int Run();
  bool EndedAtOnce() const { return endedAtOnce_; }
  bool Unloaded() const { return sequence_.IsUnloaded(); }

  HWND Dialog() const { return dialog_; }
  ProgramLogic& Logic() { return *logic_; }
  WinForm& Form() { return *form_; }
  WinStatusBar& StatusBar() { return *statusBar_; }
  WinDesktop& Desktop() { return *desktop_; }
  RoutedMessageBox& Messages() { return messages_; }
  WindowPort& Window();

 private:
  class DialogWindow;
  static INT_PTR CALLBACK Procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);
  bool EndSession();
  void EndAtOnce();
  void ApplyTick();
  void Finish();

  WinProgram& program_;
  WinFrontOptions options_;
  ForwardedFormEvents events_;
  UnloadSequence sequence_;
  HWND dialog_ = nullptr;
  HICON icon_ = nullptr;
  HICON smallIcon_ = nullptr;
  std::unique_ptr<DialogWindow> window_;
  WinClock ownClock_;
  ClockPort& clock_;
  RegistrySettingsStore ownSettings_;
  WinEventPump pump_;
  WinBeep beep_;
  std::unique_ptr<RandomPort> random_;
  WinMessageBox box_;
  std::unique_ptr<qt::MessageLog> messageLog_;
  RoutedMessageBox messages_;
  qt::Trace trace_;
  std::unique_ptr<WinForm> form_;
  std::unique_ptr<WinStatusBar> statusBar_;
  std::unique_ptr<qt::TracedStatusBar> tracedStatus_;
  std::unique_ptr<WinDesktop> desktop_;
  std::unique_ptr<ProgramLogic> logic_;
  Connections listeners_;
  bool started_ = false;
  bool armed_ = false;
  bool sessionEndPending_ = false;
  bool endedAtOnce_ = false;
  bool finished_ = false;
  bool quitPosted_ = false;  // by the end of the session or an end at once
};

}  // namespace zk::win
