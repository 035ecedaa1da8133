// Telvira in the library's front: command line, desktop settings, logic and window form.
#include "Telvira.h"

#include <sys/prctl.h>
#include <sys/resource.h>

#include <QLabel>
#include <QLayout>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "DesktopSettings.h"
#include "IfAddrsAddressSource.h"
#include "Program.h"
#include "QtInetTransfer.h"
#include "ThreadFtpWorker.h"
#include "TransportFtpClient.h"
#include "ZKSAMMLUNG2DIVFU/Version.h"
#include "console/Console.h"
#include "platform/FormWindow.h"
#include "platform/ProgramPictures.h"
#include "platform/QtSettingsStore.h"
#include "platform/QtText.h"
#include "platform/bindings/Bindings.h"
#include "runtime/App.h"
#include "runtime/UserFolders.h"
#include "ui_Main.h"

namespace telvira::ui {
namespace {

// The publisher's logic with its network: the real ports unless a test gives its own.
class TelviraLogic : public zk::ProgramLogic {
 public:
  // When a pointer in network is null, the logic builds the real port in its own optional member
  // and hands Main a reference to it. This works because those optionals are declared before
  // main_: they already exist, empty, when main_'s initializer emplaces into them, and they are
  // destroyed after main_.
  TelviraLogic(const zk::FrontPorts& ports, const NetworkPorts& network,
               const CommandLineSettings& options)
      : kind_(ports.kind),
        console_(ports.console),
        clock_(ports.clock),
        messages_(ports.messages),
        options_(options),
        main_(MainPorts{
            ports.window, ports.messages, ports.statusBar, ports.eventPump, ports.beep, ports.clock,
            ports.settings, ports.random, ports.desktop,
            network.inetCtrl ? *network.inetCtrl : ownInet_.emplace(),
            network.ftpWorker ? *network.ftpWorker : ownFtpWorker_.emplace(MakeTransportFtpClient),
            network.addresses ? *network.addresses : ownAddresses_.emplace(), ports.endAtOnce}) {
    // Only the console front goes on; a window front has nothing more to set up here.
    if (kind_ != zk::FrontKind::kConsole) return;
    main_.askBetaReport = false;  // nobody could write the mail here
    // The console can be absent even for the console kind; then no start line is written.
    if (console_ != nullptr) {
      // The title is the program name followed by the version string.
      const std::string title = std::string(kProgramName) + zk::VersionString(0, kProgramVersion);
      // The store is built only to learn the settings file's path for the start line.
      const zk::qt::QtSettingsStore store(zk::App().Folders().config);
      console_->Out(zk::qt::ConsoleStamp(clock_) + title +
                    " ohne Fenster gestartet; Einstellungen: " +
                    zk::qt::ToStdString(store.FilePath(kProgramName)));
    }
  }

  // The front drives the logic through main_ as form events and through its Tick timer; Running
  // turns false once Main reports that it has ended.
  zk::FormEvents& Events() override { return main_; }
  zk::Timer& Tick() override { return main_.Tick; }
  bool Running() const override { return !main_.Ended(); }
  void Started() override {
    // The command-line options are applied when the front reports the start, on top of whatever
    // Main holds at that point.
    ApplyCommandLineSettings(main_, options_);
    // On the console nobody can fill in the window, so a missing login is reported once as a
    // notice naming the three options that supply it.
    if (kind_ == zk::FrontKind::kConsole && !main_.LoginDataComplete()) {
      messages_.Show(std::string("Es sind keine FTP-Angaben gespeichert. Bitte im Fenster "
                                 "eintragen oder beim Start mit ") +
                         kServerOption + ", " + kUserOption + " und " + kPasswordFileOption +
                         " angeben (" + "telvira --help).",
                     zk::kMsgOkExclamation);
    }
  }
  void Unloaded() override {
    // The end line mirrors the start line and is written only on the console.
    if (kind_ == zk::FrontKind::kConsole && console_ != nullptr) {
      console_->Out(zk::qt::ConsoleStamp(clock_) + kProgramName + " beendet.");
    }
  }

  Main& main() { return main_; }

 private:
  zk::FrontKind kind_;
  zk::qt::ConsoleOutput* console_;
  zk::ClockPort& clock_;
  zk::MessageBoxPort& messages_;
  CommandLineSettings options_;
  // The real network ports live longer than the logic that listens to them.
  std::optional<QtInetTransfer> ownInet_;
  std::optional<ThreadFtpWorker> ownFtpWorker_;
  std::optional<IfAddrsAddressSource> ownAddresses_;
  Main main_;
};

// The form Main.ui on the window, its widgets bound to the logic's control models.
class TelviraForm : public zk::WindowForm {
 public:
  // setupUi creates the widgets of Main.ui on the given window; widgets_ keeps the pointers to
  // them.
  explicit TelviraForm(zk::qt::FormWindow& window)
      : window_(window), widgets_(std::make_unique<Ui::Main>()) {
    widgets_->setupUi(&window_);
  }
  // The bindings are dropped before anything else of the form goes, while the widgets they join
  // still exist.
  ~TelviraForm() override { bindings_.clear(); }

