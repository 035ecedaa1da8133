// The real `hostorix --headless` with its CSV log and its notices: `--csv` writes one row per
// probe while the run goes on, named like the RTF log, and is stored as a setting; with
// "Benachrichtigen" on, a desktop notification service on a private session bus gets one notice
// per change between online and not reachable, and none for the first or a repeated result.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <string>
#include <vector>

#include "Sandbox.h"
#include "SniWatcher.h"

namespace hostorix::test {
namespace {

const std::string kOnline = "OK: 127.0.0.1 ist online.";
const std::string kOffline = "ERROR: 127.0.0.1 ist nicht erreichbar!";

void WriteSettings(const Sandbox& sandbox, const QByteArray& options) {
  const QString ini = sandbox.SettingsFile();
  ASSERT_TRUE(QFileInfo(ini).dir().mkpath(QStringLiteral(".")));
  QFile f(ini);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("[Options]\n" + options);
}

// The one CSV log in a folder, "Protokoll vom dd.mm.yyyy hh-mm-ss.csv".
QString CsvFileIn(const QString& folder) {
  const QStringList files = QDir(folder).entryList({QStringLiteral("*.csv")}, QDir::Files);
  if (files.size() != 1) return {};
  static const QRegularExpression name(
      QStringLiteral(R"(^Protokoll vom \d\d\.\d\d\.\d{4} \d\d-\d\d-\d\d\.csv$)"));
  if (!name.match(files[0]).hasMatch()) return {};
  return QDir(folder).filePath(files[0]);
}

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The rows of the CSV log after its header; each must end with CR LF.
std::vector<std::string> CsvRows(const QString& path) {
  const QByteArray text = ReadAll(path);
  std::vector<std::string> rows;
  for (const QByteArray& row : text.split('\n')) {
    if (row.isEmpty()) continue;
    if (!row.endsWith('\r')) return {"<row without CR LF: " + row.toStdString() + ">"};
    rows.push_back(row.chopped(1).toStdString());
  }
  if (rows.empty() || rows.front() != "Zeit;Host;Ergebnis;Verbindungsaufbau (ms)") {
    return {"<no header: " + text.toStdString() + ">"};
  }
  rows.erase(rows.begin());
  return rows;
}

int Count(const std::vector<std::string>& rows, const std::string& piece) {
  int n = 0;
  for (const std::string& r : rows) n += r.find(piece) != std::string::npos ? 1 : 0;
  return n;
}

TEST(HostorixCsvTest, CsvWritesOneRowPerProbeWhileTheRunGoesOn) {
  Listener listener;
  ASSERT_TRUE(listener.Listen()) << listener.Error().toStdString();
  Sandbox sandbox;
  ASSERT_TRUE(sandbox.Valid());
  // Every result in the log too, so that each row has its log line to compare with.
  WriteSettings(sandbox, "NoteAll=1\n");
  QProcessEnvironment env = sandbox.Environment();
  env.insert(QStringLiteral("HOSTORIX_PROBE_PORT"), QString::number(listener.Port()));
  // A zone five and a half hours east of Greenwich, without summer time.
  env.insert(QStringLiteral("TZ"), QStringLiteral("XYZ-5:30"));

  HostorixRun run(sandbox, {"--headless", "--csv", "--host", "127.0.0.1", "--interval=10"}, env);
  ASSERT_TRUE(run.Started());
  QString csv;
  // The rows are in the file while the program runs.
  ASSERT_TRUE(run.WaitUntil([&] {
    csv = CsvFileIn(sandbox.Path("work"));
    return !csv.isEmpty() && Count(CsvRows(csv), ";online;") >= 2;
  })) << run.out.toStdString()
      << run.err.toStdString();
  listener.Stop();
  ASSERT_TRUE(run.WaitUntil([&] { return Count(CsvRows(csv), ";nicht erreichbar;") >= 1; }))
      << ReadAll(csv).toStdString();
  ASSERT_TRUE(run.Terminate());
  EXPECT_EQ(run.ExitCode(), 0) << run.err.toStdString();
  EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
  EXPECT_TRUE(IniLines(sandbox.SettingsFile()).contains("CsvLog=1"))
      << IniLines(sandbox.SettingsFile()).join('|').toStdString();

  // One row per probe: each result line of the log has its row, in order, with its time.
  std::vector<std::string> results;
  for (const std::string& line : Lines(run.out)) {
    if (Stamped(line) && (line.substr(20) == kOnline || line.substr(20) == kOffline)) {
      results.push_back(line);
    }
  }
  const std::vector<std::string> rows = CsvRows(csv);
  ASSERT_EQ(rows.size(), results.size()) << ReadAll(csv).toStdString() << run.out.toStdString();
  static const QRegularExpression rowForm(QStringLiteral(
      R"(^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)\+05:30;127\.0\.0\.1;(online;\d+|nicht erreichbar;)$)"));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i]);
    const QRegularExpressionMatch m = rowForm.match(QString::fromStdString(rows[i]));
    ASSERT_TRUE(m.hasMatch());
    // An online row carries its connect time in milliseconds; a failed one none.
    EXPECT_EQ(m.captured(2).startsWith(QStringLiteral("online;")),
              results[i].substr(20) == kOnline);
    // The row's time is the log line's, or the next second when the clock turned in between.
    const QDateTime rowTime = QDateTime::fromString(m.captured(1), Qt::ISODate);
    const QDateTime lineTime = QDateTime::fromString(
        QString::fromStdString(results[i].substr(0, 19)), QStringLiteral("yyyy.MM.dd HH:mm:ss"));
    ASSERT_TRUE(rowTime.isValid() && lineTime.isValid());
    const qint64 apart = lineTime.secsTo(rowTime);
    EXPECT_TRUE(apart == 0 || apart == -1 || apart == 1) << results[i];
  }
  const std::string last = ";127.0.0.1;nicht erreichbar;";
  EXPECT_EQ(rows.back().substr(rows.back().size() - last.size()), last);
  EXPECT_NE(rows.front().find(";127.0.0.1;online;"), std::string::npos) << rows.front();

  // The RTF log of the run lies beside it.
  EXPECT_FALSE(LogFileIn(sandbox.Path("work")).isEmpty())
      << QDir(sandbox.Path("work")).entryList().join(',').toStdString();
}

