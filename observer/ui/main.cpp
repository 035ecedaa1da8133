// Hostorix, the server observer: its window `Form1` in the notification area, the one-second
// tick that probes the web server, and the log that is saved when the program ends.
// `hostorix --headless` runs the same logic on the console (ConsoleFront.h); `--help` and
// `--version` answer without a display.
//
// Test hooks (environment variables, read only here; a normal start sets none of them):
//   HOSTORIX_TICK_MS    the tick's interval in milliseconds (1 to 60000) instead of 1000; the
//                       logic counts ticks as always, so a test runs the schedule faster.
//   HOSTORIX_PROBE_PORT the port every probe connects to (1 to 65535) instead of 80, for a test
//                       whose listener may not take port 80.
//   HOSTORIX_TRACE      "1": every log line and every status text goes to standard output as
//                       "<tick>\tlog\t<colour BBGGRR>\t<text>" or "<tick>\tstatus\t<text>",
//                       <tick> being the number of ticks so far, so a test can follow the run
//                       (the window only).
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "Common.h"
#include "ConsoleFront.h"
#include "Form1.h"
#include "Form1Window.h"
#include "QtProbeSocket.h"
#include "ZKSAMMLUNG/Identity.h"
#include "ZKSAMMLUNG/Shell.h"
#include "console/CommandLine.h"
#include "platform/FormWindow.h"
#include "platform/ProgramLifetime.h"
#include "platform/QtApplication.h"
#include "platform/QtClock.h"
#include "platform/QtMessageBox.h"
#include "platform/QtScreen.h"
#include "platform/QtStart.h"
#include "platform/SessionEnd.h"
#include "platform/desktop/QtDesktop.h"
#include "runtime/UserFolders.h"

namespace {

// The number in the environment variable when it is a whole number from low to high, else 0.
int EnvNumber(const char* name, int low, int high) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return 0;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (*end != '\0' || value < low || value > high) {
    std::fprintf(stderr, "Hostorix: %s=%s ignored (%d to %d)\n", name, text, low, high);
    return 0;
  }
  return static_cast<int>(value);
}

class Trace {
 public:
  long ticks = 0;
  void Line(const std::string& kind, const std::string& rest) {
    std::printf("%ld\t%s\t%s\n", ticks, kind.c_str(), rest.c_str());
    std::fflush(stdout);
  }
};

// Panel 3 of the status bar, written to the trace as well.
class TracedStatusBar : public zk::StatusBarPort {
 public:
  TracedStatusBar(zk::StatusBarPort& bar, Trace& trace) : bar_(bar), trace_(trace) {}
  void SetStatusText(const std::string& text) override {
    bar_.SetStatusText(text);
    trace_.Line("status", text);
  }
  std::string StatusText() const override { return bar_.StatusText(); }

 private:
  zk::StatusBarPort& bar_;
  Trace& trace_;
};

zk::CommandLineSpec CommandLineOfHostorix() {
  zk::CommandLineSpec spec;
  spec.command = "hostorix";
  spec.title = hostorix::kAppTitle;
  spec.version = hostorix::kAppVersion;
  spec.summary =
      "Beobachtet Ihren Web-Server: versucht in festen Abständen eine TCP-Verbindung zu Port 80\n"
      "und schreibt die Ergebnisse mit Zeitstempel in ein Protokoll, das am Ende als RTF-Datei\n"
      "im aktuellen Ordner gespeichert wird.";
  spec.headlessHelp =
      "ohne Fenster auf der Konsole laufen: protokolliert sofort, jede Zeile auf der "
      "Standardausgabe; Ende mit SIGTERM oder Strg+C speichert das Protokoll";
  spec.valueOptions = hostorix::CommandLineOptions();
  return spec;
}

int RunWindow(const hostorix::CommandLineSettings& settings, int tickMs, int probePort);

}  // namespace

