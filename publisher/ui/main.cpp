// Telvira: publishes the PC's current Internet address on the user's web space by FTP.
// `telvira` runs in its window (and the notification area); `telvira --headless` runs the same
// update cycle on the console (ConsoleFront.h); `--help` and `--version` answer without a
// display.
//
// Test hooks (environment variables read only here, for tests that drive the real program):
//   TELVIRA_TICK_MS           the tick's interval in ms (10 to 1000) instead of 1000
//   TELVIRA_TEST_MESSAGE_LOG  a file that receives every message instead of a message box
//                             (see MessageRouting.h; the window only)
// Everything else the program finds where it always does, in the user's folders worked out
// once at the start (runtime/UserFolders.h): the settings in
// $XDG_CONFIG_HOME/Telvira/Telvira.conf (with the IP-echo service's host as "EchoHost"), the
// instance lock in $XDG_RUNTIME_DIR.
#include <QByteArray>
#include <QCoreApplication>
#include <memory>
#include <string>

#include "ConsoleFront.h"
#include "CurlFtpClient.h"
#include "IfAddrsAddressSource.h"
#include "MainWindow.h"
#include "MessageRouting.h"
#include "Program.h"
#include "QtInetTransfer.h"
#include "ZKSAMMLUNG/Shell.h"
#include "ZKSAMMLUNG2DIVFU/Scrambler.h"
#include "console/CommandLine.h"
#include "console/Console.h"
#include "platform/ProgramLifetime.h"
#include "platform/QtApplication.h"
#include "platform/QtClock.h"
#include "platform/QtEventPump.h"
#include "platform/QtSettingsStore.h"
#include "platform/QtStart.h"
#include "runtime/UserFolders.h"

namespace {

zk::CommandLineSpec CommandLineOfTelvira() {
  zk::CommandLineSpec spec;
  spec.command = "telvira";
  spec.title = telvira::kProgramName;
  spec.version = telvira::kProgramVersion;
  spec.summary =
      "Hält den Anruf-Link Ihrer Homepage aktuell: ermittelt die öffentliche IP-Adresse dieses "
      "PCs\n(über die Netzwerkkarten oder einen IP-Echo-Dienst hinter einem Router) und lädt "
      "sie per FTP\nauf Ihren Web-Space, alle 30 Sekunden oder bei jeder Änderung.";
  spec.headlessHelp =
      "ohne Fenster auf der Konsole laufen (gespeicherte Einstellungen; Statustexte auf der "
      "Standardausgabe, Meldungen auf der Standardfehlerausgabe; Ende mit SIGTERM oder Strg+C)";
  spec.valueOptions = telvira::ui::CommandLineOptions();
  spec.moreHelp = {{"/AUTOSTART",
                    "beim Anmelden gestartet: mit vollständigen Login-Angaben "
                    "gleich in den Infobereich"}};
  return spec;
}

}  // namespace

int main(int argc, char* argv[]) {
  const zk::UserFolders folders = zk::UserFoldersOfProcess();
  const zk::CommandLineSpec spec = CommandLineOfTelvira();
  const zk::CommandLine commandLine = ParseCommandLine(spec, argc, argv);
  telvira::ui::CommandLineSettings commandLineSettings;
  if (const int code = AnswerCommandLine(spec, commandLine, zk::FindHelpPage({})); code >= 0)
    return code;
  if (std::string error;
      !telvira::ui::ReadCommandLineSettings(commandLine.values, commandLineSettings, error)) {
    return zk::AnswerCommandLineError(spec, error);
  }

  const zk::qt::QtStart qt(argv[0], commandLine);
  QCoreApplication::setApplicationName(QString::fromUtf8(telvira::kProgramName));
  QCoreApplication::setApplicationVersion(QStringLiteral("%1.%2.%3")
                                              .arg(telvira::kProgramVersion.major)
                                              .arg(telvira::kProgramVersion.minor)
                                              .arg(telvira::kProgramVersion.revision));
  // Takes the instance lock; a second instance learns here that the first one runs.
  zk::qt::QtApplication application(telvira::kProgramName, telvira::kProgramVersion, folders);
  zk::SetApp(&application);

  zk::qt::QtEventPump eventPump;
  zk::qt::QtBeep windowBeep;
  zk::qt::ConsoleBeep consoleBeep;
  zk::qt::QtClock clock;
  zk::qt::QtSettingsStore settings(folders.config);
  zk::StdRandom random;
  telvira::CurlFtpClient ftp;
  telvira::QtInetTransfer inetCtrl;
  telvira::IfAddrsAddressSource addresses;
  const int tickMs = telvira::ui::TickIntervalFromEnvironment();

  int code = 0;
  if (commandLine.headless) {
    code = telvira::ui::RunConsole(
        {eventPump, consoleBeep, clock, settings, random, inetCtrl, ftp, addresses},
        commandLineSettings, tickMs);
  } else {
    telvira::ui::WindowOptions options;
    options.tickMs = tickMs;
    std::unique_ptr<telvira::ui::MessageLog> messageLog;
    const QByteArray messageLogPath = qgetenv("TELVIRA_TEST_MESSAGE_LOG");
    if (!messageLogPath.isEmpty()) {
      messageLog = std::make_unique<telvira::ui::MessageLog>(messageLogPath.toStdString());
      options.messages = messageLog.get();
    }
    telvira::ui::MainWindow mainWindow(
        {eventPump, windowBeep, clock, settings, random, inetCtrl, ftp, addresses}, options);
    zk::qt::ProgramLifetime lifetime(mainWindow.window());
    mainWindow.Load();
    // Ended at once during the start-up (a second instance): nothing more runs.
    if (!mainWindow.EndedAtOnce()) {
      telvira::ui::ApplyCommandLineSettings(mainWindow.logic(), commandLineSettings);
      code = lifetime.Run();
    }
  }
  zk::SetApp(nullptr);
  return code;
}
