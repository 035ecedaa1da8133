// Both built programs, started as a user's desktop starts them (offscreen here), end cleanly
// with exit code 0 when the session ends by a signal.
#include <gtest/gtest.h>
#include <signal.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "QtTestSupport.h"

namespace zk::qt {
namespace {

// True once the process catches the signal (its handler is installed): the caught-signals
// mask in /proc/<pid>/status.
bool CatchesSignal(qint64 pid, int signo) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return false;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("SigCgt:")) {
      bool ok = false;
      const qulonglong mask = line.mid(7).trimmed().toULongLong(&ok, 16);
      return ok && (mask & (1ULL << (signo - 1))) != 0;
    }
  }
  return false;
}

TEST(ProgramsTest, BothProgramsRunOffscreenAndEndCleanlyWhenTheSessionEnds) {
  struct Case {
    const char* program;
    int signo;
  } cases[] = {
      {ZK_TELVIRA_PATH, SIGTERM},
      {ZK_HOSTORIX_PATH, SIGTERM},
      {ZK_TELVIRA_PATH, SIGHUP},
      {ZK_HOSTORIX_PATH, SIGINT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.program << " signal " << c.signo);
    QTemporaryDir home;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.path() + "/config");
    env.insert("XDG_CACHE_HOME", home.path() + "/cache");
    env.insert("XDG_RUNTIME_DIR", home.path());
    // A copy of the program in the temporary folder, which is also the working folder: the
    // observer keeps its settings next to itself and saves its log in the working folder.
    const QString copy = home.path() + "/program";
    ASSERT_TRUE(QFile::copy(QString::fromUtf8(c.program), copy));
    ASSERT_TRUE(
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    process.setWorkingDirectory(home.path());
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(copy, {});
    ASSERT_TRUE(process.waitForStarted(test::kPatienceMs));
    const qint64 pid = process.processId();
    ASSERT_TRUE(test::RunUntil(
        [&] { return CatchesSignal(pid, c.signo) || process.state() == QProcess::NotRunning; }));
    ASSERT_EQ(process.state(), QProcess::Running) << "ended by itself";
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), c.signo), 0);
    const bool ended = process.waitForFinished(test::kPatienceMs);
    if (!ended) process.kill();
    ASSERT_TRUE(ended) << "still running after the signal";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
  }
}

}  // namespace
}  // namespace zk::qt