int main(int argc, char* argv[]) {
  const zk::UserFolders folders = zk::UserFoldersOfProcess();
  const zk::CommandLineSpec spec = CommandLineOfHostorix();
  const zk::CommandLine commandLine = ParseCommandLine(spec, argc, argv);
  if (const int code = AnswerCommandLine(spec, commandLine, zk::FindHelpPage({})); code >= 0)
    return code;
  hostorix::CommandLineSettings commandLineSettings;
  if (std::string error;
      !hostorix::ReadCommandLineSettings(commandLine.values, commandLineSettings, error)) {
    return zk::AnswerCommandLineError(spec, error);
  }

  const zk::qt::QtStart qt(argv[0], commandLine);
  zk::qt::QtApplication application(hostorix::kAppTitle, hostorix::kAppVersion, folders);
  zk::SetApp(&application);  // a second instance is allowed: nobody asks PrevInstance

  const int tickMs = EnvNumber("HOSTORIX_TICK_MS", 1, 60000);
  const int probePort = EnvNumber("HOSTORIX_PROBE_PORT", 1, 65535);
  const int code = commandLine.headless
                       ? hostorix::RunConsole(commandLineSettings, {tickMs, probePort})
                       : RunWindow(commandLineSettings, tickMs, probePort);
  zk::SetApp(nullptr);
  return code;
}

namespace {

int RunWindow(const hostorix::CommandLineSettings& settings, int tickMs, int probePort) {
  const char* traceSwitch = std::getenv("HOSTORIX_TRACE");
  const bool tracing = traceSwitch != nullptr && std::string(traceSwitch) == "1";

  zk::qt::QtClock clock;
  hostorix::Form1Window window(clock);
  zk::qt::FormWindow& form1Window = window.Window();
  // From here on the end of the session (logout, SIGTERM, SIGHUP, SIGINT) asks the window.
  zk::qt::ProgramLifetime lifetime(form1Window);
  zk::qt::SessionEnd sessionEnd(form1Window);

  zk::qt::QtMessageBox messageBox(&form1Window);
  zk::qt::DesktopConfig desktopConfig;
  desktopConfig.productName = hostorix::kAppTitle;
  desktopConfig.description = "Die Erreichbarkeit Ihres Web-Servers messen ...";
  desktopConfig.icon = hostorix::ProgramIcon();
  // Only a press of the left button on the tray icon brings the window back.
  desktopConfig.trayLeftDown = [&form1Window] { form1Window.Show(); };
  zk::qt::QtScreen screen;  // where the about dialog is placed
  zk::qt::QtDesktop desktop(form1Window, messageBox, desktopConfig,
                            zk::qt::DesktopPorts{nullptr, &screen, &clock});
  hostorix::QtProbeSocket socket(probePort);

  Trace trace;
  TracedStatusBar tracedStatusBar(window.StatusBar(), trace);
  zk::StatusBarPort& statusBar =
      tracing ? static_cast<zk::StatusBarPort&>(tracedStatusBar) : window.StatusBar();

  hostorix::Form1Options options;
  options.chooseBannerByAge = [&clock](zk::Picture& image1, zk::Picture& image2) {
    zk::ChooseBannerByAge(image1, image2, clock);
  };
  hostorix::Form1 form({form1Window, statusBar, clock, desktop, messageBox, socket},
                       std::move(options));
  if (tickMs > 0) form.Tick.interval = tickMs;
  if (tracing) {
    form.Tick.onTick = [&trace, tick = std::move(form.Tick.onTick)] {
      ++trace.ticks;
      tick();
    };
  }

  hostorix::Form1View view(window, form);
  if (tracing) {
    form.TB.onLineAppended =
        [&trace, show = std::move(form.TB.onLineAppended)](const hostorix::LogLine& line) {
          show(line);
          char colour[16];
          std::snprintf(colour, sizeof colour, "%06X", line.colour & 0xFFFFFFu);
          trace.Line("log", std::string(colour) + "\t" + line.Text());
        };
  }

  form1Window.Load();
  hostorix::ApplyCommandLineSettings(form, settings);
  if (form.ShowAfterLoad()) form1Window.Show();
  return lifetime.Run();
}

}  // namespace
