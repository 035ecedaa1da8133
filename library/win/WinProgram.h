#pragma once
// What a program supplies to the Win32 front (library/win): the same command line, logic and
// desktop settings as on Linux (front/Program.h: CommandLineSpec, FrontPorts, ProgramLogic,
// DesktopSettings), and its main window as a modeless dialog from the program's resource script,
// whose controls are bound to the logic's control models (WinBindings.h).
//
// The front builds a program in the same order as on Linux: the dialog, the status bar at its
// foot, the desktop (tray through Shell_NotifyIcon, about dialog, help and links through
// ShellExecute, autostart), the logic on all of them (MakeLogic), then the bindings (Bind). It
// raises the load event, and when the program goes on (Running) it calls Started, starts the
// one-second tick (SetTimer) and takes up the end of the session (WM_QUERYENDSESSION /
// WM_ENDSESSION: close reason 2) from then on.
#include <windows.h>

#include <memory>
#include <string>

#include "front/Program.h"

namespace zk::win {

// The program's icon in its resources has the identifier 1 (ZK_PROGRAM_ICON of WinResources.h):
// window, tray icon and the program file show it. The front's own resources (zk_win.rc: about
// dialog, banners) use identifiers from 30000 up.

// The program's main window: a dialog template of the program's resource script.
class WinForm {
 public:
  virtual ~WinForm() = default;
  // The id of the dialog template (DIALOGEX) in the program's resources.
  virtual int DialogId() const = 0;
  // Whether the status bar has the observer's three panels (time, date, text) or one text.
  virtual bool ThreePanelStatusBar() const = 0;
  // After the dialog exists and the logic is made: binds every control to its model (keeping
  // the WinBinding objects), sets fonts and pictures.
  virtual void Bind(HWND dialog, ProgramLogic& logic) = 0;
  // A message of the dialog that the front and the bindings do not handle themselves (resizing,
  // a rich-text box's notifications, owner-drawn controls, ...). Returns true when handled,
  // with the dialog procedure's result in result.
  virtual bool HandleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam,
                             INT_PTR& result) {
    (void)dialog, (void)message, (void)wParam, (void)lParam, (void)result;
    return false;
  }
};

class WinProgram {
 public:
  virtual ~WinProgram() = default;
  virtual const CommandLineSpec& Spec() const = 0;
  // Reads the program's own options; false with a German error text.
  virtual bool ReadOptions(const CommandLine& line, std::string& error) = 0;
  virtual DesktopSettings Desktop() const = 0;
  virtual int ShortestTickMs() const { return 10; }
  virtual int LongestTickMs() const { return 1000; }
  virtual std::unique_ptr<ProgramLogic> MakeLogic(const FrontPorts& ports) = 0;
  virtual std::unique_ptr<WinForm> MakeForm() = 0;
};

// Each program's whole WinMain/main: reads the command line (as UTF-8), installs App(), builds
// the front and runs the message loop. Returns the exit code.
// argv in UTF-8.
int RunWinProgram(WinProgram& program, int argc, char** argv);
// The same with the process's own command line (GetCommandLineW, as UTF-8): the programs'
// main().
int RunWinProgram(WinProgram& program);

}  // namespace zk::win
