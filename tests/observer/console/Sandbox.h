#pragma once
// A folder of its own for each run of the real `hostorix`: a copy of the program with its data
// files (the folder made read-only, so that the settings go to the private configuration folder
// where permissions bind), a home, configuration, cache and runtime folder, and a working folder
// for the log file. The environment has no display at all. A listener on 127.0.0.1 that takes
// each connection and closes it again stands for the web server; the program probes its port
// through the test hook HOSTORIX_PROBE_PORT, and HOSTORIX_TICK_MS makes a tick short.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <functional>
#include <string>
#include <vector>

#include "../Listener.h"
#include "QtTestSupport.h"

namespace hostorix::test {

using zk::qt::test::kPatienceMs;
using zk::qt::test::RunUntil;

// The tick of the test runs: the ten-second interval passes in half a second.
inline constexpr const char* kTickMs = "50";

class Sandbox {
 public:
  explicit Sandbox(bool withDataFiles = true) {
    const QDir root(dir_.path());
    for (const char* sub : {"program", "home", "config", "cache", "runtime", "work"}) {
      root.mkpath(QLatin1String(sub));
    }
    QFile::setPermissions(Path("runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile::copy(QStringLiteral(ZK_HOSTORIX_PATH), Program());
    if (withDataFiles) {
      const QDir built = QFileInfo(QStringLiteral(ZK_HOSTORIX_PATH)).dir();
      for (const char* name :
           {"hilfe.htm", "hostorix.png", "banner_maker.png", "banner_partner.png"}) {
        QFile::copy(built.filePath(QLatin1String(name)), Path("program/") + QLatin1String(name));
      }
    }
    SetReadOnly(Path("program"), true);
  }
  ~Sandbox() {
    // Writable again, so that everything in it can go.
    SetReadOnly(Path("program"), false);
    SetReadOnly(Path("work"), false);
  }
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  bool Valid() const { return dir_.isValid() && QFileInfo(Program()).isExecutable(); }
  QString Path(const char* relative) const {
    return QDir(dir_.path()).filePath(QLatin1String(relative));
  }
  QString Program() const { return Path("program/hostorix"); }
  // Where the program keeps its settings: next to itself where it may write there (as root it
  // may even in a read-only folder), else in the configuration folder.
  QString SettingsFile() const {
    if (::access(QFile::encodeName(Path("program")).constData(), W_OK) == 0) {
      return Path("program/Hostorix.ini");
    }
    return Path("config/Hostorix/Hostorix.ini");
  }

  // No display, no colours, no hooks but the tick.
  QProcessEnvironment Environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name :
         {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_CONFIG_DIRS", "NO_COLOR",
          "HOSTORIX_PROBE_PORT", "HOSTORIX_TRACE", "DBUS_SESSION_BUS_ADDRESS"}) {
      env.remove(QLatin1String(name));
    }
    env.insert(QStringLiteral("HOME"), Path("home"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), Path("config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), Path("cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Path("runtime"));
    env.insert(QStringLiteral("HOSTORIX_TICK_MS"), QLatin1String(kTickMs));
    return env;
  }

  static void SetReadOnly(const QString& path, bool readOnly) {
    const QFileDevice::Permissions read = QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                          QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                          QFileDevice::ReadOther | QFileDevice::ExeOther;
    QFile::setPermissions(path, readOnly ? read : read | QFileDevice::WriteOwner);
  }

 private:
  QTemporaryDir dir_;
};

// A short run (an answer to the command line): its exit code and both outputs.
struct Answer {
  bool finished = false;
  int exitCode = -1;
  QByteArray out;
  QByteArray err;
};

inline Answer RunToEnd(const Sandbox& sandbox, const QStringList& args) {
  QProcess process;
  process.setProcessEnvironment(sandbox.Environment());
  process.setWorkingDirectory(sandbox.Path("work"));
  process.start(sandbox.Program(), args);
  Answer answer;
  answer.finished = process.waitForFinished(kPatienceMs);
  if (!answer.finished) {
    process.kill();
    process.waitForFinished(kPatienceMs);
  }
  answer.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  answer.out = process.readAllStandardOutput();
  answer.err = process.readAllStandardError();
  return answer;
}

// The lines of a text, without the line breaks (and the CR a terminal puts before them).
inline std::vector<std::string> Lines(const QByteArray& text) {
  std::vector<std::string> lines;
  for (QByteArray line : text.split('\n')) {
    if (line.endsWith('\r')) line.chop(1);
    lines.push_back(line.toStdString());
  }
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// "yyyy.mm.dd hh:mm:ss " at the start of a log line.
inline bool Stamped(const std::string& line) {
  static const QRegularExpression stamp(QStringLiteral(R"(^\d{4}\.\d\d\.\d\d \d\d:\d\d:\d\d )"));
  return stamp.match(QString::fromStdString(line)).hasMatch();
}

// The INI file's lines.
inline QList<QByteArray> IniLines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().trimmed().split('\n');
}

// A running `hostorix`, followed through its outputs.
class HostorixRun {
 public:
  // reader: where standard output goes instead of the test (started by the test after).
  HostorixRun(const Sandbox& sandbox, const QStringList& args, const QProcessEnvironment& env,
              QProcess* reader = nullptr) {
    process_.setProcessEnvironment(env);
    if (reader != nullptr) process_.setStandardOutputProcess(reader);
    process_.setWorkingDirectory(sandbox.Path("work"));
    QObject::connect(&process_, &QProcess::readyReadStandardOutput,
                     [this] { out += process_.readAllStandardOutput(); });
    QObject::connect(&process_, &QProcess::readyReadStandardError,
                     [this] { err += process_.readAllStandardError(); });
    process_.start(sandbox.Program(), args);
    started_ = process_.waitForStarted(kPatienceMs);
  }
  ~HostorixRun() {
    if (Running()) {
      process_.kill();
      process_.waitForFinished(kPatienceMs);
    }
  }
  HostorixRun(const HostorixRun&) = delete;
  HostorixRun& operator=(const HostorixRun&) = delete;

