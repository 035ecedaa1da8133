#pragma once
// Main: Telvira's one window. It owns the configuration controls, the run-time state and the
// one-second tick, runs the update cycle (find the address, publish it) and the start-up and
// shut-down sequences. The ui binds its widgets to the control models here and forwards the
// window's events; everything outside goes through the ports.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "DynIpMod.h"
#include "PublisherPorts.h"
#include "SimpleFtpMod.h"
#include "runtime/Controls.h"
#include "runtime/Desktop.h"
#include "runtime/Ports.h"

namespace telvira {

// The outside world of the window. The program name, command line, previous-instance flag and
// program file come from zk::App().
struct MainPorts {
  zk::WindowPort& window;
  zk::MessageBoxPort& messageBox;
  zk::StatusBarPort& statusBar;  // SBar
  zk::EventPumpPort& eventPump;
  zk::BeepPort& beep;
  zk::ClockPort& clock;
  zk::SettingsStorePort& settings;
  zk::RandomPort& random;
  zk::DesktopPort& desktop;
  InetTransferPort& inetCtrl;  // InetCtrl
  FtpWorkerPort& ftpWorker;    // runs the upload off the user-interface thread
  AddressSourcePort& addresses;
  // Ends the program at once, without the unload sequence (second instance, socket-layer
  // failure). The logic does nothing more afterwards; the front ends the program.
  std::function<void()> endProgram;
};

class Main : public zk::FormEvents {
 public:
  explicit Main(MainPorts ports);
  ~Main() override;
  Main(const Main&) = delete;
  Main& operator=(const Main&) = delete;

  // ---- Controls -------------------------------------------------------------------------
  zk::Label ConfigFrame{"Konfiguration"};
  zk::Label UpdateTypLbl{"IP-Update-Intervalle: "};
  zk::OptionGroup UpdateTypOpt{{"A&utomatisch", "Fest über Timer"}};
  zk::Label AccessTypLbl{"Internetzugang: "};
  zk::OptionGroup AccessTypOpt{{"Normale Einwahl", "(DSL) Router"}};
  zk::Label LinkTypLbl{"Einbindung in Web-Seite: "};
  zk::OptionGroup LinkTypOpt{{"Link auf .&CNF-Datei", "SSI auf .&TXT-Datei"}};
  // Server name, remote directory, user name, password (masked).
  std::array<zk::Label, 4> FtpLbl{zk::Label{"Name des FTP-Servers: "},
                                  zk::Label{"FTP-Verzeichnis (opt.): "},
                                  zk::Label{"FTP-Benutzername: "}, zk::Label{"FTP-Passwort: "}};
  std::array<zk::TextBox, 4> FtpTB;
  // How the upload reaches the server, beside its name: the entries of kFtpTransports. A
  // scheme typed or pasted before the server name ("sftp://...") selects its entry and leaves
  // the field; the stored login keeps the choice as that scheme before the name.
  zk::ListBox FtpTransportLst;
  static constexpr const char* kFtpTransports[] = {"FTP", "FTPS (FTP mit TLS)", "SFTP (SSH)"};
  zk::Label ControlFrame{"Steuerung"};
  std::array<zk::Button, 5> Command1{zk::Button{"&Ausblenden"}, zk::Button{"&Ende"},
                                     zk::Button{"&Info"}, zk::Button{"&Hilfe"},
                                     zk::Button{"Man. Update"}};
  zk::CheckBox AutoStartChk{"&AutoStart"};
  zk::Picture Image1;  // the maker's banner
  zk::Picture Image2;  // the partner's banner, hidden at start
  zk::Timer Tick;      // 1000 ms

  // ---- Run-time state -------------------------------------------------------------------
  std::string LastIp;          // what the previous watch pass found
  std::string CurrentIp;       // what the latest watch pass found
  std::int32_t TickCount = 0;  // always below 60000
  bool WatchBusy = false;      // a watch pass runs

  static constexpr std::int32_t kTickWrap = 60000;
  static constexpr std::int32_t kTimerPeriod = 30;
  static constexpr std::int32_t kWatchPeriod = 5;
  // A failed update in automatic mode is tried again after 1, 2, 4, ... watch passes, at most
  // after this many.
  static constexpr std::int32_t kRetryLimit = 60;
  // The status text when the echo service gave no address.
  static constexpr const char* kNoAddressRouterText =
      "Die aktuelle IP konnte nicht ermittelt werden (Ggf. ist der Brisolde-IP-Server down. Sind "
      "Sie online?)";

  // ---- Window events --------------------------------------------------------------------
  void Form_Load() override;
  void Form_QueryUnload(bool& cancel, int unloadMode) override;
  void Form_Unload() override;

  // ---- Control events (the models raise them; the ui may call them too) -----------------
  void Tick_Timer();
  void Command1_Click(int index);
  void UpdateTypOpt_Click(int index);
  void AccessTypOpt_Click(int index);
  void LinkTypOpt_Click(int index);
  void AutoStartChk_Click();
  void Image1_Click();
  void Image2_Click();
  // The transfer control's state-change event (11 error, 12 response completed).
  void InetCtrl_StateChanged(int state);
  // A field of the login changed: a TAB goes (with a status text), a scheme before the server
  // name selects the transport.
  void FtpTB_Change(int index);

