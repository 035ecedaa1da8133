#pragma once
// What a program supplies to the library's front: its logic, its form bindings and its
// desktop settings. The front (WindowFront, ConsoleFront, RunProgram) owns everything else:
// the window (on the screen or without one), the message box, the status bar, the desktop
// services, the tick, the program's lifetime, the end of the session and the test hooks.
//
// The front builds a program in this order: the window, the form on it (window flavour), the
// status bar and the desktop, then the logic on all of them (MakeLogic), then the bindings of
// the form to the logic. It raises the load event, and when the program goes on (Running) it
// calls Started, starts the tick and takes up the end of the session from then on.
#include <functional>
#include <memory>
#include <string>

#include "console/CommandLine.h"
#include "runtime/Controls.h"
#include "runtime/Desktop.h"
#include "runtime/Ports.h"

class QStatusBar;

namespace zk {

struct UserFolders;

namespace qt {
class ConsoleOutput;
class FormWindow;
class Trace;
}  // namespace qt

enum class FrontKind { kWindow, kConsole };

// What the front hands a program's logic. Every port outlives the logic.
struct FrontPorts {
  FrontKind kind;
  WindowPort& window;
  MessageBoxPort& messages;
  StatusBarPort& statusBar;
  DesktopPort& desktop;
  ClockPort& clock;
  EventPumpPort& eventPump;
  BeepPort& beep;
  SettingsStorePort& settings;
  RandomPort& random;
  // Ends the program at once, without its unload sequence (a second instance, a failed start).
  std::function<void()> endAtOnce;
  // The console's lines (console flavour only; null in the window).
  qt::ConsoleOutput* console = nullptr;
  // The trace of a test that follows the run (test hook); null when nobody traces.
  qt::Trace* trace = nullptr;
};

// A program's logic as the front drives it: its window events and its tick.
class ProgramLogic {
 public:
  virtual ~ProgramLogic() = default;
  virtual FormEvents& Events() = 0;
  virtual Timer& Tick() = 0;
  // After the load event: false when the program ended during its start (a second instance),
  // so that nothing more of it runs.
  virtual bool Running() const = 0;
  // After a load that goes on: what the program does first (its command line's options, ...).
  virtual void Started() {}
  // After the event loop, when the window has unloaded (a regular end).
  virtual void Unloaded() {}
};

// The form of the window flavour: the program's widgets on the FormWindow, bound to the
// logic's control models. It unbinds when it goes.
class WindowForm {
 public:
  virtual ~WindowForm() = default;
  // The status bar of the form, and whether it has the observer's three panels (time, date,
  // text) or one text.
  virtual QStatusBar* StatusBarWidget() = 0;
  virtual bool ThreePanelStatusBar() const = 0;
  // Binds every widget to its control model (after the logic is made).
  virtual void Bind(ProgramLogic& logic) = 0;
};

// Which mouse actions on the tray icon bring the window back.
enum class TrayShows { kEveryAction, kLeftPress };

// What the desktop shows of a program besides its window.
struct DesktopSettings {
  std::string description;  // the about dialog's one line
  std::string iconFile;     // in the program folder; "telvira.png"
  TrayShows trayShows = TrayShows::kEveryAction;
  // The console flavour writes each status text as a line (else the status stays silent).
  bool consoleStatusLines = true;
};

class Program {
 public:
  virtual ~Program() = default;

  // The command line: name, title, version, help texts, the program's own options.
  virtual const CommandLineSpec& Spec() const = 0;
  // Reads the program's own options (before Qt starts); false with a German error text.
  virtual bool ReadOptions(const CommandLine& line, std::string& error) = 0;
  virtual DesktopSettings Desktop() const = 0;
  // The range of the tick's test hook (<NAME>_TICK_MS), in milliseconds.
  virtual int ShortestTickMs() const { return 10; }
  virtual int LongestTickMs() const { return 1000; }

  // The logic on the front's ports.
  virtual std::unique_ptr<ProgramLogic> MakeLogic(const FrontPorts& ports) = 0;
  // The form on the window (window flavour).
  virtual std::unique_ptr<WindowForm> MakeForm(qt::FormWindow& window) = 0;
};

}  // namespace zk