TEST(HostorixCsvTest, WithoutTheOptionNoCsv) {
  Listener listener;
  ASSERT_TRUE(listener.Listen());
  Sandbox sandbox;
  ASSERT_TRUE(sandbox.Valid());
  QProcessEnvironment env = sandbox.Environment();
  env.insert(QStringLiteral("HOSTORIX_PROBE_PORT"), QString::number(listener.Port()));
  HostorixRun run(sandbox, {"--headless", "--host", "127.0.0.1", "--interval=10"}, env);
  ASSERT_TRUE(run.Started());
  ASSERT_TRUE(run.WaitForLine(kOnline)) << run.out.toStdString() << run.err.toStdString();
  ASSERT_TRUE(run.Terminate());
  EXPECT_TRUE(QDir(sandbox.Path("work")).entryList({QStringLiteral("*.csv")}).isEmpty());
  EXPECT_FALSE(LogFileIn(sandbox.Path("work")).isEmpty());
}

// Waits for the process's next line of output; "" when none comes.
QString NextLine(QProcess& p) {
  if (!RunUntil([&] { return p.canReadLine() || p.state() == QProcess::NotRunning; })) return {};
  return p.canReadLine() ? QString::fromUtf8(p.readLine()).trimmed() : QString();
}

// A private session bus and a notification service on it; both end with the object.
class NoticeService {
 public:
  explicit NoticeService(const QString& folder) {
    bus_.start(QStringLiteral("dbus-daemon"),
               {"--session", "--nofork", "--print-address=1",
                "--address=unix:path=" + QDir(folder).filePath(QStringLiteral("bus"))});
    if (!bus_.waitForStarted(kPatienceMs)) return;
    RunUntil([&] {
      bus_.waitForReadyRead(50);
      address_ += bus_.readAllStandardOutput();
      return address_.contains('\n');
    });
    address_ = address_.trimmed();
    if (address_.isEmpty()) return;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(address_));
    service_.setProcessEnvironment(env);
    QObject::connect(&service_, &QProcess::readyReadStandardOutput,
                     [this] { out_ += service_.readAllStandardOutput(); });
    service_.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(ZK_NOTIFICATION_SERVICE)});
    ready_ = service_.waitForStarted(kPatienceMs) && RunUntil([&] {
               return out_.startsWith("ready\n") || service_.state() == QProcess::NotRunning;
             }) &&
             out_.startsWith("ready\n");
  }
  ~NoticeService() {
    for (QProcess* p : {&service_, &bus_}) {
      if (p->state() != QProcess::NotRunning) {
        p->terminate();
        if (!p->waitForFinished(kPatienceMs)) p->kill();
        p->waitForFinished(kPatienceMs);
      }
    }
  }
  NoticeService(const NoticeService&) = delete;
  NoticeService& operator=(const NoticeService&) = delete;

  bool Ready() const { return ready_; }
  QString Address() const { return QString::fromUtf8(address_); }
  QString Errors() { return QString::fromUtf8(service_.readAllStandardError()); }
  // The notices received so far, "<app>|<summary>|<body>".
  std::vector<std::string> Notices() const {
    std::vector<std::string> notices = Lines(out_);
    if (!notices.empty()) notices.erase(notices.begin());  // "ready"
    return notices;
  }

 private:
  QProcess bus_;
  QProcess service_;
  QByteArray address_;
  QByteArray out_;
  bool ready_ = false;
};

