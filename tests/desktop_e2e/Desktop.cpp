/*
 * Builds a private Linux desktop for end-to-end tests of the two programs. Start brings up Xvfb, a
 * session dbus-daemon and a panel helper (this same test binary in helper mode), and optionally
 * openbox, then connects to that bus. The helper reports tray icons line by line, which
 * NextTrayItem reads. Windows are inspected and driven through xdotool, xprop, xwininfo and
 * dbus-send, run with the session's environment, so Start must succeed before any of them is used.
 * FindControl walks the accessibility tree over the bus to find a button's screen rectangle.
 * ProgramHome gives each program a private temporary home with its own copy, data files and
 * settings, and starts it inside that session.
 */
#include "Desktop.h"

#include <signal.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <deque>
#include <filesystem>
#include <system_error>
#include <utility>

#include "QtTestSupport.h"
#include "ZKSAMMLUNG/Autostart.h"
#include "ZKSAMMLUNG2DIVFU/Scrambler.h"
#include "fakes/Fakes.h"
#include "platform/QtSettingsStore.h"

namespace zk::e2e {
namespace {

// Asks the process to end, waits up to kPatienceMs, then kills it and waits again; a process that
// is not running is left alone.
void EndProcess(QProcess& p) {
  if (p.state() == QProcess::NotRunning) return;
  p.terminate();
  if (!p.waitForFinished(kPatienceMs)) {
    p.kill();
    p.waitForFinished(kPatienceMs);
  }
}

// One accessibility object: the connection that serves it and its path.
struct Accessible {
  QString service;
  QString path;
};

QDBusMessage CallAccessible(QDBusConnection& bus, const Accessible& a, const QString& interface,
                            const QString& method, const QVariantList& args = {}) {
  // Blocking call with a 5 s timeout. On failure the reply is an error message, which callers tell
  // apart by its type.
  QDBusMessage call = QDBusMessage::createMethodCall(a.service, a.path, interface, method);
  call.setArguments(args);
  return bus.call(call, QDBus::Block, 5000);
}

QString AccessibleText(QDBusConnection& bus, const Accessible& a, const QString& property) {
  const QDBusMessage reply = CallAccessible(bus, a, "org.freedesktop.DBus.Properties", "Get",
                                            {QString("org.a11y.atspi.Accessible"), property});
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  // The value comes back wrapped in a QDBusVariant and is unwrapped to text. A failed call gives
  // an empty string, which looks the same as an empty property.
  return qvariant_cast<QDBusVariant>(reply.arguments().at(0)).variant().toString();
}

// The children of an object; false when the object does not answer as an accessible.
bool Children(QDBusConnection& bus, const Accessible& a, std::vector<Accessible>& children) {
  const QDBusMessage reply = CallAccessible(bus, a, "org.a11y.atspi.Accessible", "GetChildren");
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
  // The reply is an array of (connection name, object path) structures, because a child may be
  // served by another connection. Children are appended to the vector, which is not cleared first.
  const QDBusArgument list = qvariant_cast<QDBusArgument>(reply.arguments().at(0));
  list.beginArray();
  while (!list.atEnd()) {
    QString service;
    QDBusObjectPath path;
    list.beginStructure();
    list >> service >> path;
    list.endStructure();
    children.push_back({service, path.path()});
  }
  list.endArray();
  return true;
}

}  // namespace

bool WaitFor(const std::function<bool()>& done, int patienceMs) {
  QDeadlineTimer deadline(patienceMs);
  while (!done()) {
    // One last look after the deadline, so a condition met at the very end still counts as done.
    if (deadline.hasExpired()) return done();
    // A short pause between two looks, with this process's events let through.
    QDeadlineTimer pause(20);
    while (!pause.hasExpired()) {
      // Waiting for events up to 5 ms at a time makes the 20 ms pause without spinning. It also
      // lets QProcess read its pipes, which NextLine's canReadLine depends on.
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------------

DesktopSession::~DesktopSession() {
  // The bus connection is dropped before its daemon ends. The X clients (panel helper and window
  // manager) end before Xvfb, which goes last.
  dbus_.reset();
  QDBusConnection::disconnectFromBus("e2e");
  if (watcher_) EndProcess(*watcher_);
  if (windowManager_) EndProcess(*windowManager_);
  EndProcess(bus_);
  EndProcess(xvfb_);
}

QString DesktopSession::NextLine(QProcess& p) {
  // Empty when the process ends or the patience runs out before a whole line has arrived.
  WaitFor([&] { return p.canReadLine() || p.state() == QProcess::NotRunning; });
  if (!p.canReadLine()) return {};
  return QString::fromUtf8(p.readLine()).trimmed();
}

bool DesktopSession::Start(const Options& options, QString& why) {
  for (const char* tool : {"Xvfb", "dbus-daemon", "dbus-send", "xdotool", "xprop", "xwininfo"}) {
    // Every needed tool is checked first, so a missing one makes the tests skip with a reason
    // rather than fail midway.
    if (QStandardPaths::findExecutable(tool).isEmpty()) {
      why = QString("missing: %1 is not installed").arg(tool);
      return false;
    }
  }
  // -displayfd 1 makes Xvfb choose a free display number and write it to stdout, so parallel
  // sessions do not clash; it is read as the first line.
  xvfb_.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
  const QString display = NextLine(xvfb_);
  if (display.isEmpty()) {
    why = "Xvfb did not start: " + QString::fromUtf8(xvfb_.readAllStandardError());
    return false;
  }
  // The session bus address is written as the first line of stdout and handed to every later
  // process.
  bus_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
  busAddress_ = NextLine(bus_);
  if (busAddress_.isEmpty()) {
    why = "dbus-daemon did not start: " + QString::fromUtf8(bus_.readAllStandardError());
    return false;
  }
  env_ = QProcessEnvironment::systemEnvironment();
  env_.insert("DISPLAY", ":" + display);
  env_.insert("DBUS_SESSION_BUS_ADDRESS", busAddress_);
  env_.insert("QT_QPA_PLATFORM", "xcb");
  for (const char* name :
       {"QT_QPA_PLATFORMTHEME", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP",
        "SESSION_MANAGER", "QT_ACCESSIBILITY", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON"}) {
    // The outer desktop's session, Wayland, theme and accessibility variables are not passed on to
    // the programs started here.
    env_.remove(name);
  }
  // Leaks of the X and D-Bus libraries at a program's end are not what these tests look at.
  env_.insert("ASAN_OPTIONS", env_.value("ASAN_OPTIONS") + ":detect_leaks=0");

  watcher_ = std::make_unique<QProcess>();
  QProcessEnvironment panelEnv = env_;
  panelEnv.insert("ZK_E2E_HELPER", "panel");
  panelEnv.insert("ZK_E2E_TRAY", options.notificationArea ? "1" : "0");
  panelEnv.insert("QT_QPA_PLATFORM", "offscreen");
  watcher_->setProcessEnvironment(panelEnv);
  // The helper is this test executable run again with ZK_E2E_HELPER=panel. It prints "ready" once
  // it is up and later one "item …" line per tray icon. ZK_E2E_TRAY tells it whether to act as a
  // notification area.
  watcher_->start(QCoreApplication::applicationFilePath(), {});
  const QString ready = NextLine(*watcher_);
  if (ready != "ready") {
    why = "the panel did not start: " + ready + " " +
          QString::fromUtf8(watcher_->readAllStandardError());
    return false;
  }

  // openbox is started only when the options ask for it and it is installed; otherwise the session
  // goes on with no window manager.
  if (options.windowManager && !QStandardPaths::findExecutable("openbox").isEmpty()) {
    windowManager_ = std::make_unique<QProcess>();
    windowManager_->setProcessEnvironment(env_);
    windowManager_->setProcessChannelMode(QProcess::MergedChannels);
    windowManager_->start("openbox", {"--sm-disable"});
    // Running once it announces itself on the root window.
    const bool up = WaitFor([&] {
      // The wait ends either when openbox exits or when the root window carries
      // _NET_SUPPORTING_WM_CHECK. An early exit is therefore reported at once instead of after the
      // full patience.
      return windowManager_->state() == QProcess::NotRunning ||
             Run("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).out.contains("window id");
    });
    if (!up || windowManager_->state() == QProcess::NotRunning) {
      why = "openbox did not start: " + QString::fromUtf8(windowManager_->readAll());
      return false;
    }
  }

  // A named connection to this session's bus, not the user's; the destructor disconnects it by the
  // name "e2e".
  dbus_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(busAddress_, "e2e"));
  if (!dbus_->isConnected()) {
    why = "cannot connect to the session bus: " + dbus_->lastError().message();
    return false;
  }
  return true;
}

ToolRun DesktopSession::Run(const QString& tool, const QStringList& args) const {
  QProcess p;
  p.setProcessEnvironment(env_);
  p.start(tool, args);
  ToolRun run;
  // A tool that hangs is killed and reported in err, with exitCode left at its default. A crash
  // gives exitCode −1, and stderr is appended after any earlier text.
  if (!p.waitForFinished(kPatienceMs)) {
    p.kill();
    p.waitForFinished(kPatienceMs);
    run.err = tool + " did not end";
    return run;
  }
  run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  run.out = QString::fromUtf8(p.readAllStandardOutput());
  run.err += QString::fromUtf8(p.readAllStandardError());
  return run;
}

QStringList DesktopSession::NextTrayItem() {
  if (!watcher_) return {};
  const QStringList words = NextLine(*watcher_).split(' ');
  // Expects the helper's line "item <service> <path>". Anything else, including a timeout, gives
  // an empty list, which callers check by its size.
  if (words.size() != 3 || words[0] != "item") return {};
  return {words[1], words[2]};
}

bool DesktopSession::ClickTrayItem(const QStringList& item, const QString& method,
                                   QString& why) const {
  const ToolRun run =
      Run("dbus-send", {"--session", "--print-reply", "--dest=" + item.value(0), item.value(1),
                        "org.kde.StatusNotifierItem." + method, "int32:10", "int32:10"});
  why = run.err;
  return run.Ok();
}

QStringList DesktopSession::Windows(const QString& titlePattern, bool onlyViewable) const {
  QStringList args{"search"};
  if (onlyViewable) args << "--onlyvisible";
  args << "--name" << titlePattern;
  // Exit code 1 means: no such window. xdotool ignores the case of letters; the title must
  // match exactly (the group leader of a Qt program bears its name in small letters).
  const QRegularExpression pattern(titlePattern);
  QStringList windows;
  for (const QString& window : Run("xdotool", args).out.split('\n', Qt::SkipEmptyParts)) {
    // xdotool matches titles ignoring case, so each found window's name is checked again with the
    // case-sensitive pattern; chopped(1) drops the newline that getwindowname prints. For example,
    // "^Abc$" finds a window named "abc", but the regular expression rejects it.
    const QString title = Run("xdotool", {"getwindowname", window}).out.chopped(1);
    if (pattern.match(title).hasMatch()) windows << window;
  }
  return windows;
}

QString DesktopSession::MapState(const QString& window) const {
  const QString info = Run("xwininfo", {"-id", window}).out;
  for (const QString& line : info.split('\n')) {
    // Turns a line such as "  Map State: IsViewable" into "IsViewable"; the result is empty when
    // no such line appears.
    if (line.trimmed().startsWith("Map State:")) return line.section(':', 1).trimmed();
  }
  return {};
}

QString DesktopSession::Properties(const QString& window, const QStringList& names) const {
  return Run("xprop", QStringList{"-id", window} + names).out;
}

QString DesktopSession::FocusedWindow() const {
  const ToolRun run = Run("xdotool", {"getwindowfocus"});
  // The window id as xdotool prints it; empty when the call fails.
  return run.Ok() ? run.out.trimmed() : QString();
}

QRect DesktopSession::FindControl(const QString& windowTitle, const QString& text, QString& why) {
  QDBusConnectionInterface* names = dbus_->interface();
  if (!names) {
    why = "no bus interface";
    return {};
  }
  // why always holds the furthest point reached, so an empty QRect comes with the reason the
  // search stopped.
  const QStringList services = names->registeredServiceNames().value();
  why = "no accessible program on the bus";
  for (const QString& service : services) {
    // Only unique connection names (":…") are asked; a well-known name would lead to a connection
    // already visited under its unique name.
    if (!service.startsWith(':')) continue;
    std::vector<Accessible> windows;
    // The children of a program's accessibility root are its top-level windows; a connection that
    // does not answer as an accessible is skipped.
    if (!Children(*dbus_, {service, "/org/a11y/atspi/accessible/root"}, windows)) continue;
    for (const Accessible& window : windows) {
      if (AccessibleText(*dbus_, window, "Name") != windowTitle) continue;
      why = "no button \"" + text + "\" in the window \"" + windowTitle + "\"";
      std::deque<Accessible> todo{window};
      while (!todo.empty()) {
        const Accessible a = todo.front();
        todo.pop_front();
        std::vector<Accessible> children;
        // Breadth-first over the window's tree, so the first matching button nearest the top wins.
        // An object that does not answer just adds no children.
        Children(*dbus_, a, children);
        todo.insert(todo.end(), children.begin(), children.end());
        const QDBusMessage role =
            CallAccessible(*dbus_, a, "org.a11y.atspi.Accessible", "GetRoleName");
        if (role.arguments().isEmpty() || !role.arguments().at(0).toString().contains("button")) {
          continue;
        }
        if (AccessibleText(*dbus_, a, "Name") != text &&
            AccessibleText(*dbus_, a, "Description") != text) {
          continue;
        }
        const QDBusMessage extents = CallAccessible(*dbus_, a, "org.a11y.atspi.Component",
                                                    "GetExtents", {QVariant::fromValue(0u)});
        if (extents.type() != QDBusMessage::ReplyMessage || extents.arguments().isEmpty()) {
          why = "the button \"" + text + "\" has no place: " + extents.errorMessage();
          return {};
        }
        const QDBusArgument box = qvariant_cast<QDBusArgument>(extents.arguments().at(0));
        int x = 0, y = 0, width = 0, height = 0;
        box.beginStructure();
        box >> x >> y >> width >> height;
        box.endStructure();
        why.clear();
        return QRect(x, y, width, height);
      }
    }
  }
  return {};
}

bool DesktopSession::ClickAt(const QRect& where) const {
  // QRect::center uses right = x + w − 1. For (10, 20, 30, 40) that gives ((10 + 39) / 2, (20 +
  // 59) / 2) = (24, 39).
  const QPoint centre = where.center();
  return Run("xdotool",
             {"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "1"})
      .Ok();
}

// ---------------------------------------------------------------------------------------------

void WriteTelviraSettings(const QString& configFolder, const QStringList& login,
                          const QString& echoHost) {
  zk::qt::QtSettingsStore store(configFolder.toStdString());
  zk::StdRandom random;
  std::string text;
  // Each field is followed by a tab, so {"a", "", "b", "c"} becomes "a\t\tb\tc\t". The text passes
  // through ScrambleUnscrambleString with true and a random source before it is stored under FTP.
  for (const QString& field : login) text += field.toStdString() + "\t";
  store.SaveSetting("Telvira", "Common", "FTP", zk::ScrambleUnscrambleString(text, true, random));
  store.SaveSetting("Telvira", "Common", "UpdateType", "0");  // automatic
  store.SaveSetting("Telvira", "Common", "AccessType", "1");  // behind a router
  store.SaveSetting("Telvira", "Common", "LinkType", "0");
  store.SaveSetting("Telvira", "Common", "EchoHost", echoHost.toStdString());
}

ProgramHome::ProgramHome(const QString& name, const QString& builtProgram) : name_(name) {
  // On an invalid temporary folder, and below on a failed link and copy, the constructor returns
  // with programPath_ still empty.
  if (!dir_.isValid()) return;
  const QDir root(dir_.path());
  for (const char* folder : {"home", "config", "cache", "runtime", "work", "program"}) {
    root.mkpath(folder);
  }
  // The runtime folder is limited to its owner (mode 0700), as the XDG base directory rules
  // require for XDG_RUNTIME_DIR.
  QFile::setPermissions(dir_.path() + "/runtime",
                        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // The program with the pictures and help pages that the build put beside it.
  const QFileInfo built(builtProgram);
  const QString target = dir_.path() + "/program/" + built.fileName();
  // A link of the file itself (the program finds its folder through /proc/self/exe, which a
  // symbolic link would lead back to the build folder), or a copy.
  std::error_code error;
  std::filesystem::create_hard_link(built.absoluteFilePath().toStdString(), target.toStdString(),
                                    error);
  if (error && !QFile::copy(built.absoluteFilePath(), target)) return;
  // The data files are copied beside the program; a file that fails to copy is not reported.
  for (const QFileInfo& data : built.absoluteDir().entryInfoList({"*.png", "*.htm"}, QDir::Files)) {
    QFile::copy(data.absoluteFilePath(), dir_.path() + "/program/" + data.fileName());
  }
  programPath_ = target;
}

ProgramHome::~ProgramHome() { Stop(); }

void ProgramHome::WriteTelviraSettings(const QStringList& login, const QString& echoHost) const {
  zk::e2e::WriteTelviraSettings(ConfigFolder(), login, echoHost);
}

void ProgramHome::WriteHostorixSettings(const QString& server) const {
  QFile file(dir_.path() + "/program/Hostorix.ini");
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    // Written with CRLF line ends into the program's folder, not the configuration folder.
    file.write("[Options]\r\nServer=" + server.toUtf8() + "\r\nNoteAll=0\r\n");
  }
}

bool ProgramHome::WriteAutostartEntry() const {
  // The library writes the entry into the running program's folders: those the program
  // finds with this home's configuration folder.
  zk::fake::Application app;
  app.folders = zk::fake::FoldersFrom({{"XDG_CONFIG_HOME", ConfigFolder().toStdString()}});
  // Makes app the current application for the library call below and undoes that when the scope
  // ends.
  const zk::fake::ScopedApp scopedApp(app);
  return zk::SetAutostartEntry(name_.toStdString(),
                               {programPath_.toStdString(), zk::kAutostartSwitch}, false, false);
}

void ProgramHome::Start(const DesktopSession& desktop, const QStringList& args,
                        const QProcessEnvironment& extra) {
  // A process still running from an earlier Start is ended first, so one home runs at most one
  // process.
  Stop();
  QProcessEnvironment env = desktop.Environment();
  env.insert("HOME", dir_.path() + "/home");
  env.insert("XDG_CONFIG_HOME", ConfigFolder());
  env.insert("XDG_CACHE_HOME", dir_.path() + "/cache");
  env.insert("XDG_RUNTIME_DIR", dir_.path() + "/runtime");
  // A message of Telvira goes to a file instead of a box that nobody closes.
  env.insert("TELVIRA_TEST_MESSAGE_LOG", MessageLogPath());
  // Inserted last, so the caller's variables override both the session's and this home's.
  env.insert(extra);
  process_ = std::make_unique<QProcess>();
  process_->setProcessEnvironment(env);
  process_->setWorkingDirectory(WorkFolder());
  // Standard output is discarded; standard error stays in the pipe for Errors.
  process_->setStandardOutputFile(QProcess::nullDevice());
  process_->start(programPath_, args);
  process_->waitForStarted(kPatienceMs);
}

bool ProgramHome::Running() const { return process_ && process_->state() != QProcess::NotRunning; }

void ProgramHome::Stop() {
  if (process_) EndProcess(*process_);
}

QString ProgramHome::Errors() {
  // readAllStandardError drains the buffer, so each call returns only what arrived since the
  // previous one.
  return process_ ? QString::fromUtf8(process_->readAllStandardError()) : QString();
}

}  // namespace zk::e2e
