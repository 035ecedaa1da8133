// The real `hostorix` loses no log: a run killed with SIGKILL leaves its journal, and the next
// start (window or console) saves it as that run's RTF log with a closing line and says where;
// two runs ending in the same second in one folder keep two logs; a working folder on a full
// file system keeps no partial file, and the whole log goes to the home folder.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <set>
#include <string>
#include <vector>

#include "Journal.h"
#include "Sandbox.h"
#include "fixtures/PrivateNetwork.h"

// Qt's "emit" keyword would break the reader, which uses the word as a name.
#pragma push_macro("emit")
#undef emit
#include "RtfReader.h"
#pragma pop_macro("emit")

namespace hostorix::test {
namespace {

const std::string kSaved = "Protokoll gespeichert: ";
const std::string kRecovered =
    "Protokoll eines nicht regul\u00E4r beendeten Laufs wiederhergestellt: ";
const std::string kOnline = "OK: 127.0.0.1 ist online.";

QString JournalFolder(const Sandbox& sandbox) { return sandbox.Path("home/.local/state/hostorix"); }

QStringList JournalsIn(const Sandbox& sandbox) {
  return QDir(JournalFolder(sandbox)).entryList({QStringLiteral("*.journal")}, QDir::Files);
}

// Every entry of a folder, hidden ones included.
QStringList EntriesOf(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

std::string ReadAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().toStdString();
}

std::vector<std::string> RtfTexts(const QString& path) {
  const RtfDocument doc = ReadRtf(ReadAll(path));
  EXPECT_TRUE(doc.ok) << doc.error << " in " << path.toStdString();
  std::vector<std::string> texts;
  for (const RtfParagraph& p : doc.paragraphs) texts.push_back(p.text);
  return texts;
}

std::string Stamped(const JournalEntry& line) {
  return zk::FormatDateTime(line.time, "yyyy.mm.dd hh:mm:ss ") + line.text;
}

// The whole lines of the one journal in the folder.
std::vector<JournalEntry> JournalLines(const Sandbox& sandbox) {
  const QStringList journals = JournalsIn(sandbox);
  if (journals.size() != 1) return {};
  return ParseJournal(ReadAll(QDir(JournalFolder(sandbox)).filePath(journals[0]))).lines;
}

// Every result is logged (the program's stored setting), so a run logs a line per probe.
void LogEveryResult(const Sandbox& sandbox) {
  const QString ini = sandbox.SettingsFile();
  QFileInfo(ini).dir().mkpath(QStringLiteral("."));
  QFile f(ini);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("[Options]\nNoteAll=1\n");
}

int Count(const std::vector<std::string>& lines, const std::string& end) {
  int n = 0;
  for (const std::string& line : lines) {
    n += line.size() >= end.size() && line.compare(line.size() - end.size(), end.size(), end) == 0;
  }
  return n;
}

struct Front {
  const char* name;
  QStringList args;
  const char* platform;  // QT_QPA_PLATFORM, or nullptr
};

TEST(HostorixLogSafetyTest, TheNextStartSavesTheLogOfAKilledRunAndSaysWhere) {
  const Front fronts[] = {{"console", {"--headless"}, nullptr}, {"window", {}, "offscreen"}};
  for (const Front& front : fronts) {
    SCOPED_TRACE(front.name);
    Listener listener;
    ASSERT_TRUE(listener.Listen()) << listener.Error().toStdString();
    Sandbox sandbox;
    ASSERT_TRUE(sandbox.Valid());
    LogEveryResult(sandbox);
    QProcessEnvironment env = sandbox.Environment();
    env.insert(QStringLiteral("HOSTORIX_PROBE_PORT"), QString::number(listener.Port()));
    if (front.platform != nullptr) {
      env.insert(QStringLiteral("QT_QPA_PLATFORM"), QLatin1String(front.platform));
    }
    QStringList args = front.args;
    args << "--host"
         << "127.0.0.1"
         << "--interval"
         << "10";
    if (front.platform != nullptr) {
      // The window logs from its start when its autostart entry is there.
      ASSERT_TRUE(QDir(sandbox.Path("config")).mkpath(QStringLiteral("autostart")));
      QFile entry(sandbox.Path("config/autostart/Hostorix.desktop"));
      ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
      entry.write("[Desktop Entry]\nType=Application\nName=Hostorix\nExec=" +
                  QFile::encodeName(sandbox.Program()) + " /AUTOSTART\n");
    }

    // The first run logs a few results and is killed.
    std::vector<JournalEntry> journal;
    std::vector<std::string> shown;  // what the console showed of it
    {
      HostorixRun run(sandbox, args, env);
      ASSERT_TRUE(run.Started());
      ASSERT_TRUE(run.WaitUntil([&] {
        int ok = 0;
        for (const JournalEntry& line : JournalLines(sandbox)) ok += line.text == kOnline;
        return ok >= 4;
      })) << run.out.toStdString()
          << run.err.toStdString();
      // Stopped, so that nothing changes while the test reads the journal.
      ASSERT_GT(run.Pid(), 0);
      ASSERT_EQ(::kill(static_cast<pid_t>(run.Pid()), SIGSTOP), 0);
      RunUntil([] { return false; }, 200);  // what it wrote reaches the test
      journal = JournalLines(sandbox);
      ASSERT_TRUE(run.EndBy(SIGKILL));
      EXPECT_FALSE(run.NormalExit());
      shown = Lines(run.out);
    }
    ASSERT_GE(journal.size(), 5u);
    EXPECT_EQ(journal.front().text, "Hostorix (V1.0.11) gestartet.");
    if (front.platform == nullptr) {
      // Every line the console showed is in the journal (it may hold the one being shown).
      ASSERT_GE(shown.size(), 5u);
      ASSERT_LE(shown.size(), journal.size());
      EXPECT_LE(journal.size() - shown.size(), 1u);
      for (std::size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(Stamped(journal[i]), shown[i]);
    }
    const QStringList killedJournal = JournalsIn(sandbox);
    ASSERT_EQ(killedJournal.size(), 1);
    EXPECT_TRUE(QDir(sandbox.Path("work")).entryList({QStringLiteral("*.rtf")}).isEmpty());

    // The next start saves it, named by its last line, and says where.
    const QString expectedLog =
        QDir(sandbox.Path("work"))
            .filePath(QString::fromStdString(LogFileStem(journal.back().time) + ".rtf"));
    HostorixRun next(sandbox, args, env);
    ASSERT_TRUE(next.Started());
    ASSERT_TRUE(next.WaitUntil([&] { return QFile::exists(expectedLog); }))
        << EntriesOf(sandbox.Path("work")).join('|').toStdString() << next.err.toStdString();
    std::vector<std::string> expected;
    for (const JournalEntry& line : journal) expected.push_back(Stamped(line));
    expected.push_back(zk::FormatDateTime(journal.back().time, "yyyy.mm.dd hh:mm:ss ") +
                       kRecoveredClosingLine);
    EXPECT_EQ(RtfTexts(expectedLog), expected);
    // Removed once its log is saved.
    EXPECT_TRUE(next.WaitUntil([&] { return !JournalsIn(sandbox).contains(killedJournal[0]); }));
    const std::string told = kRecovered + expectedLog.toStdString();
    if (front.platform == nullptr) {
      EXPECT_TRUE(next.WaitForLine(told)) << next.out.toStdString();
    }
    ASSERT_TRUE(next.Terminate());
    EXPECT_EQ(next.ExitCode(), 0) << next.err.toStdString();
    EXPECT_EQ(next.err.indexOf("Hostorix: "), -1) << next.err.toStdString();  // nothing failed
    // The new run's own log (saved at its regular end) says it too, and no journal is left.
    QStringList logs = QDir(sandbox.Path("work")).entryList({QStringLiteral("*.rtf")}, QDir::Files);
    logs.removeAll(QFileInfo(expectedLog).fileName());
    ASSERT_EQ(logs.size(), 1) << logs.join('|').toStdString();
    const std::vector<std::string> own = RtfTexts(QDir(sandbox.Path("work")).filePath(logs[0]));
    ASSERT_GE(own.size(), 3u);
    EXPECT_EQ(Count(own, told), 1) << told;
    EXPECT_TRUE(JournalsIn(sandbox).isEmpty());
  }
}

TEST(HostorixLogSafetyTest, TwoRunsEndingInTheSameSecondInOneFolderKeepTwoLogs) {
  Listener listener;
  ASSERT_TRUE(listener.Listen());
  bool sameSecond = false;
  for (int attempt = 0; attempt < 3 && !sameSecond; ++attempt) {
    SCOPED_TRACE(attempt);
    Sandbox sandbox;
    ASSERT_TRUE(sandbox.Valid());
    QProcessEnvironment env = sandbox.Environment();
    env.insert(QStringLiteral("HOSTORIX_PROBE_PORT"), QString::number(listener.Port()));
    HostorixRun a(sandbox, {"--headless", "--host", "127.0.0.1"}, env);
    HostorixRun b(sandbox, {"--headless", "--host", "localhost"}, env);
    ASSERT_TRUE(a.Started() && b.Started());
    ASSERT_TRUE(a.WaitForLine("ist online.") && b.WaitForLine("ist online."))
        << a.out.toStdString() << b.out.toStdString();
    // Both end at the start of a second.
    while (QTime::currentTime().msec() > 100) QThread::msleep(5);
    ASSERT_GT(a.Pid(), 0);
    ASSERT_GT(b.Pid(), 0);
    ASSERT_EQ(::kill(static_cast<pid_t>(a.Pid()), SIGTERM), 0);
    ASSERT_EQ(::kill(static_cast<pid_t>(b.Pid()), SIGTERM), 0);
    ASSERT_TRUE(a.WaitForEnd());
    ASSERT_TRUE(b.WaitForEnd());
    const std::vector<std::string> linesA = Lines(a.out), linesB = Lines(b.out);
    ASSERT_FALSE(linesA.empty());
    ASSERT_FALSE(linesB.empty());
    ASSERT_EQ(linesA.back().rfind(kSaved, 0), 0u) << a.out.toStdString();
    ASSERT_EQ(linesB.back().rfind(kSaved, 0), 0u) << b.out.toStdString();
    const std::string pathA = linesA.back().substr(kSaved.size());
    const std::string pathB = linesB.back().substr(kSaved.size());
    EXPECT_NE(pathA, pathB);
    // Each log holds its own run, whole.
    const std::vector<std::string> logA(linesA.begin(), linesA.end() - 1);
    const std::vector<std::string> logB(linesB.begin(), linesB.end() - 1);
    EXPECT_EQ(RtfTexts(QString::fromStdString(pathA)), logA);
    EXPECT_EQ(RtfTexts(QString::fromStdString(pathB)), logB);
    const QStringList entries = EntriesOf(sandbox.Path("work"));
    EXPECT_EQ(entries.size(), 2) << entries.join('|').toStdString();
    // Named by the same second: one took the name, the other the next number.
    const std::string endA = logA.back().substr(0, 19), endB = logB.back().substr(0, 19);
    if (endA == endB) {
      sameSecond = true;
      const std::string stem = "Protokoll vom " + endA.substr(8, 2) + "." + endA.substr(5, 2) +
                               "." + endA.substr(0, 4) + " " + endA.substr(11, 2) + "-" +
                               endA.substr(14, 2) + "-" + endA.substr(17, 2);
      EXPECT_EQ((std::set<QString>{entries.begin(), entries.end()}),
                (std::set<QString>{QString::fromStdString(stem + ".rtf"),
                                   QString::fromStdString(stem + " (2).rtf")}));
    }
  }
  EXPECT_TRUE(sameSecond) << "the two runs never ended in the same second";
}

constexpr const char* kFullDiskVariable = "ZK_HOSTORIX_FULL_DISK";

TEST(HostorixLogSafetyTest, AFullWorkingFolderKeepsNoPartialFileAndTheHomeFolderGetsTheLog) {
  if (getenv(kFullDiskVariable) == nullptr) {
    // Run again in a mount namespace of its own, where the working folder is a small tmpfs.
    const zk::fixtures::ChildRun probe = zk::fixtures::RunShell("unshare -m true");
    if (probe.status != 0) GTEST_SKIP() << "unshare -m is not permitted here: " << probe.out;
    char self[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    const zk::fixtures::ChildRun r =
        zk::fixtures::RunShell(std::string(kFullDiskVariable) + "=1 unshare -m " + self +
                               " --gtest_filter=" + ZK_CURRENT_TEST_NAME());
    EXPECT_TRUE(zk::fixtures::PassedOneTest(r)) << r.out;
    return;
  }
  Listener listener;
  ASSERT_TRUE(listener.Listen());
  Sandbox sandbox;
  ASSERT_TRUE(sandbox.Valid());
  const QString work = sandbox.Path("work");
  const zk::fixtures::ChildRun mount = zk::fixtures::RunShell(
      "mount -t tmpfs -o size=64k,mode=0755 hostorix-voll '" + work.toStdString() + "'");
  ASSERT_EQ(mount.status, 0) << mount.out;
  // Filled up to the last byte.
  {
    QFile filler(QDir(work).filePath(QStringLiteral("filler")));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    const QByteArray block(4096, 'f');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    filler.close();
    QFile probe(QDir(work).filePath(QStringLiteral("probe")));
    ASSERT_TRUE(probe.open(QIODevice::WriteOnly));
    EXPECT_FALSE(probe.write("x") == 1 && probe.flush()) << "the folder still takes a byte";
    probe.close();
    probe.remove();
  }
  QProcessEnvironment env = sandbox.Environment();
  env.insert(QStringLiteral("HOSTORIX_PROBE_PORT"), QString::number(listener.Port()));
  HostorixRun run(sandbox, {"--headless", "--host", "127.0.0.1", "--interval", "10"}, env);
  ASSERT_TRUE(run.Started());
  ASSERT_TRUE(run.WaitForLine(kOnline)) << run.out.toStdString() << run.err.toStdString();
  ASSERT_TRUE(run.Terminate());
  EXPECT_EQ(run.ExitCode(), 0) << run.err.toStdString();

  // Nothing of the log in the working folder, the whole log in the home folder.
  EXPECT_EQ(EntriesOf(work), QStringList{QStringLiteral("filler")});
  const QString logFile = LogFileIn(sandbox.Path("home"));
  ASSERT_FALSE(logFile.isEmpty()) << run.out.toStdString() << run.err.toStdString();
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines.back(), kSaved + logFile.toStdString());
  EXPECT_EQ(RtfTexts(logFile), std::vector<std::string>(lines.begin(), lines.end() - 1));
  const std::string err = run.err.toStdString();
  EXPECT_NE(err.find("im aktuellen Ordner nicht gespeichert"), std::string::npos) << err;
  EXPECT_NE(err.find(std::generic_category().message(ENOSPC)), std::string::npos) << err;
  EXPECT_NE(err.find(logFile.toStdString()), std::string::npos) << err;
  EXPECT_TRUE(JournalsIn(sandbox).isEmpty());
  zk::fixtures::RunShell("umount '" + work.toStdString() + "'");
}

}  // namespace
}  // namespace hostorix::test
