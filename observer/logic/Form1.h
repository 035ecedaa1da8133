#pragma once
// The observer's main window `Form1`: its controls, its life (start, hide, end), the start/stop
// switch for logging, the buttons and banners, the one-second tick that turns the chosen
// interval into probes, the probe and its result, the log and the settings.
//
// The front (through HostorixProgram) creates one Form1 on its ports, binds every control model
// to its widget, raises Form_Load and then shows the window unless the start hid it
// (ShowAfterLoad), fires the tick every 1000 ms and forwards the window's close request and
// unload to the FormEvents.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Common.h"
#include "CsvLog.h"
#include "Journal.h"
#include "ObserverPorts.h"
#include "ResultLog.h"
#include "RunStatistics.h"
#include "ZKSAMMLUNG2DIVFU/Paths.h"
#include "runtime/App.h"
#include "runtime/Controls.h"
#include "runtime/Desktop.h"
#include "runtime/Ports.h"

namespace hostorix {

// What the window talks to. Not owned; each must outlive the Form1.
struct Form1Ports {
  zk::WindowPort& window;
  zk::StatusBarPort& statusBar;  // panel 3 of `StatusBar1`
  zk::ClockPort& clock;
  zk::DesktopPort& desktop;
  zk::MessageBoxPort& messageBox;
  ProbeSocketPort& socket;  // `MySock`
};

// App().Folders().state + the separator + "hostorix", or "" without a state folder.
inline std::string DefaultJournalFolder() {
  const std::string& state = zk::App().Folders().state;
  return state.empty() ? std::string() : zk::AddBackslash(state) + "hostorix";
}

// One probe's outcome, kept for statistics and exports.
struct ProbeRecord {
  zk::DateTime time;  // when the probe started
  bool reachable = false;
  std::int64_t connectMs = -1;  // the connection's set-up time; -1 when there was none
  bool operator==(const ProbeRecord&) const = default;
};

struct Form1Options {
  // The settings file; empty: SettingsFilePath(AppFolder(), App().Folders().config) at
  // LoadSettings.
  std::string settingsFile;
  // Where the log is saved when the current folder refuses it; empty: nowhere else. By default
  // the user's home folder of the running program (App().Folders().home) when the options are
  // made.
  std::string logFallbackFolder = zk::App().Folders().home;
  // Where the run keeps its journal (Journal.h) and where the start looks for the journals of
  // runs that did not end regularly; empty: no journal. By default <state>/hostorix of the
  // running program (none without a state folder).
  std::string journalFolder = DefaultJournalFolder();
  // Picks the banner to show (`ChooseBannerByAge` of the library); empty: both stay as they are.
  std::function<void(zk::Picture& image1, zk::Picture& image2)> chooseBannerByAge;
  // Told the path of the log file each time the end of the program has saved it; may be empty.
  std::function<void(const std::string& path)> onLogSaved;
  // Shows the notices of "Benachrichtigen"; null: none are shown. Not owned; must outlive the
  // Form1.
  NotifierPort* notifier = nullptr;
};

class Form1 : public zk::FormEvents {
 public:
  explicit Form1(const Form1Ports& ports, Form1Options options = {});
  ~Form1() override;
  Form1(const Form1&) = delete;
  Form1& operator=(const Form1&) = delete;

  // ---- Controls
  zk::CheckBox DoPinkChk{"&Start / Stopp"};  // checked while logging is on
  zk::CheckBox AutoStartChk{"&Autostart"};
  zk::Label Frame4{"Aktuelle Statistik"};
  zk::CheckBox NoteAllChk{"Alle &Testergebnisse protokollieren"};
  zk::CheckBox CsvLogChk{"&CSV-Protokoll"};    // also write the run's CSV log
  zk::CheckBox NotifyChk{"Be&nachrichtigen"};  // a desktop notice on each change of state
  ResultLog TB;                                // the log
  std::array<zk::Label, 3> Text1{zk::Label("Timing:"), zk::Label("min:sek"), zk::Label("Host:")};
  zk::ListBox IntervalList;
  zk::TextBox ServerNameTB;
  std::map<int, zk::Button> Btn;  // indexes 0, 3, 5, 10
  zk::Picture Image1;             // the maker's banner
  zk::Picture Image2;             // the partner magazine's banner
  zk::Timer Tick;
  // The status bar `StatusBar1` as far as the logic shapes it beyond its text (which goes
  // through the status bar port): its tooltip tells the last successful probe's connection
  // set-up time, "Verbindungsaufbau: 12 ms", and is empty after a probe without connection.
  zk::Label StatusBar1;
  ProbeSocketPort& MySock;

  // Every probe's outcome since the start, oldest first; onProbeRecorded tells each new one.
  const std::vector<ProbeRecord>& ProbeRecords() const { return probeRecords_; }
  zk::Event<const ProbeRecord&> onProbeRecorded;
  // The statistics over ProbeRecords, already counting a record when onProbeRecorded tells it.
  const RunStatistics& Statistics() const { return statistics_; }
  // The clock's current time.
  zk::DateTime Now() const;