  // ---- Update cycle ---------------------------------------------------------------------
  void RunIpUpdate();
  void WatchLocalIp();
  void HandleIpResult(const std::string& ip);
  bool LoginDataComplete() const;
  void ShowMainWindow();

  // ---- Settings -------------------------------------------------------------------------
  // 1 loads the stored settings into the controls, 0 stores them, anything else does nothing.
  void SettingsLoadSave(std::int32_t mode);
  // The IP-echo service's host ("EchoHost" in the settings, else the maker's).
  const std::string& EchoHost() const { return echoHost_; }
  // The IP-echo service's whole address ("EchoUrl"; an http or https address, empty: the
  // host's built-in address). SetEchoUrl takes an address that CheckedEchoUrl accepts (or an
  // empty one) and returns false for any other, which changes nothing.
  const std::string& EchoUrl() const { return echoUrl_; }
  bool SetEchoUrl(const std::string& url);
  // The certificates (PEM file) trusted besides the system's, for FTPS and the echo service
  // ("CaFile"; empty: none).
  const std::string& CaFile() const { return caFile_; }
  void SetCaFile(const std::string& file);
  // The address the echo request goes to.
  std::string EchoRequestAddress() const;
  // The transport that FtpTransportLst selects.
  FtpTransport SelectedTransport() const;
  // The server as the upload takes it: the transport's scheme and the server field.
  std::string FtpServerWithScheme() const;

  // ---- IP-echo request ------------------------------------------------------------------
  void InetCtrlProcessReceivedData(const std::string& sData, bool bDataOK);
  // Cancels a running request and returns when the control is idle.
  void InetCtrlWaitForEndOfExecution();
  static std::string InetCtrlStateInfoStr(std::int16_t i);
  // Whether a request runs, its answer is being read or it is being cancelled; no second
  // request starts meanwhile.
  bool InetCtrlBusy() const;

  // ---- Publication ----------------------------------------------------------------------
  // Builds and writes the document, uploads it through the FTP worker (waiting for it while
  // ticks and clicks go on), reports and deletes the local file. While an upload runs, a
  // second publication does not start: its address waits for the next watch pass or tick.
  void PublishIpDocument(const std::string& ip);
  // Whether an upload runs.
  bool UploadBusy() const { return uploadBusy_; }
  // The watched local address whose update last succeeded (automatic mode tries an update
  // again while the address it watches differs from this one).
  const std::string& PublishedFor() const { return publishedFor_; }
  // Watch passes until the next try of a failed update, and the wait after the one after it.
  std::int32_t RetryCountdown() const { return retryCountdown_; }
  std::int32_t RetryBackoff() const { return retryBackoff_; }

  // Whether the end of a regular run asks for the beta report (a front without a desktop,
  // where nobody could write the mail, turns it off).
  bool askBetaReport = true;

  // True once the program has been ended at once or its window unloaded.
  bool Ended() const { return ended_ || unloading_; }

 private:
  void SetStatus(const std::string& text) { ports_.statusBar.SetStatusText(text); }
  // Shows a message. A notice whose text is shown already (an open box, while ticks go on) is
  // not shown a second time: repeated failures do not stack up boxes.
  int Message(const std::string& text, int style);
  void ConfirmExit();
  // The outcome of an update for the automatic mode's retries: success records the watched
  // address as published; a failure schedules the next try (backing off) and returns the
  // seconds until it, or until the next due tick in timer mode.
  void UpdateSucceeded(const std::string& watched);
  std::int32_t UpdateFailed();
  // Why the local adapters gave no address, for a status text: "" or " - die Netzwerkkarten
  // haben nur private oder besondere Adressen (z. B. " + the first one passed over + ")".
  std::string NoLocalAddressReason() const;
  // The tray icon's tooltip: the program's name, or the newest failure.
  void ShowFailureInTray(const std::string& failure);
  void StartEchoRequest();
  void EndAtOnce();

  MainPorts ports_;
  // The handlers of the controls' and the transfer control's events; they end with the window.
  zk::Connections connections_;
  DynIpMod dynIp_;
  std::string echoHost_;
  std::string echoUrl_;
  std::string caFile_;
  std::vector<std::string> openNotices_;  // the texts of the notices that are open right now
  std::string trayToolTip_;               // what the tray icon says, when it is not the name
  std::string publishedFor_;
  std::string lastPassedOver_;  // what the previous watch pass passed over
  std::int32_t retryCountdown_ = 0;
  std::int32_t retryBackoff_ = 1;
  bool uploadBusy_ = false;   // an upload runs
  bool ended_ = false;        // ended at once: nothing runs any more
  bool unloading_ = false;    // the shut-down sequence has begun
  bool inetReading_ = false;  // the answer of the request is being read
  bool inetWaiting_ = false;  // a request is being cancelled
};

}  // namespace telvira
