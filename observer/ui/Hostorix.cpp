// Hostorix in the library's front: command line, desktop settings and logic.
#include "Hostorix.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "Common.h"
#include "DesktopNotifier.h"
#include "Form1Window.h"
#include "HostEntry.h"
#include "QtProbeSocket.h"
#include "Settings.h"
#include "ZKSAMMLUNG/Identity.h"
#include "console/Console.h"
#include "front/TestHooks.h"

namespace hostorix {
namespace {

constexpr char kHost[] = "--host";
constexpr char kInterval[] = "--interval";
constexpr char kCsv[] = "--csv";

std::string Absolute(const std::string& path) {
  std::error_code ec;
  const auto absolute = std::filesystem::absolute(path, ec);
  return ec ? path : absolute.string();
}

// "10, 15, ..., 3600".
std::string IntervalChoices() {
  std::string choices;
  for (const std::int32_t s : IntervalSeconds())
    choices += (choices.empty() ? "" : ", ") + std::to_string(s);
  return choices;
}

}  // namespace

std::vector<zk::ValueOption> CommandLineOptions() {
  return {{kHost, "NAME",
           "diesen Server beobachten: Name, Name:Port, IPv4[:Port] oder [IPv6][:Port], ohne Port "
           "80 (wird gespeichert)"},
          {kInterval, "SEK",
           "Abstand der Tests in Sekunden: " + IntervalChoices() + " (wird gespeichert)"},
          {kCsv, "",
           "jeden Test auch als Zeile von \u201EProtokoll vom <Datum Zeit>.csv\u201C schreiben "
           "(wird gespeichert)"}};
}

bool ReadCommandLineSettings(const std::map<std::string, std::string>& values,
                             CommandLineSettings& settings, std::string& error) {
  if (const auto host = values.find(kHost); host != values.end()) {
    settings.host = TrimBlanks(host->second);
    if (settings.host.empty() || settings.host.find_first_of(" \t\r\n") != std::string::npos) {
      error = "Ung\u00FCltiger Servername \u201E" + host->second + "\u201C.";
      return false;
    }
    if (!ParseHostEntry(settings.host)) {
      error = MalformedHostText(settings.host) + ".";
      return false;
    }
  }
  if (values.count(kCsv) != 0) settings.csvLog = true;
  if (const auto interval = values.find(kInterval); interval != values.end()) {
    const auto seconds = IntervalSeconds();
    for (std::size_t i = 0; i < seconds.size(); ++i) {
      if (std::to_string(seconds[i]) == interval->second) {
        settings.intervalPosition = static_cast<int>(i);
      }
    }
    if (settings.intervalPosition < 0) {
      error = "Unbekannter Abstand \u201E" + interval->second +
              "\u201C; m\u00F6glich sind (in Sekunden): " + IntervalChoices() + ".";
      return false;
    }
  }
  return true;
}

void ApplyCommandLineSettings(Form1& form, const CommandLineSettings& settings) {
  if (!settings.host.empty()) form.ServerNameTB.SetText(settings.host);
  if (settings.intervalPosition >= 0) form.IntervalList.SetListIndex(settings.intervalPosition);
  if (settings.csvLog) form.CsvLogChk.SetValue(1);
}

namespace {

zk::CommandLineSpec CommandLineOfHostorix() {
  zk::CommandLineSpec spec;
  spec.command = "hostorix";
  spec.title = kAppTitle;
  spec.version = kAppVersion;
  spec.summary =
      "Beobachtet Ihren Web-Server: versucht in festen Abständen eine TCP-Verbindung zu Port 80\n"
      "(oder dem Port, den die Host-Angabe nennt) und schreibt die Ergebnisse mit Zeitstempel in\n"
      "ein Protokoll, das am Ende als RTF-Datei im aktuellen Ordner gespeichert wird.";
  spec.headlessHelp =
      "ohne Fenster auf der Konsole laufen: protokolliert sofort, jede Zeile auf der "
      "Standardausgabe; Ende mit SIGTERM oder Strg+C speichert das Protokoll";
  spec.valueOptions = CommandLineOptions();
  return spec;
}

// The observer's logic with its probe socket: the real one unless a test gives its own.
class HostorixLogic : public zk::ProgramLogic {
 public:
  HostorixLogic(const zk::FrontPorts& ports, const HostorixParts& parts, int probePort,
                const CommandLineSettings& options)
      : kind_(ports.kind),
        window_(ports.window),
        options_(options),
        notifier_(&ports.desktop),
        form_(Form1Ports{ports.window, ports.statusBar, ports.clock, ports.desktop, ports.messages,
                         parts.socket ? *parts.socket : ownSocket_.emplace(probePort)},
              LogicOptions(ports, parts, notifier_)) {
    zk::qt::ConsoleOutput* console = ports.console;
    if (kind_ == zk::FrontKind::kConsole && console != nullptr) {
      listeners_ += form_.TB.onLineAppended.Connect(
          [console](const LogLine& line) { console->Out(line.Text(), line.colour); });
    }
    if (zk::qt::Trace* trace = ports.trace) {
      listeners_ += form_.TB.onLineAppended.Connect([trace](const LogLine& line) {
        char colour[16];
        std::snprintf(colour, sizeof colour, "%06X", line.colour & 0xFFFFFFu);
        trace->Line("log", std::string(colour) + "\t" + line.Text());
      });
    }
  }

