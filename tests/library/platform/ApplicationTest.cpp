/*
 * Checks QtApplication from the outside: its title and version, the command line and executable
 * path as a child process reports them, and its single-instance detection through a lock file in
 * the runtime folder. Most checks start the test program itself as a helper child with
 * ZK_PLATFORM_HELPER=app, which prints "name=value" lines that Field reads back. The Holder class
 * keeps such a child alive, holding its instance lock, while the test opens more QtApplication
 * objects in this process. Each test passes its own QTemporaryDir as the runtime folder, so one
 * test's lock files never meet another's.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "TestSupport.h"
#include "platform/QtApplication.h"

namespace zk::qt {
namespace {

using test::RunHelper;

// The folders of a user whose runtime folder is runtime (the rest does not matter here).
UserFolders WithRuntime(const QString& runtime) {
  // Only the runtime folder is filled; every other folder keeps its default value.
  UserFolders folders;
  folders.runtime = runtime.toStdString();
  return folders;
}

// Reads "name=value" lines of a helper's output.
QString Field(const QString& out, const QString& name) {
  // Returns the text after the first line that starts with "name="; e.g. for out "exe=/a\ncmd=x
  // y\n" and name "cmd" it returns "x y". A missing field yields "<missing>", which no expectation
  // here equals, so a helper that printed nothing fails visibly instead of matching an empty
  // value.
  for (const QString& line : out.split(QLatin1Char('\n'))) {
    if (line.startsWith(name + "=")) return line.mid(name.size() + 1);
  }
  return QStringLiteral("<missing>");
}

TEST(QtApplicationTest, TitleAndVersionAreTheProgramsOwn) {
  QTemporaryDir runtime;
  // The lock goes under the temporary runtime folder, so this instance meets no other run's lock.
  QtApplication app("Hostorix", {1, 0, 11}, WithRuntime(runtime.path()));
  EXPECT_EQ(app.Title(), "Hostorix");
  EXPECT_EQ(app.Version().major, 1);
  EXPECT_EQ(app.Version().minor, 0);
  EXPECT_EQ(app.Version().revision, 11);
}

TEST(QtApplicationTest, CommandLineIsTheArgumentsJoinedByBlanks) {
  // Arguments are joined with exactly one blank and kept as they are, so leading, trailing and
  // inner blanks survive: " /AUTOSTART " + " " + "zwei Wörter" gives " /AUTOSTART  zwei Wörter".
  // No arguments give an empty command line.
  struct Case {
    QStringList args;
    QString commandLine;
  } cases[] = {
      {{}, ""},
      {{"/AUTOSTART"}, "/AUTOSTART"},
      {{"/autostart", "extra"}, "/autostart extra"},
      {{" /AUTOSTART ", "zwei Wörter"}, " /AUTOSTART  zwei Wörter"},
  };
  QTemporaryDir runtime;
  for (const Case& c : cases) {
    // Each case needs a fresh helper process, because the command line belongs to the process;
    // XDG_RUNTIME_DIR keeps the helper's lock in the temporary folder.
    const auto result =
        RunHelper(c.args, {"ZK_PLATFORM_HELPER=app", "XDG_RUNTIME_DIR=" + runtime.path()});
    // The joined arguments tag a failure with its case; '|' keeps blanks inside the arguments
    // visible.
    ASSERT_EQ(result.exitCode, 0) << c.args.join('|').toStdString();
    EXPECT_EQ(Field(result.out, "cmd"), c.commandLine) << c.args.join('|').toStdString();
  }
}

TEST(QtApplicationTest, ExePathIsTheFileThatReallyRunsAlsoThroughALink) {
  QTemporaryDir dir;
  const QString link = dir.path() + "/telvira-link";
  // The helper is started through a symbolic link and must report the canonical path of the link's
  // target, not the link.
  ASSERT_TRUE(QFile::link(test::TestProgramPath(), link));
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("ZK_PLATFORM_HELPER", "app");
  env.insert("XDG_RUNTIME_DIR", dir.path());
  process.setProcessEnvironment(env);
  process.start(link, {});
  // kPatienceMs bounds the wait, so a hung helper fails the test instead of blocking it.
  ASSERT_TRUE(process.waitForFinished(test::kPatienceMs));
  const QString out = QString::fromUtf8(process.readAllStandardOutput());
  EXPECT_EQ(Field(out, "exe"), QFileInfo(test::TestProgramPath()).canonicalFilePath());
  EXPECT_TRUE(QFileInfo(Field(out, "exe")).isExecutable());
}

// A helper process that holds the instance lock of a title until told to end.
class Holder {
 public:
  // Starts the helper with ZK_HOLD=1 and collects its standard output until it prints "holding",
  // after its exe, cmd and prev fields, or until it exits. out_ keeps everything read, so Holding
  // and Prev inspect it later. Standard error is forwarded, so helper messages show up in the test
  // output.
  Holder(const QString& title, const QString& runtimeDir) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZK_PLATFORM_HELPER", "app");
    env.insert("ZK_HOLD", "1");
    env.insert("ZK_APP_TITLE", title);
    env.insert("XDG_RUNTIME_DIR", runtimeDir);
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(test::TestProgramPath(), {});
    test::RunUntil([this] {
      out_ += QString::fromUtf8(process_.readAllStandardOutput());
      return out_.contains("holding") || process_.state() == QProcess::NotRunning;
    });
  }
  // A helper that still runs is ended gently first: closing its standard input ends its getline.
  // It is killed only if it does not finish within kPatienceMs.
  ~Holder() {
    if (process_.state() != QProcess::NotRunning) {
      process_.closeWriteChannel();
      if (!process_.waitForFinished(test::kPatienceMs)) process_.kill();
      process_.waitForFinished();
    }
  }
  bool Holding() const { return out_.contains("holding"); }
  QString Prev() const { return Field(out_, "prev"); }
  // Closing standard input lets the helper exit normally; afterwards a new instance no longer sees
  // it, as SecondInstanceOfTheSameProgramSeesTheFirst checks.
  void End() {
    process_.closeWriteChannel();
    process_.waitForFinished(test::kPatienceMs);
  }
  // SIGKILL gives the helper no chance to clean up, so its lock file stays behind.
  void Crash() {
    ::kill(static_cast<pid_t>(process_.processId()), SIGKILL);
    process_.waitForFinished(test::kPatienceMs);
  }

 private:
  QProcess process_;
  QString out_;
};

TEST(QtApplicationTest, SecondInstanceOfTheSameProgramSeesTheFirst) {
  QTemporaryDir runtime;
  const UserFolders folders = WithRuntime(runtime.path());
  Holder first("Telvira", runtime.path());
  ASSERT_TRUE(first.Holding());
  EXPECT_EQ(first.Prev(), "0");
  {
    // While first holds the lock, a new instance with the same title sees it whatever its version;
    // a different title uses a different lock file and sees none.
    QtApplication second("Telvira", {1, 99, 7}, folders);
    EXPECT_TRUE(second.PrevInstance());
    // Another program is no previous instance.
    QtApplication other("Hostorix", {1, 0, 11}, folders);
    EXPECT_FALSE(other.PrevInstance());
  }
  first.End();
  // Once first has ended, third takes the lock over, so the helper started next reports prev=1
  // while third lives.
  QtApplication third("Telvira", {1, 99, 7}, folders);
  EXPECT_FALSE(third.PrevInstance());
  // ... and now it is the one that a later start sees.
  Holder fourth("Telvira", runtime.path());
  EXPECT_EQ(fourth.Prev(), "1");
}

TEST(QtApplicationTest, LockOfACrashedInstanceDoesNotCount) {
  QTemporaryDir runtime;
  const UserFolders folders = WithRuntime(runtime.path());
  {
    Holder crashed("Telvira", runtime.path());
    ASSERT_TRUE(crashed.Holding());
    crashed.Crash();
  }
  // The killed helper's lock file still exists, so PrevInstance must tell a stale file from a held
  // lock rather than check only whether the file is there.
  ASSERT_TRUE(QFile::exists(QtApplication::LockFilePath("Telvira", folders)));  // left behind
  QtApplication next("Telvira", {1, 99, 7}, folders);
  EXPECT_FALSE(next.PrevInstance());
  Holder after("Telvira", runtime.path());
  EXPECT_EQ(after.Prev(), "1");
}

TEST(QtApplicationTest, LockFileThatNoRunningProcessHoldsDoesNotCount) {
  // Left behind half-written (empty), damaged, or not a file at all.
  struct Case {
    const char* name;
    std::function<void(const QString&)> make;
    bool takenOver;
  } cases[] = {
      {"empty",
       [](const QString& p) {
         QFile f(p);
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
       },
       true},
      {"damaged",
       [](const QString& p) {
         QFile f(p);
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         f.write("kein Lock\n\xff\xfe");
       },
       true},
      {"folder", [](const QString& p) { ASSERT_TRUE(QDir().mkpath(p + "/inside")); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir runtime;
    // The same path that LockFilePath gives for this runtime folder, as
    // LockFileLivesInTheRuntimeFolder checks.
    const QString path = runtime.path() + "/Telvira.lock";
    c.make(path);
    QtApplication app("Telvira", {1, 99, 7}, WithRuntime(runtime.path()));
    EXPECT_FALSE(app.PrevInstance());
    // A folder in the lock's place cannot be taken over; it is left untouched, and PrevInstance
    // still reports false.
    if (c.takenOver) {
      // The lock is now this instance's: the next start sees it.
      Holder next("Telvira", runtime.path());
      EXPECT_EQ(next.Prev(), "1");
    } else {
      EXPECT_TRUE(QFileInfo(path + "/inside").isDir());  // left alone
    }
  }
}

TEST(QtApplicationTest, LockFileLivesInTheRuntimeFolder) {
  QTemporaryDir runtime;
  {
    const UserFolders folders = WithRuntime(runtime.path());
    EXPECT_EQ(QtApplication::LockFilePath("Telvira", folders), runtime.path() + "/Telvira.lock");
    QtApplication app("Telvira", {1, 99, 7}, folders);
    EXPECT_TRUE(QFile::exists(runtime.path() + "/Telvira.lock"));
    EXPECT_EQ(app.Folders(), folders);
  }
  // Without a usable runtime folder the lock goes elsewhere, never into a missing folder: into
  // the temporary folder, the user's id in its name.
  const QString inTemp = QDir::tempPath() + "/Telvira-" + QString::number(::getuid()) + ".lock";
  // An empty, a missing and a relative runtime folder all fall back to the same path in
  // QDir::tempPath, named after the title and getuid(), so the fallback never points into a folder
  // that does not exist.
  for (const char* value : {"", "/nonexistent/zk-runtime", "relative"}) {
    SCOPED_TRACE(value);
    const QString path = QtApplication::LockFilePath("Telvira", WithRuntime(value));
    EXPECT_TRUE(QFileInfo(QFileInfo(path).absolutePath()).isDir()) << path.toStdString();
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith("Telvira")) << path.toStdString();
    EXPECT_EQ(path, inTemp);
  }
}

}  // namespace
}  // namespace zk::qt