  // The status bar is the form's SBar widget, with a single panel.
  QStatusBar* StatusBarWidget() override { return widgets_->SBar; }
  bool ThreePanelStatusBar() const override { return false; }
  void Bind(zk::ProgramLogic& logic) override {
    Main& m = MainOf(logic);
    // Banners come first so that the picture models already hold their layout places when
    // BindControls joins them to their labels.
    ShowBanners(m);
    BindControls(m);
  }
  const Ui::Main& widgets() const { return *widgets_; }

 private:
  void ShowBanners(Main& m) {
    widgets_->Image1->setPixmap(zk::qt::MakerBanner());
    widgets_->Image2->setPixmap(zk::qt::PartnerBanner());
    // The pictures sit in the window's layout: their first place is the layout's.
    window_.adjustSize();
    if (QLayout* layout = window_.layout()) layout->activate();
    zk::qt::TakePlace(m.Image1, widgets_->Image1);
    zk::qt::TakePlace(m.Image2, widgets_->Image2);
  }

  void BindControls(Main& m) {
    Ui::Main& f = *widgets_;
    // Every binding is kept in bindings_ so that it lives as long as the form.
    auto add = [this](zk::qt::Binding binding) { bindings_.push_back(std::move(binding)); };

    add(zk::qt::Bind(m.ConfigFrame, f.ConfigFrame));
    add(zk::qt::Bind(m.UpdateTypLbl, f.UpdateTypLbl));
    add(zk::qt::Bind(m.UpdateTypOpt, {f.UpdateTypOpt_0, f.UpdateTypOpt_1}));
    add(zk::qt::Bind(m.AccessTypLbl, f.AccessTypLbl));
    add(zk::qt::Bind(m.AccessTypOpt, {f.AccessTypOpt_0, f.AccessTypOpt_1}));
    add(zk::qt::Bind(m.LinkTypLbl, f.LinkTypLbl));
    add(zk::qt::Bind(m.LinkTypOpt, {f.LinkTypOpt_0, f.LinkTypOpt_1}));

    QLabel* const ftpLabels[] = {f.FtpLbl_0, f.FtpLbl_1, f.FtpLbl_2, f.FtpLbl_3};
    QLineEdit* const ftpFields[] = {f.FtpTB_0, f.FtpTB_1, f.FtpTB_2, f.FtpTB_3};
    // The model's array size drives the loop; the widget arrays list Main.ui's widgets in the same
    // index order, so FtpTB[2] is joined to FtpTB_2.
    for (std::size_t i = 0; i < m.FtpTB.size(); ++i) {
      add(zk::qt::Bind(m.FtpLbl[i], ftpLabels[i]));
      add(zk::qt::Bind(m.FtpTB[i], ftpFields[i]));
    }
    add(zk::qt::Bind(m.FtpTransportLst, f.FtpTransportLst));

    add(zk::qt::Bind(m.ControlFrame, f.ControlFrame));
    QPushButton* const buttons[] = {f.Command1_0, f.Command1_1, f.Command1_2, f.Command1_3,
                                    f.Command1_4};
    for (std::size_t i = 0; i < m.Command1.size(); ++i) {
      add(zk::qt::Bind(m.Command1[i], buttons[i]));
    }
    add(zk::qt::Bind(m.AutoStartChk, f.AutoStartChk));
    add(zk::qt::Bind(m.Image1, f.Image1));
    add(zk::qt::Bind(m.Image2, f.Image2));
  }

  zk::qt::FormWindow& window_;
  std::unique_ptr<Ui::Main> widgets_;
  std::vector<zk::qt::Binding> bindings_;
};

}  // namespace

TelviraProgram::TelviraProgram(NetworkPorts network)
    : spec_(TelviraCommandLine()), network_(network) {}

bool TelviraProgram::ReadOptions(const zk::CommandLine& line, std::string& error) {
  // From here on the process holds the login's password: no core dump may carry it (and no
  // other process of the user may read this one's memory).
  const rlimit noCore{0, 0};
  // The options are read whatever these two calls return.
  setrlimit(RLIMIT_CORE, &noCore);
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  // On failure the function returns false, leaving the reason in error for the caller.
  return ReadCommandLineSettings(line.values, options_, error);
}

zk::DesktopSettings TelviraProgram::Desktop() const { return TelviraDesktopSettings(); }

std::unique_ptr<zk::ProgramLogic> TelviraProgram::MakeLogic(const zk::FrontPorts& ports) {
  // Each logic gets a copy of the network pointers and of the options read so far.
  return std::make_unique<TelviraLogic>(ports, network_, options_);
}

std::unique_ptr<zk::WindowForm> TelviraProgram::MakeForm(zk::qt::FormWindow& window) {
  return std::make_unique<TelviraForm>(window);
}

// The logic must have been made by TelviraProgram::MakeLogic; the cast does not check this.
Main& MainOf(zk::ProgramLogic& logic) { return static_cast<TelviraLogic&>(logic).main(); }

// The form must have been made by TelviraProgram::MakeForm, for the same reason.
const Ui::Main& WidgetsOf(zk::WindowForm& form) {
  return static_cast<TelviraForm&>(form).widgets();
}

}  // namespace telvira::ui
