#include "Main.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "BetaReport.h"
#include "Program.h"
#include "Strings.h"
#include "runtime/App.h"
#include "runtime/Maker.h"

namespace telvira {
namespace {

const std::string kCr = "\r";

}  // namespace

Main::Main(MainPorts ports)
    : ports_(std::move(ports)),
      dynIp_(ports_.addresses, ports_.messageBox, [this] { EndAtOnce(); }),
      echoHost_(zk::maker::kEchoHost) {
  FtpTB[3].SetMasked(true);
  for (const char* transport : kFtpTransports) FtpTransportLst.AddItem(transport);
  FtpTransportLst.SetListIndex(0);
  for (int i = 0; i < static_cast<int>(FtpTB.size()); ++i) {
    connections_ +=
        FtpTB[static_cast<std::size_t>(i)].onChange.Connect([this, i] { FtpTB_Change(i); });
  }
  connections_ += UpdateTypOpt.onClick.Connect([this](int index) { UpdateTypOpt_Click(index); });
  connections_ += AccessTypOpt.onClick.Connect([this](int index) { AccessTypOpt_Click(index); });
  connections_ += LinkTypOpt.onClick.Connect([this](int index) { LinkTypOpt_Click(index); });
  for (int i = 0; i < static_cast<int>(Command1.size()); ++i) {
    connections_ +=
        Command1[static_cast<std::size_t>(i)].onClick.Connect([this, i] { Command1_Click(i); });
  }
  connections_ += AutoStartChk.onClick.Connect([this] { AutoStartChk_Click(); });
  Image1.SetToolTip(
      "Klicken Sie hier, um noch mehr interessante Brisolde-Programme kennenzulernen ...");
  connections_ += Image1.onClick.Connect([this] { Image1_Click(); });
  connections_ += Image2.onClick.Connect([this] { Image2_Click(); });
  Tick.SetInterval(1000);
  Tick.SetEnabled(true);
  connections_ += Tick.onTick.Connect([this] { Tick_Timer(); });
  connections_ +=
      ports_.inetCtrl.onStateChanged.Connect([this](int state) { InetCtrl_StateChanged(state); });
}

Main::~Main() = default;

void Main::FtpTB_Change(int index) {
  zk::TextBox& field = FtpTB.at(static_cast<std::size_t>(index));
  std::string text = field.Text();
  if (text.find('\t') != std::string::npos) {
    // A TAB separates the fields in the stored login: it never enters one.
    text.erase(std::remove(text.begin(), text.end(), '\t'), text.end());
    SetStatus("Tabulatorzeichen sind in den FTP-Angaben nicht erlaubt und wurden entfernt.");
    field.SetText(text);  // raises this event again, with the clean text
    return;
  }
  FtpTransport transport = FtpTransport::kFtp;
  std::string rest;
  if (index == 0 && SplitFtpScheme(text, transport, rest)) {
    FtpTransportLst.SetListIndex(static_cast<int>(transport));
    field.SetText(rest);
  }
}

FtpTransport Main::SelectedTransport() const {
  switch (FtpTransportLst.ListIndex()) {
    case 1:
      return FtpTransport::kFtps;
    case 2:
      return FtpTransport::kSftp;
    default:
      return FtpTransport::kFtp;
  }
}

std::string Main::FtpServerWithScheme() const {
  return FtpSchemePrefix(SelectedTransport()) + FtpTB[0].Text();
}

// ---- Window events ----------------------------------------------------------------------

void Main::Form_Load() {
  ports_.window.SetCaption(std::string(kProgramName) + kCaptionSuffix);
  Image2.SetVisible(false);  // the partner banner is not shown in this release

  if (zk::App().PrevInstance()) {
    Message(std::string(kProgramName) + " wird bereits ausgeführt.", zk::kMsgOkExclamation);
    EndAtOnce();
    return;
  }

  ports_.window.Show();
  ports_.desktop.InitAutostartCheckBox(AutoStartChk);
  SettingsLoadSave(1);
  ports_.desktop.NotifyIconHook();
  ports_.desktop.NotifyIconAdd(0, kProgramName);

  // Started at log-on with complete login data: straight into the notification area.
  if (ToUpperAscii(TrimBlanks(zk::App().CommandLine())) == "/AUTOSTART" && LoginDataComplete()) {
    ports_.window.Hide();
  }
  // The first update comes from the tick.
}

void Main::Form_QueryUnload(bool& cancel, int unloadMode) {
  if (unloadMode == zk::kUnloadCloseBox) {
    // The close box only hides the window; the program goes on in the notification area.
    cancel = true;
    ports_.window.Hide();
    return;
  }
  // A running upload is given up without a question (Form_Unload); a running echo request asks.
  if (InetCtrlBusy() &&
      Message("Die Anwendung ist noch aktiv! Wollen Sie wirklich jetzt abbrechen?",
              zk::kMsgYesNoQuestionNo) != zk::kAnswerYes) {
    cancel = true;
  }
}

void Main::Form_Unload() {
  // After an end at once nothing was loaded that could be stored; and the sequence runs once.
  if (ended_ || unloading_) return;
  unloading_ = true;
  // No update may start while the program ends (the waiting loop and the question below let
  // ticks through).
  Tick.SetEnabled(false);

  SettingsLoadSave(0);
  InetCtrlWaitForEndOfExecution();
  // A running upload is given up: the program ends now, however long the server takes.
  if (uploadBusy_) ports_.ftpWorker.Cancel();
  ports_.desktop.NotifyIconDelete(0);
  ports_.desktop.NotifyIconUnhook();
  if (askBetaReport) AskBetaReport(ports_.messageBox, ports_.desktop);
}

void Main::EndAtOnce() {
  ended_ = true;
  Tick.SetEnabled(false);
  if (uploadBusy_) ports_.ftpWorker.Cancel();
  if (ports_.endProgram) ports_.endProgram();
}

int Main::Message(const std::string& text, int style) {
  const bool question = style == zk::kMsgYesNoQuestionNo || style == zk::kMsgOkCancelStop;
  if (question) return ports_.messageBox.Show(text, style);
  for (const std::string& open : openNotices_) {
    if (open == text) return zk::kAnswerOk;  // the same notice is open already
  }
  openNotices_.push_back(text);
  const int answer = ports_.messageBox.Show(text, style);
  // Boxes close in the reverse order of their opening.
  for (auto it = openNotices_.rbegin(); it != openNotices_.rend(); ++it) {
    if (*it == text) {
      openNotices_.erase(std::next(it).base());
      break;
    }
  }
  return answer;
}

// ---- Control events ---------------------------------------------------------------------

void Main::Tick_Timer() {
  if (Ended()) return;
  ++TickCount;
  if (TickCount >= kTickWrap) TickCount = 0;  // 60000 is a multiple of both periods

  if (UpdateTypOpt.Value(1)) {
    if (TickCount % kTimerPeriod == 0) RunIpUpdate();
  } else if (TickCount % kWatchPeriod == 0) {
    WatchLocalIp();
  }
}

void Main::Command1_Click(int index) {
  if (Ended()) return;
  switch (index) {
    case 0:
      ports_.window.Hide();
      break;
    case 1:
      ConfirmExit();
      break;
    case 2:
      ports_.desktop.ShowInfoDialog();
      break;
    case 3:
      ports_.desktop.ShowHelp("", false);
      break;
    case 4:
      RunIpUpdate();
      break;
    default:
      break;
  }
}

// A new choice takes effect at the next update and is stored at the end of the program.
void Main::UpdateTypOpt_Click(int /*index*/) { SetStatus(""); }
void Main::AccessTypOpt_Click(int /*index*/) { SetStatus(""); }
void Main::LinkTypOpt_Click(int /*index*/) { SetStatus(""); }

void Main::AutoStartChk_Click() { ports_.desktop.AutostartCheckBoxClicked(AutoStartChk); }

void Main::Image1_Click() { ports_.desktop.OpenMakerWebSite(); }

void Main::Image2_Click() { ports_.desktop.OpenPartnerWebSite(); }

void Main::ConfirmExit() {
  const std::string name = kProgramName;
  const std::string question =
      "Wenn Sie " + name + " jetzt beenden, können Ihre Internetverbindungen" + kCr +
      "nicht mehr überwacht werden!" + kCr + kCr + "Soll " + name + " wirklich beendet werden?";
  if (Message(question, zk::kMsgYesNoQuestionNo) == zk::kAnswerYes) ports_.window.Unload();
}

// ---- Update cycle -----------------------------------------------------------------------

void Main::WatchLocalIp() {
  if (WatchBusy) return;
  WatchBusy = true;

  // The watch always looks at the local adapters, whatever the access type.
  CurrentIp = dynIp_.GetPublicLocalIp();
  if (ended_) return;

  if (!CurrentIp.empty() && CurrentIp != LastIp) {
    // A new address: published at once; a failure backs off from one pass again.
    retryCountdown_ = 0;
    retryBackoff_ = 1;
    RunIpUpdate();
  } else if (!CurrentIp.empty() && CurrentIp != publishedFor_ && LoginDataComplete()) {
    // The address has not been published yet (its update failed, or had to wait for an
    // upload that ran): it is tried again once its countdown has run out.
    if (retryCountdown_ > 0) --retryCountdown_;
    if (retryCountdown_ == 0 && !uploadBusy_ && !InetCtrlBusy()) RunIpUpdate();
  }
  if (Ended()) return;
  // Gone, or, dialling in, not there for a reason the user should know: the adapters have only
  // private or special addresses. (Behind a router that is as it should be.)
  const std::string passedOver = AccessTypOpt.Value(0) ? dynIp_.PassedOver() : std::string();
  if (CurrentIp.empty() && (CurrentIp != LastIp || passedOver != lastPassedOver_)) {
    SetStatus("Offline" + NoLocalAddressReason());
  }
  lastPassedOver_ = passedOver;

  LastIp = CurrentIp;
  WatchBusy = false;
}

void Main::RunIpUpdate() {
  if (Ended()) return;
  if (!LoginDataComplete()) {
    Message(
        "Die Angaben über den Server, Ihre Kennung und das Passwort sind nicht vollständig - "
        "bitte überprüfen.",
        zk::kMsgOkStop);
    SetStatus("Bitte Login-Angaben prüfen!");
    return;
  }

  if (AccessTypOpt.Value(1)) {
    // Behind a router: the echo service's answer arrives later, through InetCtrl's events.
    if (!InetCtrlBusy()) StartEchoRequest();
    return;
  }

  const std::string ip = dynIp_.GetPublicLocalIp();
  if (ended_) return;
  HandleIpResult(ip);
}

void Main::HandleIpResult(const std::string& ip) {
  // An upload runs: this address waits for the next watch pass or due tick.
  if (uploadBusy_) return;
  if (!ip.empty()) {
    SetStatus("Die aktuelle IP lautet " + ip + " ... starte FTP-Upload ...");
    PublishIpDocument(ip);
  } else if (AccessTypOpt.Value(1)) {
    SetStatus(kNoAddressRouterText);
    UpdateFailed();
  } else {
    SetStatus(
        "Die aktuelle IP konnte nicht ermittelt werden (Ist der PC bereits ins Internet "
        "EINGEWÄHLT? Sind Sie online?)" +
        NoLocalAddressReason());
    UpdateFailed();
  }
}

void Main::UpdateSucceeded(const std::string& watched) {
  publishedFor_ = watched;
  retryCountdown_ = 0;
  retryBackoff_ = 1;
}

std::int32_t Main::UpdateFailed() {
  if (UpdateTypOpt.Value(1)) {
    // Timer mode tries again at the next due tick.
    return (kTimerPeriod - TickCount % kTimerPeriod) * Tick.Interval() / 1000;
  }
  retryCountdown_ = retryBackoff_;
  retryBackoff_ = std::min(retryBackoff_ * 2, kRetryLimit);
  return retryCountdown_ * kWatchPeriod * Tick.Interval() / 1000;
}

std::string Main::NoLocalAddressReason() const {
  if (dynIp_.PassedOver().empty() || !AccessTypOpt.Value(0)) return {};
  return " - die Netzwerkkarten haben nur private oder besondere Adressen (z. B. " +
         dynIp_.PassedOver() + ")";
}

void Main::ShowFailureInTray(const std::string& failure) {
  if (failure == trayToolTip_) return;
  trayToolTip_ = failure;
  ports_.desktop.NotifyIconModify(
      0, failure.empty() ? std::string(kProgramName) : std::string(kProgramName) + ": " + failure);
}

bool Main::LoginDataComplete() const {
  // Only the server name counts; blanks are content.
  return !FtpTB[0].Text().empty();
}

void Main::ShowMainWindow() { ports_.window.Show(); }

}  // namespace telvira