// Runs hostorix with "Benachrichtigen" on against a listener that answers, goes away and comes
// back, each for two probes at least, and returns the notices the service got, as
// "<app>|<summary>|<body>".
std::vector<std::string> NoticesOfARun(Sandbox& sandbox, NoticeService& service,
                                       const QStringList& frontArgs, QProcessEnvironment env) {
  Listener listener;
  EXPECT_TRUE(listener.Listen()) << listener.Error().toStdString();
  const int port = listener.Port();
  // Every result in the log, so that the test sees each probe.
  WriteSettings(sandbox, "NoteAll=1\nNotify=1\n");
  env.insert(QStringLiteral("HOSTORIX_PROBE_PORT"), QString::number(port));
  env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), service.Address());
  // The window's lines reach the test through the trace (the console writes them out anyway).
  env.insert(QStringLiteral("HOSTORIX_TRACE"), QStringLiteral("1"));

  HostorixRun run(sandbox, frontArgs + QStringList{"--host", "127.0.0.1", "--interval=10"}, env);
  EXPECT_TRUE(run.Started());
  const auto results = [&](const std::string& text) {
    int n = 0;
    const QByteArray all = run.out + run.err;
    for (const QByteArray& line : all.split('\n')) {
      // The trace's log lines: "<tick>\tlog\t<colour>\t<stamp> <text>".
      n += line.contains("\tlog\t") && line.trimmed().endsWith(QByteArray::fromStdString(text)) ? 1
                                                                                                : 0;
    }
    return n;
  };
  // Online twice (the first result is no change), then not reachable twice, then online twice.
  if (!run.WaitUntil([&] { return results(kOnline) >= 2; })) {
    ADD_FAILURE() << "no results: " << run.out.toStdString() << run.err.toStdString();
    return {};
  }
  listener.Stop();
  EXPECT_TRUE(run.WaitUntil([&] { return results(kOffline) >= 2; })) << run.out.toStdString();
  EXPECT_TRUE(listener.Listen(QHostAddress(QHostAddress::LocalHost), port))
      << listener.Error().toStdString();
  const int onlineBefore = results(kOnline);
  EXPECT_TRUE(run.WaitUntil([&] { return results(kOnline) >= onlineBefore + 2; }))
      << run.out.toStdString();
  EXPECT_TRUE(run.Terminate());
  EXPECT_EQ(run.ExitCode(), 0) << run.err.toStdString();

  RunUntil([&] { return service.Notices().size() >= 2; });
  // A notice too many would come right behind the last one.
  RunUntil([&] { return service.Notices().size() > 2; }, 300);
  return service.Notices();
}

