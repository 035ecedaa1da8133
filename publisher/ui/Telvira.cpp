// Telvira in the library's front: command line, desktop settings, logic and window form.
#include "Telvira.h"

#include <sys/prctl.h>
#include <sys/resource.h>

#include <QLabel>
#include <QLayout>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>

#include "EchoAnswer.h"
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

constexpr char kServer[] = "--ftp-server";
constexpr char kDirectory[] = "--ftp-dir";
constexpr char kUser[] = "--ftp-user";
constexpr char kPasswordFile[] = "--ftp-password-file";
constexpr char kUpdate[] = "--update";
constexpr char kAccess[] = "--access";
constexpr char kLink[] = "--link";
constexpr char kCaFile[] = "--ca-file";
constexpr char kEchoUrl[] = "--echo-url";

// The longest first line a password file may have. A file that holds no line end that soon
// (a device such as /dev/zero, a binary file) is no password file, and reading it whole could
// take all the memory there is.
constexpr std::size_t kMaxPasswordLine = 4096;

enum class FirstLine { kRead, kUnreadable, kTooLong };

// The first line of the file, without its line end (LF or CR LF).
FirstLine ReadFirstLine(const std::string& path, std::string& line) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return FirstLine::kUnreadable;
  line.clear();
  char c = 0;
  while (file.get(c) && c != '\n') {
    // One byte more than the longest line may be its CR.
    if (line.size() > kMaxPasswordLine) return FirstLine::kTooLong;
    line += c;
  }
  if (file.bad() || (file.fail() && !file.eof())) return FirstLine::kUnreadable;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line.size() > kMaxPasswordLine ? FirstLine::kTooLong : FirstLine::kRead;
}

// The position of value among the two choices, or -1.
int Choice(const std::string& value, const char* first, const char* second) {
  if (value == first) return 0;
  if (value == second) return 1;
  return -1;
}

}  // namespace

std::vector<zk::ValueOption> CommandLineOptions() {
  return {
      {kServer, "NAME",
       "Name des FTP-Servers, davor ggf. ftps:// (FTP mit TLS) oder sftp:// (SSH), dahinter "
       "ggf. :PORT"},
      {kDirectory, "VERZ", "FTP-Verzeichnis (leer: das Startverzeichnis)"},
      {kUser, "NAME", "FTP-Benutzername"},
      {kPasswordFile, "DATEI", "FTP-Passwort aus der ersten Zeile dieser Datei"},
      {kUpdate, "auto|timer", "IP-Update automatisch bei jeder Änderung oder alle 30 s"},
      {kAccess, "einwahl|router", "Internetzugang über Einwahl oder (DSL-)Router"},
      {kLink, "cnf|txt", "Link auf .CNF-Datei oder SSI auf .TXT-Datei"},
      {kEchoUrl, "URL",
       "Adresse des IP-Echo-Dienstes (http:// oder https://), der die IP als Text antwortet"},
      {kCaFile, "DATEI",
       "weitere vertrauenswürdige Zertifikate (PEM) für FTPS und den IP-Echo-Dienst"},
  };
}

