// A real notification area: an X server (Xvfb) and a private D-Bus session whose
// StatusNotifierWatcher stands for the desktop's panel. Qt's tray icon registers there as a
// StatusNotifierItem, and the test clicks it as a panel does, by calling the item's Activate,
// ContextMenu and SecondaryActivate with dbus-send. The programs run as helper processes of
// this test program (Helpers.h).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "FakeHandler.h"
#include "TestSupport.h"

namespace zk::qt {
namespace {

using test::kPatienceMs;
using test::RunUntil;

// Waits for the process's next line of output; "" when none comes.
QString NextLine(QProcess& p) {
  if (!RunUntil([&] { return p.canReadLine() || p.state() == QProcess::NotRunning; })) return {};
  if (!p.canReadLine()) return {};
  return QString::fromUtf8(p.readLine()).trimmed();
}

void Stop(QProcess& p) {
  if (p.state() == QProcess::NotRunning) return;
  p.terminate();
  if (!p.waitForFinished(kPatienceMs)) {
    p.kill();
    p.waitForFinished(kPatienceMs);
  }
}

// Xvfb and a D-Bus session bus of the test's own.
class DesktopSession {
 public:
  ~DesktopSession() {
    for (auto& p : helpers_) Stop(*p);
    Stop(bus_);
    Stop(xvfb_);
  }

  // Starts the X server and the bus; why says what is missing when it fails.
  bool Start(QString& why) {
    for (const char* tool : {"Xvfb", "dbus-daemon", "dbus-send"}) {
      if (QStandardPaths::findExecutable(tool).isEmpty()) {
        why = QString("%1 is not installed").arg(tool);
        return false;
      }
    }
    xvfb_.start("Xvfb", {"-displayfd", "1", "-screen", "0", "800x600x24", "-nolisten", "tcp"});
    const QString display = NextLine(xvfb_);
    if (display.isEmpty()) {
      why = "Xvfb did not start: " + QString::fromUtf8(xvfb_.readAllStandardError());
      return false;
    }
    bus_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    const QString address = NextLine(bus_);
    if (address.isEmpty()) {
      why = "dbus-daemon did not start: " + QString::fromUtf8(bus_.readAllStandardError());
      return false;
    }
    env_ = QProcessEnvironment::systemEnvironment();
    env_.insert("DISPLAY", ":" + display);
    env_.insert("DBUS_SESSION_BUS_ADDRESS", address);
    env_.insert("QT_QPA_PLATFORM", "xcb");
    env_.remove("QT_QPA_PLATFORMTHEME");
    env_.remove("WAYLAND_DISPLAY");
    // Leaks of the X and D-Bus libraries at a helper's end are not what these tests look at.
    env_.insert("ASAN_OPTIONS", qEnvironmentVariable("ASAN_OPTIONS") + ":detect_leaks=0");
    return true;
  }

  // Starts this program as a helper; its first line is returned in firstLine.
  QProcess& StartHelper(const QString& which, const QString& program, QString& firstLine,
                        const QProcessEnvironment& extra = {}) {
    helpers_.push_back(std::make_unique<QProcess>());
    QProcess& p = *helpers_.back();
    QProcessEnvironment env = env_;
    env.insert("ZK_DESKTOP_HELPER", which);
    env.insert("ZK_DESKTOP_PROGRAM", program);
    env.insert(extra);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(QCoreApplication::applicationFilePath(), {});
    firstLine = NextLine(p);
    return p;
  }

  // dbus-send on the session's bus; returns its output, or "FAILED: ..." when it fails.
  QString DbusSend(const QStringList& args) {
    QProcess send;
    send.setProcessEnvironment(env_);
    send.start("dbus-send", QStringList{"--session", "--print-reply"} + args);
    if (!send.waitForFinished(kPatienceMs) || send.exitCode() != 0) {
      return "FAILED: " + QString::fromUtf8(send.readAllStandardError());
    }
    return QString::fromUtf8(send.readAllStandardOutput());
  }