// The notices of that run, as the application app sends them.
std::vector<std::string> ExpectedNotices(const std::string& app) {
  return {app + "|Hostorix: Server nicht erreichbar|127.0.0.1 ist nicht erreichbar!",
          app + "|Hostorix: Server wieder online|127.0.0.1 ist wieder online."};
}

TEST(HostorixNoticeTest, TheNotificationServiceGetsEachChangeAndNothingElse) {
  Sandbox sandbox;
  ASSERT_TRUE(sandbox.Valid());
  NoticeService service(sandbox.Path("runtime"));
  ASSERT_TRUE(service.Ready()) << service.Errors().toStdString();
  // No display, no notification area: the console goes to the notification service itself.
  EXPECT_EQ(NoticesOfARun(sandbox, service, {"--headless"}, sandbox.Environment()),
            ExpectedNotices("Hostorix"));
}

// The window on an X server whose panel has a notification area (a StatusNotifierWatcher on the
// session bus, served by this test): the notices are the tray icon's messages, which Qt hands
// to the same notification service.
TEST(HostorixNoticeTest, TheWindowShowsEachChangeAsTheTrayIconsMessage) {
  if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
    GTEST_SKIP() << "Xvfb is not installed";
  }
  Sandbox sandbox;
  ASSERT_TRUE(sandbox.Valid());
  NoticeService service(sandbox.Path("runtime"));
  ASSERT_TRUE(service.Ready()) << service.Errors().toStdString();
  QProcess xvfb;
  xvfb.start(QStringLiteral("Xvfb"),
             {"-displayfd", "1", "-screen", "0", "800x600x24", "-nolisten", "tcp"});
  const QString display = NextLine(xvfb);
  ASSERT_FALSE(display.isEmpty()) << xvfb.readAllStandardError().toStdString();

  QDBusConnection panel = QDBusConnection::connectToBus(service.Address(), "panel");
  ASSERT_TRUE(panel.isConnected());
  zk::qt::test::StatusNotifierWatcher watcher;
  ASSERT_TRUE(panel.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                                   QDBusConnection::ExportAllContents));
  ASSERT_TRUE(panel.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
  int items = 0;
  QObject::connect(&watcher, &zk::qt::test::StatusNotifierWatcher::StatusNotifierItemRegistered,
                   [&] { ++items; });

  // The window logs from its start when its autostart entry is there.
  ASSERT_TRUE(QDir(sandbox.Path("config")).mkpath(QStringLiteral("autostart")));
  {
    QFile entry(sandbox.Path("config/autostart/Hostorix.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Hostorix\nExec=" +
                QFile::encodeName(sandbox.Program()) + " /AUTOSTART\n");
  }
  QProcessEnvironment env = sandbox.Environment();
  env.insert(QStringLiteral("DISPLAY"), ":" + display);
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  env.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
  env.insert(QStringLiteral("ASAN_OPTIONS"),
             qEnvironmentVariable("ASAN_OPTIONS") + ":detect_leaks=0");
  // Qt's tray icon sends them under the program's own name; DesktopNotifier's own call (no
  // notification area) would say "Hostorix".
  EXPECT_EQ(NoticesOfARun(sandbox, service, {}, env), ExpectedNotices("hostorix"));
  EXPECT_GE(items, 1) << "the tray icon never registered with the panel";

  panel.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
  QDBusConnection::disconnectFromBus(QStringLiteral("panel"));
  xvfb.terminate();
  xvfb.waitForFinished(kPatienceMs);
}

}  // namespace
}  // namespace hostorix::test
