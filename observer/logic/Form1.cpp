// The window's life, the start/stop switch, the buttons and the tick schedule.
#include "Form1.h"

#include <utility>

#include "ZKSAMMLUNG/FileExists.h"
#include "ZKSAMMLUNG2DIVFU/Text.h"
#include "ZKSAMMLUNG2DIVFU/Version.h"
#include "runtime/BusyScope.h"

namespace hostorix {
namespace {

// The title, the version text and what, as in the first and last log lines.
std::string ProgramLine(const char* what) {
  return std::string(kAppTitle) + zk::VersionString(0, kAppVersion) + what;
}

}  // namespace

// Every control event is connected to its handler here, and the connections are kept in
// connections_ so they end with the window.
Form1::Form1(const Form1Ports& ports, Form1Options options)
    : MySock(ports.socket),
      window_(ports.window),
      statusBar_(ports.statusBar),
      clock_(ports.clock),
      desktop_(ports.desktop),
      messageBox_(ports.messageBox),
      options_(std::move(options)) {
  NoteAllChk.SetToolTip("Jedes Einzelergebnis notieren - oder nur den jeweiligen Statuswechsel");
  CsvLogChk.SetToolTip(
      "Jeden Test zusätzlich als Zeile einer CSV-Datei für die Tabellenkalkulation "
      "schreiben");
  NotifyChk.SetToolTip(
      "Bei jedem Wechsel zwischen online und nicht erreichbar eine "
      "Desktop-Benachrichtigung zeigen");
  ServerNameTB.SetText("(kein)");  // the design-time text, replaced at start
  const std::pair<int, const char*> buttons[] = {
      {0, "Beenden"}, {3, "Fenster schließen"}, {5, "Info"}, {10, "Hilfe"}};
  // Only indexes 0, 3, 5 and 10 get handlers; operator[] creates each map entry, and each lambda
  // captures its own index.
  for (const auto& [index, toolTip] : buttons) {
    zk::Button& b = Btn[index];
    b.SetToolTip(toolTip);
    connections_ += b.onClick.Connect([this, i = index] { Btn_Click(i); });
  }
  Image1.SetToolTip(
      "Klicken Sie hier, um noch mehr interessante Brisolde-Programme kennenzulernen ...");
  Image2.SetToolTip(
      "Klicken Sie hier, um die neuesten Nachrichten aus dem Netzwelt-Magazin zu lesen ...");
  // The tick runs from construction on, also while logging is off, because Tick_Timer syncs the
  // journal too.
  Tick.SetInterval(1000);
  Tick.SetEnabled(true);

  connections_ += DoPinkChk.onClick.Connect([this] { ToggleLogging(true); });
  connections_ +=
      AutoStartChk.onClick.Connect([this] { desktop_.AutostartCheckBoxClicked(AutoStartChk); });
  connections_ += NoteAllChk.onClick.Connect([this] { NoteAllChk_Click(); });
  connections_ += CsvLogChk.onClick.Connect([this] { CsvLogChk_Click(); });
  connections_ += NotifyChk.onClick.Connect([this] { NotifyChk_Click(); });
  connections_ += IntervalList.onClick.Connect([this] { IntervalList_Click(); });
  connections_ += ServerNameTB.onChange.Connect([this] { ServerNameTB_Change(); });
  connections_ += Image1.onClick.Connect([this] { desktop_.OpenMakerWebSite(); });
  connections_ += Image2.onClick.Connect([this] { desktop_.OpenPartnerWebSite(); });
  connections_ += Tick.onTick.Connect([this] { Tick_Timer(); });
  connections_ += MySock.onConnect.Connect([this] { MySock_Connect(); });
}

Form1::~Form1() = default;

void Form1::Form_Load() {
  startTime_ = clock_.Now();
  // Old journals are recovered before the first log line, so that line goes into this run's
  // journal; their outcome is reported last, once settings and tray icon exist.
  const std::vector<RecoveredJournal> recoveries = RecoverAndOpenJournal();
  WriteLogLine(ProgramLine(" gestartet."), kColourBlack);  // always the first line
  if (options_.chooseBannerByAge) options_.chooseBannerByAge(Image1, Image2);
  window_.SetCaption(kAppTitle);
  LoadSettings();
  desktop_.NotifyIconHook();
  desktop_.NotifyIconAdd(0, std::string(kAppTitle) + ": Klicken für Dialog");
  ReportRecoveries(recoveries);
}

void Form1::Form_QueryUnload(bool& cancel, int unloadMode) {
  unloadMode_ = unloadMode;
  // Other unload modes let the close go ahead; the mode stays in unloadMode_ for the end sequence.
  if (unloadMode == zk::kUnloadCloseBox) {
    // The close box only hides the window; the program goes on in the notification area.
    cancel = true;
    window_.Hide();
  }
}

void Form1::Form_Unload() {
  // Written before the save so that the saved log holds the end line.
  WriteLogLine(ProgramLine(" beendet."), kColourBlack);  // always the last line
  SaveLogAtEnd();
  desktop_.NotifyIconDelete(0);
  desktop_.NotifyIconUnhook();
  Tick.SetEnabled(false);  // the window is gone
}

void Form1::Tick_Timer() {
  if (journal_) journal_->SyncIfDue();
  if (!common.LoggingActive) return;
  // A probe starts when the counter is 0, and the counter wraps at IntervalSecs: with 60 s, every
  // 60th tick starts one.
  if (common.TickCounter == 0) StartProbe();
  zk::Increment(common.TickCounter);
  if (common.TickCounter >= common.IntervalSecs) common.TickCounter = 0;
  // A probe left pending by StartProbe is already counted on its starting tick; reaching
  // kFailAtWaitTicks reports it as not reachable.
  if (common.ProbePending) {
    zk::Increment(common.WaitTicks);
    if (common.WaitTicks >= kFailAtWaitTicks) ReportProbeResult(false);
  }
}

void Form1::ToggleLogging(bool byUser) {
  // ToggleBusy stays set for the whole call, so the click raised by the SetValue below returns
  // without toggling back.
  if (common.ToggleBusy) return;
  zk::BusyScope busy(common.ToggleBusy);
  common.LoggingActive = !common.LoggingActive;
  if (!common.LoggingActive) {
    WriteLogLine("Protokollierung vom Anwender unterbrochen.", kColourBlack);
  } else {
    // With the counter at 0 the next tick starts a probe at once.
    common.TickCounter = 0;
    WriteLogLine("Protokollierung " + zk::ChooseString("", byUser, "per Autostart ") + "gestartet.",
                 kColourBlack);
  }
  // At the automatic start the switch shows the new state; its click event comes back here
  // and returns at once.
  if (!byUser) DoPinkChk.SetValue(DoPinkChk.Value() == 0 ? 1 : 0);
}

void Form1::SetStatusText(const std::string& text) { statusBar_.SetStatusText(text); }

zk::DateTime Form1::Now() const { return clock_.Now(); }

// Any other index does nothing.
void Form1::Btn_Click(int index) {
  switch (index) {
    case 0:
      window_.Unload();
      break;  // ends the program, without asking
    case 3:
      window_.Hide();
      break;
    case 5:
      desktop_.ShowInfoDialog();
      break;
    case 10:
      desktop_.ShowHelp("", false);
      break;
    default:
      break;
  }
}

}  // namespace hostorix