  // ---- State of the run
  Common common;

  // ---- Window events
  void Form_Load() override;
  void Form_QueryUnload(bool& cancel, int unloadMode) override;
  void Form_Unload() override;
  // False when the start hid the window (automatic start of logging); the front shows the window
  // after Form_Load only when this is true.
  bool ShowAfterLoad() const { return !hiddenAtStart_; }

  // ---- Control events (the control models raise them; the ui need not call them itself)
  void Tick_Timer();
  void Btn_Click(int index);
  void MySock_Connect();
  void IntervalList_Click();
  void NoteAllChk_Click();
  void CsvLogChk_Click();
  void NotifyChk_Click();
  void ServerNameTB_Change();

  // ---- Operations
  // Switches logging on or off and writes the matching line; byUser is false for the automatic
  // start, which also ticks `DoPinkChk`.
  void ToggleLogging(bool byUser);
  void SetStatusText(const std::string& text);
  // Appends "yyyy.mm.dd hh:mm:ss " + text as one line in colour (0x00BBGGRR), and writes it
  // to the run's journal.
  void WriteLogLine(const std::string& text, std::uint32_t colour);
  // Writes the whole log as "Protokoll vom dd.mm.yyyy hh-mm-ss.rtf" (the current date and time)
  // into the current folder, or into folder when one is given, and returns the path written.
  // An existing file is never replaced: the log then gets "... (2).rtf", "(3)", ...; a failure
  // leaves no partial file (SaveRtfLog) and throws std::system_error.
  std::string SaveLogFile(const std::string& folder = {});
  // The run's journal, or null (no journal folder, or it could not be made).
  const RunJournal* Journal() const { return journal_.get(); }
  void LoadSettings();
  // Starts a probe of the host entry; a malformed entry gets MalformedHostText as status (and
  // once as a log line), and no probe.
  void StartProbe();
  // Reports the pending probe's outcome; connectMs: the connection's set-up time (-1: none).
  void ReportProbeResult(bool reachable, std::int64_t connectMs = -1);
  // The status bar's tooltip for a connection that took ms milliseconds to set up.
  static std::string ConnectTimeText(std::int64_t ms);
  // What every probe result leaves besides the log line, called by ReportProbeResult before it
  // takes the result as the last one: the CSV log's row (when CsvLogChk is on) and the notice
  // of a change between online and not reachable (when NotifyChk is on; never for the first
  // result nor a repeated one). connectMs is the time the connection took, if measured.
  void RecordProbeResult(bool reachable, std::optional<int> connectMs);
  // The run's CSV log, or null while none is open.
  const CsvLogFile* CsvLog() const { return csvLog_.IsOpen() ? &csvLog_ : nullptr; }

  // The message shown when the log could not be saved in the current folder.
  static std::string LogSavedElsewhereText(const std::string& path, const std::string& reason);
  static std::string LogNotSavedText(const std::string& path, const std::string& reason);
  // Added to LogNotSavedText when the run's journal still holds the log.
  static std::string LogKeptInJournalText(const std::string& journal);
  // The log line and status text of a start that saved an abandoned run's log.
  static std::string LogRecoveredText(const std::string& path);
  static std::string LogNotRecoveredText(const std::string& journal, const std::string& reason);
  // The log line and status text when no folder took the CSV log (the run goes on without).
  static std::string CsvNotCreatedText(const std::string& path, const std::string& reason);
  // The notice of a change: its title and text.
  static std::string NoticeTitle(bool reachable);
  static std::string NoticeText(const std::string& host, bool reachable);

 private:
  // "Protokoll vom dd.mm.yyyy hh-mm-ss.rtf" for the current date and time.
  std::string LogFileName() const;
  // The end sequence's save: the current folder, else the fallback folder; tells the user
  // unless the session is ending.
  void SaveLogAtEnd();
  // The start's part: saves the logs of the runs that are gone, then opens this run's journal.
  // Returns what became of the old journals.
  std::vector<RecoveredJournal> RecoverAndOpenJournal();
  void ReportRecoveries(const std::vector<RecoveredJournal>& recoveries);

  zk::WindowPort& window_;
  zk::StatusBarPort& statusBar_;
  zk::ClockPort& clock_;
  zk::DesktopPort& desktop_;
  zk::MessageBoxPort& messageBox_;
  Form1Options options_;
  // The handlers of the controls' and the socket's events; they end with the window.
  zk::Connections connections_;
  bool hiddenAtStart_ = false;
  int unloadMode_ = zk::kUnloadCode;
  std::unique_ptr<RunJournal> journal_;
  std::vector<ProbeRecord> probeRecords_;
  RunStatistics statistics_;
  // The CSV log: named after the run's start (Form_Load), created with the first row.
  zk::DateTime startTime_;
  CsvLogFile csvLog_;
  bool csvFailed_ = false;  // no folder took it; tried again when the box is ticked anew
};

}  // namespace hostorix