bool ReadCommandLineSettings(const std::map<std::string, std::string>& values,
                             CommandLineSettings& settings, std::string& error) {
  for (const auto& [name, value] : values) {
    if ((name == kServer || name == kDirectory || name == kUser) &&
        value.find('\t') != std::string::npos) {
      error = std::string("Der Wert f\u00FCr ") + name +
              " enth\u00E4lt ein Tabulatorzeichen; das ist in den FTP-Angaben nicht erlaubt.";
      return false;
    }
    if (name == kServer) {
      settings.ftpFields[0] = value;
    } else if (name == kDirectory) {
      settings.ftpFields[1] = value;
    } else if (name == kUser) {
      settings.ftpFields[2] = value;
    } else if (name == kPasswordFile) {
      std::string password;
      switch (ReadFirstLine(value, password)) {
        case FirstLine::kRead:
          break;
        case FirstLine::kUnreadable:
          error = "Die Passwortdatei \u201E" + value + "\u201C kann nicht gelesen werden.";
          return false;
        case FirstLine::kTooLong:
          error = "Die erste Zeile der Passwortdatei \u201E" + value +
                  "\u201C ist l\u00E4nger als " + std::to_string(kMaxPasswordLine) + " Bytes.";
          return false;
      }
      if (password.find('\t') != std::string::npos) {
        error = "Das Passwort in \u201E" + value +
                "\u201C enth\u00E4lt ein Tabulatorzeichen; das ist nicht erlaubt.";
        return false;
      }
      settings.ftpFields[3] = password;
    } else if (name == kEchoUrl) {
      if (!value.empty() && CheckedEchoUrl(value).empty()) {
        error =
            "\u201E" + value + "\u201C ist keine http- oder https-Adresse f\u00FCr " + name + ".";
        return false;
      }
      settings.echoUrl = value;
    } else if (name == kCaFile) {
      std::error_code ec;
      const std::filesystem::path path =
          value.empty() ? std::filesystem::path() : std::filesystem::absolute(value, ec);
      if (!value.empty() &&
          (ec || !std::ifstream(path).good() || !std::filesystem::is_regular_file(path, ec))) {
        error = "Die Zertifikatsdatei \u201E" + value + "\u201C kann nicht gelesen werden.";
        return false;
      }
      settings.caFile = path.string();
    } else {
      int* target = nullptr;
      int choice = -1;
      if (name == kUpdate) {
        target = &settings.updateType;
        choice = Choice(value, "auto", "timer");
      } else if (name == kAccess) {
        target = &settings.accessType;
        choice = Choice(value, "einwahl", "router");
      } else if (name == kLink) {
        target = &settings.linkType;
        choice = Choice(value, "cnf", "txt");
      }
      if (target == nullptr) continue;
      if (choice < 0) {
        error = "Unbekannter Wert \u201E" + value + "\u201C f\u00FCr " + name + ".";
        return false;
      }
      *target = choice;
    }
  }
  return true;
}

void ApplyCommandLineSettings(Main& main, const CommandLineSettings& settings) {
  for (const auto& [index, text] : settings.ftpFields) {
    main.FtpTB.at(static_cast<std::size_t>(index)).SetText(text);
  }
  if (settings.updateType >= 0) main.UpdateTypOpt.Select(settings.updateType);
  if (settings.accessType >= 0) main.AccessTypOpt.Select(settings.accessType);
  if (settings.linkType >= 0) main.LinkTypOpt.Select(settings.linkType);
  if (settings.echoUrl) main.SetEchoUrl(*settings.echoUrl);
  if (settings.caFile) main.SetCaFile(*settings.caFile);
}