  zk::FormEvents& Events() override { return form_; }
  zk::Timer& Tick() override { return form_.Tick; }
  bool Running() const override { return true; }  // a second instance is allowed
  void Started() override {
    ApplyCommandLineSettings(form_, options_);
    if (kind_ == zk::FrontKind::kConsole) {
      // Logging starts at once, as if the switch had been pressed (unless the autostart did).
      if (!form_.common.LoggingActive) form_.DoPinkChk.SetValue(1);
    } else if (form_.ShowAfterLoad()) {
      window_.Show();
    }
  }

  Form1& form() { return form_; }

 private:
  static Form1Options LogicOptions(const zk::FrontPorts& ports, const HostorixParts& parts,
                                   NotifierPort& notifier) {
    Form1Options options;
    options.notifier = &notifier;
    if (ports.kind == zk::FrontKind::kWindow) {
      zk::ClockPort* clock = &ports.clock;
      options.chooseBannerByAge = [clock](zk::Picture& image1, zk::Picture& image2) {
        zk::ChooseBannerByAge(image1, image2, *clock);
      };
    } else if (zk::qt::ConsoleOutput* console = ports.console) {
      options.onLogSaved = [console](const std::string& path) {
        console->Out("Protokoll gespeichert: " + Absolute(path));
      };
    }
    if (parts.adjustOptions) parts.adjustOptions(options);
    return options;
  }

  zk::FrontKind kind_;
  zk::WindowPort& window_;
  CommandLineSettings options_;
  // The real socket lives longer than the logic that listens to it.
  std::optional<QtProbeSocket> ownSocket_;
  DesktopNotifier notifier_;
  Form1 form_;
  zk::Connections listeners_;
};

}  // namespace

HostorixProgram::HostorixProgram(HostorixParts parts)
    : spec_(CommandLineOfHostorix()),
      parts_(std::move(parts)),
      probePort_(zk::qt::EnvironmentNumber("HOSTORIX_PROBE_PORT", 1, 65535)) {}

bool HostorixProgram::ReadOptions(const zk::CommandLine& line, std::string& error) {
  return ReadCommandLineSettings(line.values, options_, error);
}

zk::DesktopSettings HostorixProgram::Desktop() const {
  zk::DesktopSettings settings;
  settings.description = "Die Erreichbarkeit Ihres Web-Servers messen ...";
  settings.iconFile = "hostorix.png";
  // Only a press of the left button on the tray icon brings the window back.
  settings.trayShows = zk::TrayShows::kLeftPress;
  // The status panel has no place on the console: the log lines say the same.
  settings.consoleStatusLines = false;
  return settings;
}

std::unique_ptr<zk::ProgramLogic> HostorixProgram::MakeLogic(const zk::FrontPorts& ports) {
  return std::make_unique<HostorixLogic>(ports, parts_, probePort_, options_);
}

std::unique_ptr<zk::WindowForm> HostorixProgram::MakeForm(zk::qt::FormWindow& window) {
  return std::make_unique<Form1Window>(window);
}

Form1& Form1Of(zk::ProgramLogic& logic) { return static_cast<HostorixLogic&>(logic).form(); }

}  // namespace hostorix