 private:
  QProcess xvfb_;
  QProcess bus_;
  QProcessEnvironment env_;
  std::vector<std::unique_ptr<QProcess>> helpers_;
};

TEST(NotificationAreaTest, ThePanelsClicksOnTheIconReachTheProgramsHooks) {
  DesktopSession session;
  QString why;
  if (!session.Start(why)) GTEST_SKIP() << why.toStdString();
  QString line;
  QProcess& watcher = session.StartHelper("watcher", "", line);
  ASSERT_EQ(line, "ready") << watcher.readAllStandardError().toStdString();

  struct Click {
    const char* method;
    QString telvira;   // what Telvira's window shows after the hooks ran
    QString hostorix;  // the same for Hostorix
  };
  const Click clicks[] = {
      {"ContextMenu", "Context visible=1", "Context visible=0"},
      {"SecondaryActivate", "MiddleClick visible=0", "MiddleClick visible=0"},
      {"Activate", "Trigger visible=1", "Trigger visible=1"},
  };
  for (const char* program : {"Telvira", "Hostorix"}) {
    SCOPED_TRACE(program);
    const bool telvira = QString(program) == "Telvira";
    QProcess& p = session.StartHelper("program", program, line);
    ASSERT_EQ(line, "ready tray=1 visible=0 minimised=0") << p.readAllStandardError().toStdString();
    const QStringList item = NextLine(watcher).split(' ');
    ASSERT_EQ(item.size(), 3) << item.join(' ').toStdString();
    ASSERT_EQ(item[0], "item");
    const QString service = item[1];
    const QString path = item[2];

    const QString tip =
        session.DbusSend({"--dest=" + service, path, "org.freedesktop.DBus.Properties.Get",
                          "string:org.kde.StatusNotifierItem", "string:ToolTip"});
    EXPECT_TRUE(tip.contains(telvira ? "\"Telvira\"" : "\"Hostorix: Klicken für Dialog\""))
        << tip.toStdString();

    for (const Click& click : clicks) {
      SCOPED_TRACE(click.method);
      const QString reply = session.DbusSend({"--dest=" + service, path,
                                              QString("org.kde.StatusNotifierItem.") + click.method,
                                              "int32:10", "int32:10"});
      ASSERT_FALSE(reply.startsWith("FAILED")) << reply.toStdString();
      EXPECT_EQ(NextLine(p), telvira ? click.telvira : click.hostorix);
    }
    p.closeWriteChannel();
    EXPECT_TRUE(RunUntil([&] { return p.state() == QProcess::NotRunning; }));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  }
}

TEST(NotificationAreaTest, WithoutOneTheHiddenWindowStaysOnTheScreenMinimised) {
  DesktopSession session;
  QString why;
  if (!session.Start(why)) GTEST_SKIP() << why.toStdString();
  for (const char* program : {"Telvira", "Hostorix"}) {
    SCOPED_TRACE(program);
    QString line;
    QProcess& p = session.StartHelper("program", program, line);
    EXPECT_EQ(line, "ready tray=0 visible=1 minimised=1") << p.readAllStandardError().toStdString();
    p.closeWriteChannel();
    EXPECT_TRUE(RunUntil([&] { return p.state() == QProcess::NotRunning; }));
  }
}

TEST(NotificationAreaTest, OnAnXDisplayTheDesktopServicesStartTheHandlerWithoutWaiting) {
  DesktopSession session;
  QString why;
  if (!session.Start(why)) GTEST_SKIP() << why.toStdString();
  test::FakeHandler handler;
  ASSERT_TRUE(handler.Ok());
  QProcessEnvironment extra;
  extra.insert("PATH", handler.Path());
  extra.insert("ZK_FAKE_HANDLER_DIR", handler.Dir());
  extra.insert("ZK_DESKTOP_URL",
               "mailto:support@brisolde.example?subject=Hostorix (V1.0) unter Windows 6.1.0");
  QString line;
  QProcess& p = session.StartHelper("open", "", line, extra);
  ASSERT_EQ(line, "returned") << p.readAllStandardError().toStdString();
  ASSERT_TRUE(RunUntil([&] { return handler.Opened().size() == 1; }));
  // The handler is still waiting to be released: the launcher did not wait for it.
  EXPECT_EQ(handler.Ended(), 0);
  EXPECT_EQ(handler.Opened()[0],
            (QStringList{"1",
                         "mailto:support@brisolde.example?subject=Hostorix%20(V1.0)%20unter%20"
                         "Windows%206.1.0"}));
  EXPECT_TRUE(handler.ReleaseAndWait());
}

}  // namespace
}  // namespace zk::qt
