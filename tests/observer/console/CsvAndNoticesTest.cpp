// The real `hostorix --headless` with its CSV log and its notices: `--csv` writes one row per
// probe while the run goes on, named like the RTF log, and is stored as a setting; with
// "Benachrichtigen" on, a desktop notification service on a private session bus gets one notice
// per change between online and not reachable, and none for the first or a repeated result.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <string>
#include <vector>

#include "Sandbox.h"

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

int Count(const std::vector<std::string>& rows, const std::string& part) {
  int n = 0;
  for (const std::string& r : rows) n += r.find(part) != std::string::npos ? 1 : 0;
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
      R"(^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)\+05:30;127\.0\.0\.1;(online|nicht erreichbar);$)"));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i]);
    const QRegularExpressionMatch m = rowForm.match(QString::fromStdString(rows[i]));
    ASSERT_TRUE(m.hasMatch());
    EXPECT_EQ(m.captured(2).toStdString() == "online", results[i].substr(20) == kOnline);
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
  EXPECT_EQ(rows.front().substr(rows.front().size() - 18), ";127.0.0.1;online;");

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

TEST(HostorixNoticeTest, TheNotificationServiceGetsEachChangeAndNothingElse) {
  Sandbox sandbox;
  ASSERT_TRUE(sandbox.Valid());
  NoticeService service(sandbox.Path("runtime"));
  ASSERT_TRUE(service.Ready()) << service.Errors().toStdString();
  Listener listener;
  ASSERT_TRUE(listener.Listen()) << listener.Error().toStdString();
  const int port = listener.Port();
  // Every result in the log, so that the test sees each probe.
  WriteSettings(sandbox, "NoteAll=1\nNotify=1\n");
  QProcessEnvironment env = sandbox.Environment();
  env.insert(QStringLiteral("HOSTORIX_PROBE_PORT"), QString::number(port));
  env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), service.Address());

  HostorixRun run(sandbox, {"--headless", "--host", "127.0.0.1", "--interval=10"}, env);
  ASSERT_TRUE(run.Started());
  const auto results = [&](const std::string& text) {
    int n = 0;
    for (const std::string& line : Lines(run.out)) n += Stamped(line) && line.substr(20) == text;
    return n;
  };
  // Online twice (the first result is no change), then not reachable twice, then online twice.
  ASSERT_TRUE(run.WaitUntil([&] { return results(kOnline) >= 2; })) << run.out.toStdString();
  listener.Stop();
  ASSERT_TRUE(run.WaitUntil([&] { return results(kOffline) >= 2; })) << run.out.toStdString();
  ASSERT_TRUE(listener.Listen(QHostAddress(QHostAddress::LocalHost), port))
      << listener.Error().toStdString();
  const int onlineBefore = results(kOnline);
  ASSERT_TRUE(run.WaitUntil([&] { return results(kOnline) >= onlineBefore + 2; }))
      << run.out.toStdString();
  ASSERT_TRUE(run.Terminate());
  EXPECT_EQ(run.ExitCode(), 0) << run.err.toStdString();
  EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();

  const std::vector<std::string> expected = {
      "Hostorix|Hostorix: Server nicht erreichbar|127.0.0.1 ist nicht erreichbar!",
      "Hostorix|Hostorix: Server wieder online|127.0.0.1 ist wieder online."};
  RunUntil([&] { return service.Notices().size() >= expected.size(); });
  // A notice too many would come right behind the last one.
  RunUntil([&] { return service.Notices().size() > expected.size(); }, 300);
  EXPECT_EQ(service.Notices(), expected) << run.out.toStdString();
}

}  // namespace
}  // namespace hostorix::test
