/*
 * Builds the Windows program of Hostorix. HostorixWinProgram reads the command-line settings.
 * MakeLogic then creates a HostorixLogic that owns the probe socket, a balloon notifier and the
 * Form1, and MakeForm creates the Form1Dialog that shows it. Form1Of uses a static_cast, so it may
 * only be given a logic made by MakeLogic. Started applies the settings and shows the window when
 * ShowAfterLoad asks for it.
 */
#include "HostorixWin.h"

#include <utility>

#include "Form1Dialog.h"
#include "ZKSAMMLUNG/Identity.h"
#include "front/TestHooks.h"
#include "win/WinDesktop.h"

namespace hostorix {
namespace {

// The notices of "Benachrichtigen": the balloon of the program's tray icon; without the icon,
// a line on the error output.
class BalloonNotifier : public NotifierPort {
 public:
  // The cast yields null when the desktop is not a WinDesktop; Notify then writes to the error
  // output.
  explicit BalloonNotifier(zk::DesktopPort& desktop)
      : desktop_(dynamic_cast<zk::win::WinDesktop*>(&desktop)) {}
  void Notify(const std::string& title, const std::string& text) override {
    if (desktop_ != nullptr && desktop_->HasIcon(0)) {
      desktop_->ShowBalloon(0, title, text);
    } else {
      std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    }
  }

 private:
  zk::win::WinDesktop* desktop_;
};

class HostorixLogic : public zk::ProgramLogic {
 public:
  // Members are built in declaration order: socket_ and notifier_ come before form_, which takes
  // references to both.
  HostorixLogic(const zk::FrontPorts& ports, std::unique_ptr<ProbeSocketPort> socket,
                const CommandLineSettings& options,
                const std::function<void(Form1Options&)>& adjustOptions)
      : window_(ports.window),
        options_(options),
        socket_(std::move(socket)),
        notifier_(ports.desktop),
        form_(Form1Ports{ports.window, ports.statusBar, ports.clock, ports.desktop, ports.messages,
                         *socket_},
              LogicOptions(ports, notifier_, adjustOptions)) {
    // With a trace port, each log line is traced too; the connection lives in listeners_ and ends
    // with the logic.
    if (ports.trace != nullptr) listeners_ += TraceLogLines(form_.TB, *ports.trace);
  }

  zk::FormEvents& Events() override { return form_; }
  zk::Timer& Tick() override { return form_.Tick; }
  bool Running() const override { return true; }  // a second instance is allowed
  void Started() override {
    ApplyCommandLineSettings(form_, options_);
    if (form_.ShowAfterLoad()) window_.Show();
  }

  Form1& form() { return form_; }

 private:
  static Form1Options LogicOptions(const zk::FrontPorts& ports, NotifierPort& notifier,
                                   const std::function<void(Form1Options&)>& adjust) {
    Form1Options options;
    options.notifier = &notifier;
    zk::ClockPort* clock = &ports.clock;
    options.chooseBannerByAge = [clock](zk::Picture& image1, zk::Picture& image2) {
      zk::ChooseBannerByAge(image1, image2, *clock);
    };
    // adjust runs last, so it can override the notifier or the banner choice set here.
    if (adjust) adjust(options);
    return options;
  }

  zk::WindowPort& window_;
  CommandLineSettings options_;
  // The socket lives longer than the logic that listens to it.
  std::unique_ptr<ProbeSocketPort> socket_;
  BalloonNotifier notifier_;
  Form1 form_;
  zk::Connections listeners_;
};

}  // namespace

// The probe port is read once here and passed to every socket that MakeLogic asks the factory for.
HostorixWinProgram::HostorixWinProgram(ProbeSocketFactory makeSocket,
                                       std::function<void(Form1Options&)> adjustOptions)
    : spec_(HostorixCommandLineSpec()),
      makeSocket_(std::move(makeSocket)),
      adjustOptions_(std::move(adjustOptions)),
      probePort_(zk::qt::EnvironmentNumber("HOSTORIX_PROBE_PORT", 1, 65535)) {}

bool HostorixWinProgram::ReadOptions(const zk::CommandLine& line, std::string& error) {
  return ReadCommandLineSettings(line.values, options_, error);
}

std::unique_ptr<zk::ProgramLogic> HostorixWinProgram::MakeLogic(const zk::FrontPorts& ports) {
  // Each call makes a new socket and copies the settings held at that moment, so ReadOptions must
  // run first for the command line to count.
  return std::make_unique<HostorixLogic>(ports, makeSocket_(probePort_), options_, adjustOptions_);
}

std::unique_ptr<zk::win::WinForm> HostorixWinProgram::MakeForm() {
  return std::make_unique<Form1Dialog>();
}

Form1& Form1Of(zk::ProgramLogic& logic) { return static_cast<HostorixLogic&>(logic).form(); }

}  // namespace hostorix