  bool Started() const { return started_; }
  bool Running() const { return process_.state() != QProcess::NotRunning; }
  // Until a line on standard output ends with the text (or the program has ended).
  bool WaitForLine(const std::string& text) {
    const auto seen = [&] {
      for (const std::string& line : Lines(out)) {
        if (line.size() >= text.size() &&
            line.compare(line.size() - text.size(), text.size(), text) == 0) {
          return true;
        }
      }
      return false;
    };
    RunUntil([&] { return seen() || !Running(); });
    return seen();
  }
  bool WaitUntil(const std::function<bool()>& done) {
    return RunUntil([&] { return done() || !Running(); }) && done();
  }
  // SIGTERM, as the service manager sends it; true when the program then ended.
  bool Terminate() { return EndBy(SIGTERM); }
  // Sends the signal and waits for the end; true when the program then ended.
  bool EndBy(int signal) {
    // Never 0 or less: kill() would signal the test's whole process group.
    const auto pid = static_cast<pid_t>(process_.processId());
    if (pid <= 0 || ::kill(pid, signal) != 0) return false;
    return WaitForEnd();
  }
  // Until the program has ended (by itself or a signal sent before); true when it has, with
  // everything it wrote read.
  bool WaitForEnd() {
    if (!RunUntil([&] { return !Running(); })) return false;
    out += process_.readAllStandardOutput();
    err += process_.readAllStandardError();
    return true;
  }
  bool NormalExit() const { return process_.exitStatus() == QProcess::NormalExit; }
  int ExitCode() const { return process_.exitCode(); }
  qint64 Pid() const { return process_.processId(); }

  QByteArray out;
  QByteArray err;

 private:
  QProcess process_;
  bool started_ = false;
};

inline std::string Canonical(const std::string& path) {
  return QFileInfo(QString::fromStdString(path)).canonicalFilePath().toStdString();
}

// The one log file in a folder, "Protokoll vom dd.mm.yyyy hh-mm-ss.rtf".
inline QString LogFileIn(const QString& folder) {
  const QStringList files = QDir(folder).entryList({QStringLiteral("*.rtf")}, QDir::Files);
  if (files.size() != 1) return {};
  static const QRegularExpression name(
      QStringLiteral(R"(^Protokoll vom \d\d\.\d\d\.\d{4} \d\d-\d\d-\d\d\.rtf$)"));
  if (!name.match(files[0]).hasMatch()) return {};
  return QDir(folder).filePath(files[0]);
}

}  // namespace hostorix::test
