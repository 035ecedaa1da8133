#pragma once
// A desktop for the real programs: an X server (Xvfb), a D-Bus session bus of its own, the
// panel's StatusNotifierWatcher where a notification area is wanted, a window manager
// (openbox) where one is installed, and a home of the program's own. The programs are the
// built `telvira` and `hostorix`, started as the desktop starts them; the tests look at their
// windows with the X tools (xdotool, xprop), click the tray icon as a panel does (dbus-send)
// and find controls on the screen through the programs' accessibility interface (AT-SPI on the
// session bus), so that xdotool can click them.
#include <QDBusConnection>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <vector>

namespace zk::e2e {

// A generous bound for every wait: only a broken behaviour ever gets near it.
inline constexpr int kPatienceMs = 30000;

// Polls done() (letting this process's events through) until it is true or the patience is
// used up; returns done().
bool WaitFor(const std::function<bool()>& done, int patienceMs = kPatienceMs);

// The result of a tool run to its end.
struct ToolRun {
  int exitCode = -1;  // -1: did not start or did not end
  QString out;
  QString err;
  bool Ok() const { return exitCode == 0; }
};

class DesktopSession {
 public:
  struct Options {
    bool notificationArea = true;  // the panel's StatusNotifierWatcher on the bus
    bool windowManager = true;     // openbox, where it is installed
  };

  DesktopSession() = default;
  ~DesktopSession();
  DesktopSession(const DesktopSession&) = delete;
  DesktopSession& operator=(const DesktopSession&) = delete;

  // Starts the X server (1024x768x24), the bus and what the options ask for. On failure
  // returns false with the reason in why; a missing tool gives a reason starting "missing:".
  bool Start(const Options& options, QString& why);

  bool HasWindowManager() const { return windowManager_ != nullptr; }
  const QProcessEnvironment& Environment() const { return env_; }
  QString Display() const { return env_.value("DISPLAY"); }

  // Runs a tool on this desktop and waits for its end.
  ToolRun Run(const QString& tool, const QStringList& args) const;

  // The next tray icon that registered with the watcher, as "<service>", "<path>"; empty when
  // none came.
  QStringList NextTrayItem();
  // Calls a method of the tray item as the panel does (x, y of the click); false when the
  // call failed, with the reason in why.
  bool ClickTrayItem(const QStringList& item, const QString& method, QString& why) const;

  // The windows whose title matches the regular expression (xdotool search --name), all of
  // them or only the viewable ones.
  QStringList Windows(const QString& titlePattern, bool onlyViewable) const;
  // The map state of a window as xwininfo names it ("IsViewable", "IsUnMapped", ...).
  QString MapState(const QString& window) const;
  // The window's properties as xprop prints them.
  QString Properties(const QString& window, const QStringList& names) const;
  // The window that has the keyboard focus (xdotool getwindowfocus), or "".
  QString FocusedWindow() const;

  // Where a control of a program is on the screen, found through the program's accessibility
  // objects on the bus: the first object whose name or description is text, in a window whose
  // title is windowTitle. An empty rectangle when there is none (why says what went wrong).
  QRect FindControl(const QString& windowTitle, const QString& text, QString& why);

  // A click of the left button in the middle of the rectangle (screen coordinates).
  bool ClickAt(const QRect& where) const;

 private:
  QString NextLine(QProcess& p);
  void Stop(QProcess& p);

  QProcess xvfb_;
  QProcess bus_;
  std::unique_ptr<QProcess> watcher_;
  std::unique_ptr<QProcess> windowManager_;
  QProcessEnvironment env_;
  QString busAddress_;
  std::unique_ptr<QDBusConnection> dbus_;
};

// A home of one program: config, cache, runtime and working folders, and a program folder
// with a copy of the built program and its pictures and help pages. Starts the program with
// that home on a desktop and ends it again.
// Telvira's settings in the config folder as the program stores them: the login scrambled by
// the program's own scrambler, automatic mode behind a router, and the IP-echo host given.
void WriteTelviraSettings(const QString& configFolder, const QStringList& login,
                          const QString& echoHost);

class ProgramHome {
 public:
  // name: "Telvira" or "Hostorix"; builtProgram: the path of the built program file.
  ProgramHome(const QString& name, const QString& builtProgram);
  ~ProgramHome();
  ProgramHome(const ProgramHome&) = delete;
  ProgramHome& operator=(const ProgramHome&) = delete;

  bool Ok() const { return dir_.isValid() && !programPath_.isEmpty(); }
  QString ProgramPath() const { return programPath_; }
  QString ConfigFolder() const { return dir_.path() + "/config"; }
  QString WorkFolder() const { return dir_.path() + "/work"; }
  QString MessageLogPath() const { return dir_.path() + "/messages.log"; }

  // Telvira's settings in this home (see the free function).
  void WriteTelviraSettings(const QStringList& login, const QString& echoHost) const;
  // Hostorix's settings file in its program folder.
  void WriteHostorixSettings(const QString& server) const;
  // The program's autostart entry, as its check box writes it.
  bool WriteAutostartEntry() const;

  // Starts the program on the desktop with the arguments and extra environment.
  void Start(const DesktopSession& desktop, const QStringList& args,
             const QProcessEnvironment& extra = {});
  bool Running() const;
  // Ends the program as a logout does (SIGTERM), killing it when it does not end.
  void Stop();
  QString Errors();  // what it wrote to standard error so far

 private:
  QString name_;
  QTemporaryDir dir_;
  QString programPath_;
  std::unique_ptr<QProcess> process_;
};

}  // namespace zk::e2e
