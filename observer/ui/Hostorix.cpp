// Hostorix in the library's front: command line, desktop settings and logic.
#include "Hostorix.h"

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

// Gives the absolute form of the saved log's path for the console message, or the path as given
// when the filesystem cannot resolve it, so the message is always written.
std::string Absolute(const std::string& path) {
  std::error_code ec;
  const auto absolute = std::filesystem::absolute(path, ec);
  return ec ? path : absolute.string();
}

// The observer's logic with its probe socket: the real one unless a test gives its own.
class HostorixLogic : public zk::ProgramLogic {
 public:
  // Members are built in declaration order, and ownSocket_ and notifier_ come before form_, so
  // form_'s initializer can emplace the socket into an already built empty optional and hand
  // LogicOptions the notifier's address.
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
    // Only the console front mirrors each log line to standard output; the connection lives in
    // listeners_, the last member, so it is dropped before form_ and its log go.
    if (kind_ == zk::FrontKind::kConsole && console != nullptr) {
      listeners_ += form_.TB.onLineAppended.Connect(
          [console](const LogLine& line) { console->Out(line.Text(), line.colour); });
    }
    if (ports.trace != nullptr) listeners_ += TraceLogLines(form_.TB, *ports.trace);
  }

  zk::FormEvents& Events() override { return form_; }
  zk::Timer& Tick() override { return form_.Tick; }
  bool Running() const override { return true; }  // a second instance is allowed
  void Started() override {
    // Runs after the start-up has loaded the stored settings, so the command line's values
    // override them for this run.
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
  // The window front gets a banner chooser bound to the front's clock, the console front a handler
  // that prints where the log was saved; a test's adjustOptions runs last, so it can replace
  // either.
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
    : spec_(HostorixCommandLineSpec()),
      parts_(std::move(parts)),
      probePort_(zk::qt::EnvironmentNumber("HOSTORIX_PROBE_PORT", 1, 65535)) {}

bool HostorixProgram::ReadOptions(const zk::CommandLine& line, std::string& error) {
  return ReadCommandLineSettings(line.values, options_, error);
}

zk::DesktopSettings HostorixProgram::Desktop() const { return HostorixDesktopSettings(); }

std::unique_ptr<zk::ProgramLogic> HostorixProgram::MakeLogic(const zk::FrontPorts& ports) {
  return std::make_unique<HostorixLogic>(ports, parts_, probePort_, options_);
}

std::unique_ptr<zk::WindowForm> HostorixProgram::MakeForm(zk::qt::FormWindow& window) {
  return std::make_unique<Form1Window>(window);
}

// The cast holds only for a logic made by HostorixProgram::MakeLogic, which is always a
// HostorixLogic.
Form1& Form1Of(zk::ProgramLogic& logic) { return static_cast<HostorixLogic&>(logic).form(); }

}  // namespace hostorix