namespace {

zk::CommandLineSpec CommandLineOfTelvira() {
  zk::CommandLineSpec spec;
  spec.command = "telvira";
  spec.title = kProgramName;
  spec.version = kProgramVersion;
  spec.summary =
      "Hält den Anruf-Link Ihrer Homepage aktuell: ermittelt die öffentliche IP-Adresse dieses "
      "PCs\n(über die Netzwerkkarten oder einen IP-Echo-Dienst hinter einem Router) und lädt "
      "sie per FTP\nauf Ihren Web-Space, alle 30 Sekunden oder bei jeder Änderung.";
  spec.headlessHelp =
      "ohne Fenster auf der Konsole laufen (gespeicherte Einstellungen; Statustexte auf der "
      "Standardausgabe, Meldungen auf der Standardfehlerausgabe; Ende mit SIGTERM oder Strg+C)";
  spec.valueOptions = CommandLineOptions();
  spec.moreHelp = {{"/AUTOSTART",
                    "beim Anmelden gestartet: mit vollständigen Login-Angaben "
                    "gleich in den Infobereich"}};
  return spec;
}

// The publisher's logic with its network: the real ports unless a test gives its own.
class TelviraLogic : public zk::ProgramLogic {
 public:
  TelviraLogic(const zk::FrontPorts& ports, const NetworkPorts& network,
               const CommandLineSettings& options)
      : kind_(ports.kind),
        console_(ports.console),
        clock_(ports.clock),
        messages_(ports.messages),
        options_(options),
        main_(MainPorts{ports.window, ports.messages, ports.statusBar, ports.eventPump, ports.beep,
                        ports.clock, ports.settings, ports.random, ports.desktop,
                        network.inetCtrl ? *network.inetCtrl : ownInet_.emplace(),
                        network.ftpWorker ? *network.ftpWorker : ownFtpWorker_.emplace(MakeTransportFtpClient),
                        network.addresses ? *network.addresses : ownAddresses_.emplace(),
                        ports.endAtOnce}) {
    if (kind_ != zk::FrontKind::kConsole) return;
    main_.askBetaReport = false;  // nobody could write the mail here
    if (console_ != nullptr) {
      const std::string title = std::string(kProgramName) + zk::VersionString(0, kProgramVersion);
      const zk::qt::QtSettingsStore store(zk::App().Folders().config);
      console_->Out(zk::qt::ConsoleStamp(clock_) + title +
                    " ohne Fenster gestartet; Einstellungen: " +
                    zk::qt::ToStdString(store.FilePath(kProgramName)));
    }
  }

  zk::FormEvents& Events() override { return main_; }
  zk::Timer& Tick() override { return main_.Tick; }
  bool Running() const override { return !main_.Ended(); }
  void Started() override {
    ApplyCommandLineSettings(main_, options_);
    if (kind_ == zk::FrontKind::kConsole && !main_.LoginDataComplete()) {
      messages_.Show(std::string("Es sind keine FTP-Angaben gespeichert. Bitte im Fenster "
                                 "eintragen oder beim Start mit ") +
                         kServer + ", " + kUser + " und " + kPasswordFile + " angeben (" +
                         "telvira --help).",
                     zk::kMsgOkExclamation);
    }
  }
  void Unloaded() override {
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
  explicit TelviraForm(zk::qt::FormWindow& window)
      : window_(window), widgets_(std::make_unique<Ui::Main>()) {
    widgets_->setupUi(&window_);
  }
  ~TelviraForm() override { bindings_.clear(); }

  QStatusBar* StatusBarWidget() override { return widgets_->SBar; }
  bool ThreePanelStatusBar() const override { return false; }
  void Bind(zk::ProgramLogic& logic) override {
    Main& m = MainOf(logic);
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
    : spec_(CommandLineOfTelvira()), network_(network) {}

bool TelviraProgram::ReadOptions(const zk::CommandLine& line, std::string& error) {
  // From here on the process holds the login's password: no core dump may carry it (and no
  // other process of the user may read this one's memory).
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  return ReadCommandLineSettings(line.values, options_, error);
}

zk::DesktopSettings TelviraProgram::Desktop() const {
  zk::DesktopSettings settings;
  settings.description = "Internet-Anrufe per Netmeeting von Ihrer Homepage";
  settings.iconFile = "telvira.png";
  settings.trayShows = zk::TrayShows::kEveryAction;  // any mouse action brings the window back
  settings.consoleStatusLines = true;
  return settings;
}

std::unique_ptr<zk::ProgramLogic> TelviraProgram::MakeLogic(const zk::FrontPorts& ports) {
  return std::make_unique<TelviraLogic>(ports, network_, options_);
}

std::unique_ptr<zk::WindowForm> TelviraProgram::MakeForm(zk::qt::FormWindow& window) {
  return std::make_unique<TelviraForm>(window);
}

Main& MainOf(zk::ProgramLogic& logic) { return static_cast<TelviraLogic&>(logic).main(); }

const Ui::Main& WidgetsOf(zk::WindowForm& form) {
  return static_cast<TelviraForm&>(form).widgets();
}

}  // namespace telvira::ui
