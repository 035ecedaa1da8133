/*
 * Holds the shared test support: the functions that start a helper process, and the helper side
 * that answers them. RunHelper, and the Holder in the application tests, start this same test
 * executable with ZK_PLATFORM_HELPER set. RunHelperMode then picks AppHelper or ScreenHelper,
 * which print their results on standard output for the parent to parse. WhenMessageBoxOpens lets a
 * test answer a modal message box from inside the box's own exec loop.
 */
#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "TestSupport.h"
#include "platform/QtApplication.h"
#include "platform/QtScreen.h"

namespace zk::qt::test {

void WhenMessageBoxOpens(std::function<void(QMessageBox*)> act) {
  // exec blocks the caller, so a timer parented to qApp polls every 5 ms. On the first visible
  // modal message box it stops, schedules its own deletion and calls act, so act runs once.
  auto* poll = new QTimer(qApp);
  poll->setInterval(5);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, act = std::move(act)] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    act(box);
  });
  poll->start();
}

QString TestProgramPath() { return QCoreApplication::applicationFilePath(); }

HelperResult RunHelper(const QStringList& args, const QStringList& extraEnv) {
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const QString& assignment : extraEnv) {
    // Each entry is split at its first '=': "QT_QPA_PLATFORM=offscreen:configfile=/x" gives the
    // name QT_QPA_PLATFORM and the value "offscreen:configfile=/x".
    const qsizetype eq = assignment.indexOf(QLatin1Char('='));
    env.insert(assignment.left(eq), assignment.mid(eq + 1));
  }
  process.setProcessEnvironment(env);
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.start(TestProgramPath(), args);
  HelperResult result;
  // On timeout the helper is killed and reaped, and the result goes back without any output read.
  if (!process.waitForFinished(kPatienceMs)) {
    process.kill();
    process.waitForFinished();
    return result;
  }
  // A crash or kill gives -1, which the tests' comparisons with 0 catch.
  result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  result.out = QString::fromUtf8(process.readAllStandardOutput());
  return result;
}

namespace {

// ZK_PLATFORM_HELPER=app: the running program as QtApplication sees it, with the folders of
// its environment as a program finds them. With ZK_HOLD=1 it then keeps its instance lock until
// a line (or the end) comes on standard input.
int AppHelper(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const std::string title = qEnvironmentVariable("ZK_APP_TITLE", "Helper").toStdString();
  // UserFoldersOfProcess takes the folders from this process, so the XDG_RUNTIME_DIR that the
  // parent sets decides where the lock goes.
  QtApplication application(title, {1, 2, 3}, UserFoldersOfProcess());
  std::cout << "exe=" << application.ExePath() << "\n"
            << "cmd=" << application.CommandLine() << "\n"
            << "prev=" << (application.PrevInstance() ? 1 : 0) << std::endl;
  if (qEnvironmentVariableIntValue("ZK_HOLD") == 1) {
    // "holding" is what Holder waits for. getline then blocks until a line comes or standard input
    // closes, and application stays alive until then.
    std::cout << "holding" << std::endl;
    std::string line;
    std::getline(std::cin, line);
  }
  return 0;
}

// ZK_PLATFORM_HELPER=screen: the primary screen as QtScreen reports it.
int ScreenHelper(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QtScreen screen;
  // Four numbers separated by blanks: width and height in twips, then twips per pixel across and
  // down.
  std::cout << screen.WidthTwips() << " " << screen.HeightTwips() << " " << screen.TwipsPerPixelX()
            << " " << screen.TwipsPerPixelY() << std::endl;
  return 0;
}

}  // namespace

int RunHelperMode(int argc, char** argv) {
  const QByteArray mode = qgetenv("ZK_PLATFORM_HELPER");
  if (mode == "app") return AppHelper(argc, argv);
  if (mode == "screen") return ScreenHelper(argc, argv);
  std::cerr << "unknown helper mode " << mode.constData() << std::endl;
  // Exit code 2 marks an unknown or missing mode.
  return 2;
}

}  // namespace zk::qt::test
