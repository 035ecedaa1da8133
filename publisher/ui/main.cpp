// Telvira: publishes the PC's current Internet address on the user's web space by FTP.
//
// Test hooks (environment variables read only here, for tests that drive the real program):
//   TELVIRA_TICK_MS           the tick's interval in ms (10 to 1000) instead of 1000
//   TELVIRA_TEST_MESSAGE_LOG  a file that receives every message instead of a message box
//                             (see MessageRouting.h)
// Everything else the program finds where it always does: the settings in
// $XDG_CONFIG_HOME/Telvira/Telvira.conf (with the IP-echo service's host as "EchoHost"), the
// instance lock in $XDG_RUNTIME_DIR.
#include <QApplication>
#include <QByteArray>
#include <memory>

#include "CurlFtpClient.h"
#include "IfAddrsAddressSource.h"
#include "MainWindow.h"
#include "MessageRouting.h"
#include "Program.h"
#include "QtInetTransfer.h"
#include "ZKSAMMLUNG2DIVFU/Scrambler.h"
#include "platform/ProgramLifetime.h"
#include "platform/QtApplication.h"
#include "platform/QtClock.h"
#include "platform/QtEventPump.h"
#include "platform/QtSettingsStore.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromUtf8(telvira::kProgramName));
  QApplication::setApplicationVersion(QStringLiteral("%1.%2.%3")
                                          .arg(telvira::kProgramVersion.major)
                                          .arg(telvira::kProgramVersion.minor)
                                          .arg(telvira::kProgramVersion.revision));
  // Takes the instance lock; a second instance learns here that the first one runs.
  zk::qt::QtApplication application(telvira::kProgramName, telvira::kProgramVersion);
  zk::SetApp(&application);

  zk::qt::QtEventPump eventPump;
  zk::qt::QtBeep beep;
  zk::qt::QtClock clock;
  zk::qt::QtSettingsStore settings;
  zk::StdRandom random;
  telvira::CurlFtpClient ftp;
  telvira::QtInetTransfer inetCtrl;
  telvira::IfAddrsAddressSource addresses;

  telvira::ui::WindowOptions options;
  options.tickMs = telvira::ui::TickIntervalFromEnvironment();
  std::unique_ptr<telvira::ui::MessageLog> messageLog;
  const QByteArray messageLogPath = qgetenv("TELVIRA_TEST_MESSAGE_LOG");
  if (!messageLogPath.isEmpty()) {
    messageLog = std::make_unique<telvira::ui::MessageLog>(messageLogPath.toStdString());
    options.messages = messageLog.get();
  }

  int code = 0;
  {
    telvira::ui::MainWindow mainWindow(
        {eventPump, beep, clock, settings, random, inetCtrl, ftp, addresses}, options);
    zk::qt::ProgramLifetime lifetime(mainWindow.window());
    mainWindow.Load();
    // Ended at once during the start-up (a second instance): nothing more runs.
    if (!mainWindow.EndedAtOnce()) code = lifetime.Run();
  }
  zk::SetApp(nullptr);
  return code;
}
