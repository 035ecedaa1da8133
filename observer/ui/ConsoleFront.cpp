#include "ConsoleFront.h"

#include <QTimer>
#include <filesystem>
#include <system_error>

#include "Common.h"
#include "Form1.h"
#include "QtProbeSocket.h"
#include "Settings.h"
#include "console/Console.h"
#include "console/ConsoleLifetime.h"
#include "console/ConsoleWindow.h"
#include "platform/QtClock.h"
#include "platform/bindings/Bindings.h"

namespace hostorix {
namespace {

constexpr char kHost[] = "--host";
constexpr char kInterval[] = "--interval";

// The status bar's third panel has no place on the console: the log lines say the same.
class KeptStatus : public zk::StatusBarPort {
 public:
  void SetStatusText(const std::string& text) override { text_ = text; }
  std::string StatusText() const override { return text_; }

 private:
  std::string text_;
};

// On failure the path is returned as given.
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
  return {{kHost, "NAME", "diesen Server beobachten (wird gespeichert)"},
          {kInterval, "SEK",
           "Abstand der Tests in Sekunden: " + IntervalChoices() + " (wird gespeichert)"}};
}

bool ReadCommandLineSettings(const std::map<std::string, std::string>& values,
                             CommandLineSettings& settings, std::string& error) {
  // The value is trimmed, then refused when it is empty or still holds a blank inside: " a b "
  // becomes "a b" and fails. The error quotes the raw value.
  if (const auto host = values.find(kHost); host != values.end()) {
    settings.host = TrimBlanks(host->second);
    if (settings.host.empty() || settings.host.find_first_of(" \t\r\n") != std::string::npos) {
      error = "Ung\u00FCltiger Servername \u201E" + host->second + "\u201C.";
      return false;
    }
  }
  if (const auto interval = values.find(kInterval); interval != values.end()) {
    // Only the exact decimal text of a list entry matches, so "010" fails. intervalPosition must
    // come in as -1 for a miss to be noticed.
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
}

int RunConsole(const CommandLineSettings& settings, const ConsoleRunOptions& runOptions) {
  // Built in order of use: each later object takes earlier ones and is destroyed before them.
  zk::qt::QtClock clock;
  zk::qt::ConsoleOutput out;
  zk::qt::ConsoleMessageBox messages(out, clock);
  zk::qt::ConsoleDesktop desktop(out, messages);
  KeptStatus status;
  zk::ForwardedFormEvents events;
  zk::qt::ConsoleWindow window(events);
  zk::qt::ConsoleLifetime lifetime(window, messages);
  QtProbeSocket socket(runOptions.probePort);

  Form1Options options;
  options.onLogSaved = [&out](const std::string& path) {
    out.Out("Protokoll gespeichert: " + Absolute(path));
  };
  Form1 form({window, status, clock, desktop, messages, socket}, std::move(options));
  events.target = &form;
  if (runOptions.tickMs > 0) form.Tick.interval = runOptions.tickMs;
  form.TB.onLineAppended = [&out](const LogLine& line) { out.Out(line.Text(), line.colour); };

  // The stored settings load first, so the command-line ones override them.
  window.Load();
  ApplyCommandLineSettings(form, settings);
  // Logging starts at once, as if the switch had been pressed (unless the autostart did it).
  if (!form.common.LoggingActive) form.DoPinkChk.SetValue(1);

  QTimer tick;
  const zk::qt::Binding tickBinding = zk::qt::Bind(form.Tick, &tick);
  const int code = lifetime.Run();
  tick.stop();
  // Cleared before the form is destroyed, so no late event reaches it.
  events.target = nullptr;
  return code;
}

}  // namespace hostorix
