// The window Main: start-up and shut-down, the tick with its two schedules, the watch, the
// update cycle's status texts and messages, close requests and the buttons.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "PublisherFakes.h"

namespace telvira::test {
namespace {

using Lines = std::vector<std::string>;

// The question the "Ende" button asks before ending; it uses "\r" as its line break, and the
// end-button test compares it whole against the texts the fake message box recorded.
const std::string kExitQuestion =
    "Wenn Sie Telvira jetzt beenden, können Ihre Internetverbindungen\rnicht mehr überwacht "
    "werden!\r\rSoll Telvira wirklich beendet werden?";
// Asked on close reasons 1 and 2 only while a request is still running; answering No keeps the
// window loaded, answering Yes goes on to the end.
const std::string kStillActiveQuestion =
    "Die Anwendung ist noch aktiv! Wollen Sie wirklich jetzt abbrechen?";

// ---- Start-up ------------------------------------------------------------------------------

TEST(MainStartUp, RunsItsStepsInOrderAndNoUpdate) {
  MainRig rig;
  // The listener writes into the same journal as the logic's own steps, so the moment Image2 is
  // hidden is checked within the start-up order, not just its final state.
  const zk::Connection image2ViewChanged = rig.m().Image2.onViewChanged.Connect(
      [&] { rig.journal.Add(rig.m().Image2.Visible() ? "Image2 shown" : "Image2 hidden"); });
  // The login is stored before Form_Load, so the load reads it back into the server field (checked
  // below) and an incomplete-login message cannot interfere.
  rig.StoreLogin(kServer);
  rig.m().Form_Load();

  // The expected order is: caption, hide Image2, show the window, set up the autostart box, read
  // the seven common settings, then hook and add the tray icon. Nothing after that starts an
  // update, which the next five checks confirm.
  EXPECT_EQ(rig.journal.lines,
            (Lines{"Caption(Telvira (V2 Beta 1))", "Image2 hidden", "Show", "InitAutostartCheckBox",
                   "Get(Telvira,Common,FTP)", "Get(Telvira,Common,LinkType)",
                   "Get(Telvira,Common,AccessType)", "Get(Telvira,Common,UpdateType)",
                   "Get(Telvira,Common,EchoHost)", "Get(Telvira,Common,EchoUrl)",
                   "Get(Telvira,Common,CaFile)", "NotifyIconHook", "NotifyIconAdd(0,Telvira)"}));
  EXPECT_TRUE(rig.window.visible);
  EXPECT_EQ(rig.m().FtpTB[0].Text(), kServer);
  EXPECT_TRUE(rig.addresses.calls.empty());
  EXPECT_TRUE(rig.inet.executed.empty());
  EXPECT_TRUE(rig.ftp.calls.empty());
  EXPECT_TRUE(rig.messageBox.shown.empty());
  EXPECT_EQ(rig.ends, 0);
}

// The switch is compared without regard to case after trimming blanks at both ends. Any other
// text, another prefix, a tab or an extra word disables it, and an empty server name also keeps
// the window shown.
TEST(MainStartUp, AutostartSwitchHidesTheWindowOnlyWithAServerName) {
  struct Case {
    std::string commandLine;
    std::string server;
    bool hidden;
  };
  const std::vector<Case> cases{
      {"/AUTOSTART", kServer, true},     {"/autostart", kServer, true},
      {"  /AutoStart  ", kServer, true}, {"/AUTOSTART", " ", true},  // blanks are a server name
      {"/AUTOSTART", "", false},         {"", kServer, false},
      {"/AUTOSTART x", kServer, false},  {"-AUTOSTART", kServer, false},
      {"\t/AUTOSTART", kServer, false},  // only blanks are trimmed
  };
  // Each case gets a fresh rig, so the window's call list holds only this start-up.
  for (const auto& c : cases) {
    SCOPED_TRACE("command line '" + c.commandLine + "', server '" + c.server + "'");
    MainRig rig;
    rig.app.commandLine = c.commandLine;
    rig.StoreLogin(c.server);
    rig.m().Form_Load();
    EXPECT_EQ(rig.window.visible, !c.hidden);
    // The window is shown first and hidden as the last step of the start-up.
    EXPECT_EQ(rig.window.calls, c.hidden ? (Lines{"show", "hide"}) : (Lines{"show"}));
  }
}

// A second instance shows one warning and ends before any other start-up step runs.
TEST(MainStartUp, SecondInstanceWarnsAndEndsAtOnce) {
  MainRig rig;
  rig.app.prevInstance = true;
  rig.StoreLogin(kServer);
  rig.m().Form_Load();

  // ASSERT rather than EXPECT, because the following lines index element 0.
  ASSERT_EQ(rig.messageBox.shown.size(), 1u);
  EXPECT_EQ(rig.messageBox.shown[0].text, "Telvira wird bereits ausgeführt.");
  // The style is compared as the raw number passed to the box.
  EXPECT_EQ(rig.messageBox.shown[0].style, 48);
  EXPECT_EQ(rig.ends, 1);
  EXPECT_EQ(rig.journal.lines,
            (Lines{"Caption(Telvira (V2 Beta 1))", "MsgBox(48)"}));  // not shown, nothing loaded
  EXPECT_FALSE(rig.m().Image2.Visible());
  EXPECT_FALSE(rig.m().Tick.Enabled());

  // Nothing runs any more, and an unload raised afterwards stores nothing: the first
  // instance's stored login stays as it is.
  const auto storedLogin = rig.settings.Stored("FTP");
  // A tick and an unload raised after the end must find the program already ended. The tick
  // counter stays at 0, and no settings are written.
  rig.m().Tick_Timer();
  rig.m().Form_Unload();
  EXPECT_EQ(rig.m().TickCount, 0);
  EXPECT_EQ(rig.settings.writes, 0);
  EXPECT_EQ(rig.settings.Stored("FTP"), storedLogin);
  EXPECT_EQ(rig.messageBox.shown.size(), 1u);
  EXPECT_TRUE(rig.desktop.calls.empty());
}

TEST(MainStartUp, ControlsCarryTheirCaptions) {
  MainRig rig;
  Main& m = rig.m();
  // Each pair holds the control's actual text first and the expected text second, so a mismatch
  // reports the actual text first.
  const std::vector<std::pair<std::string, std::string>> captions{
      {m.ConfigFrame.Caption(), "Konfiguration"},
      {m.ControlFrame.Caption(), "Steuerung"},
      {m.UpdateTypLbl.Caption(), "IP-Update-Intervalle: "},
      {m.AccessTypLbl.Caption(), "Internetzugang: "},
      {m.LinkTypLbl.Caption(), "Einbindung in Web-Seite: "},
      {m.UpdateTypOpt.Caption(0), "A&utomatisch"},
      {m.UpdateTypOpt.Caption(1), "Fest über Timer"},
      {m.AccessTypOpt.Caption(0), "Normale Einwahl"},
      {m.AccessTypOpt.Caption(1), "(DSL) Router"},
      {m.LinkTypOpt.Caption(0), "Link auf .&CNF-Datei"},
      {m.LinkTypOpt.Caption(1), "SSI auf .&TXT-Datei"},
      {m.FtpLbl[0].Caption(), "Name des FTP-Servers: "},
      {m.FtpLbl[1].Caption(), "FTP-Verzeichnis (opt.): "},
      {m.FtpLbl[2].Caption(), "FTP-Benutzername: "},
      {m.FtpLbl[3].Caption(), "FTP-Passwort: "},
      {m.Command1[0].Caption(), "&Ausblenden"},
      {m.Command1[1].Caption(), "&Ende"},
      {m.Command1[2].Caption(), "&Info"},
      {m.Command1[3].Caption(), "&Hilfe"},
      {m.Command1[4].Caption(), "Man. Update"},
      {m.AutoStartChk.Caption(), "&AutoStart"},
      {m.Image1.ToolTip(),
       "Klicken Sie hier, um noch mehr interessante Brisolde-Programme kennenzulernen ..."},
  };
  for (const auto& [actual, expected] : captions) EXPECT_EQ(actual, expected);
  // Exactly one of the four FTP fields hides its input, and the next line checks that it is index
  // 3, the password field according to its label.
  EXPECT_EQ(std::count_if(m.FtpTB.begin(), m.FtpTB.end(), [](auto& t) { return t.Masked(); }), 1);
  EXPECT_TRUE(m.FtpTB[3].Masked());
  // One tick per 1000 ms. This is what lets the retry texts in the publish tests express tick
  // counts as seconds.
  EXPECT_EQ(m.Tick.Interval(), 1000);
  EXPECT_TRUE(m.Tick.Enabled());
}

// ---- Tick ----------------------------------------------------------------------------------

// The ticks at which the address source was asked, i.e. a watch pass or a dial-in update ran.
std::vector<int> TicksWithAddressLookups(MainRig& rig, int ticks) {
  // The hook runs inside the logic's handler, after the counter has moved on, so it records the
  // number of the tick being handled.
  std::vector<int> seen;
  rig.addresses.onStart = [&] { seen.push_back(rig.m().TickCount); };
  rig.Ticks(ticks);
  return seen;
}

// Within 31 ticks, ticks 5, 10, …, 30 are multiples of 5, which gives six watch passes.
TEST(MainTick, AutomaticModeWatchesEveryFifthTickFromTickFive) {
  MainRig rig;
  rig.Start(/*updateType=*/0);
  EXPECT_EQ(TicksWithAddressLookups(rig, 31), (std::vector<int>{5, 10, 15, 20, 25, 30}));
}

TEST(MainTick, TimerModeUpdatesEveryThirtiethTickFromTickThirty) {
  MainRig rig;
  // A public address is set, so every due tick can reach the upload and the upload count can be
  // checked.
  rig.addresses.addresses = {"80.1.2.3"};
  rig.Start(/*updateType=*/1);
  // Within 95 ticks, only 30, 60 and 90 are multiples of 30.
  EXPECT_EQ(TicksWithAddressLookups(rig, 95), (std::vector<int>{30, 60, 90}));
  // In timer mode every due tick publishes, changed address or not.
  EXPECT_EQ(rig.ftp.uploads.size(), 3u);
}

// The counter runs from 0 to 59999 and then wraps to 0, and 0 counts as a multiple of every
// period. Example for the first case: from 59990, tick 10 gives 0 (due), and 30 more ticks give
// 30.
TEST(MainTick, CounterWrapsAt60000AndZeroIsADueTick) {
  struct Case {
    int updateType;
    int startCount;
    int ticks;
    std::vector<int> due;
  };
  const std::vector<Case> cases{
      {1, 59990, 40, {0, 30}},
      {0, 59995, 10, {0, 5}},
      {1, 59999, 1, {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("update type " + std::to_string(c.updateType) + " from " +
                 std::to_string(c.startCount));
    MainRig rig;
    rig.Start(c.updateType);
    // The counter is set after Start, so nothing in the start-up can reset it again.
    rig.m().TickCount = c.startCount;
    int highest = 0;
    // Listens after the logic's own tick handler.
    const zk::Connection tickWatch =
        rig.m().Tick.onTick.Connect([&] { highest = std::max(highest, rig.m().TickCount); });
    EXPECT_EQ(TicksWithAddressLookups(rig, c.ticks), c.due);
    EXPECT_LT(highest, 60000);
  }
}

TEST(MainTick, ChoiceOfUpdateTypeTakesEffectAtTheNextTick) {
  MainRig rig;
  rig.Start(/*updateType=*/0);
  // Ticks 1 to 4 are not due in either mode, so switching here causes no pass to run.
  rig.Ticks(4);
  // The mode is read at every tick. Tick 5 now checks the timer schedule, which is not due, and
  // the next due tick is 30.
  rig.m().UpdateTypOpt.Select(1);  // timer mode from tick 5 on: no watch at 5, update at 30
  EXPECT_EQ(TicksWithAddressLookups(rig, 26), (std::vector<int>{30}));
}

// ---- Watch ---------------------------------------------------------------------------------

TEST(MainWatch, UpdatesOnlyWhenThePublicLocalAddressChanges) {
  struct Pass {
    std::vector<std::string> addresses;
    // The total number of uploads since start, not the number added in this pass.
    std::size_t uploads;   // after the pass, in all
    Lines newStatusTexts;  // what the pass added to the status bar
  };
  const std::vector<Pass> passes{
      {{"80.1.2.3"}, 1, {Starting("80.1.2.3"), Uploaded("80.1.2.3")}},
      {{"80.1.2.3"}, 1, {}},  // unchanged: nothing
      {{}, 1, {"Offline"}},   // the address has gone
      {{}, 1, {}},            // still gone: "Offline" only once
      // Only excluded addresses count as none; dialling in, the status says why.
      {{"127.0.0.1", "10.0.0.2"},
       1,
       {"Offline - die Netzwerkkarten haben nur private oder besondere Adressen (z. B. "
        "10.0.0.2)"}},
      {{"127.0.0.1", "10.0.0.2"}, 1, {}},  // said once
      {{"80.1.2.4"}, 2, {Starting("80.1.2.4"), Uploaded("80.1.2.4")}},
      {{"192.168.1.5", "80.1.2.4"}, 2, {}},  // the same public address behind a new private one
  };
  MainRig rig;
  rig.Start(/*updateType=*/0, /*accessType=*/0);
  // Start-up texts are dropped, so each pass sees only what it added itself.
  rig.statusBar.history.clear();
  int pass = 0;
  for (const auto& p : passes) {
    SCOPED_TRACE("pass " + std::to_string(++pass));
    rig.addresses.addresses = p.addresses;
    const auto before = rig.statusBar.history.size();
    // Exactly one watch pass, because five ticks always contain one multiple of 5.
    rig.Ticks(5);
    EXPECT_EQ(rig.ftp.uploads.size(), p.uploads);
    // The expected texts are the slice of history written since this pass began.
    EXPECT_EQ(Lines(rig.statusBar.history.begin() + static_cast<long>(before),
                    rig.statusBar.history.end()),
              p.newStatusTexts);
    // Each pass must release its busy flag, or the next due tick would skip its pass.
    EXPECT_FALSE(rig.m().WatchBusy);
  }
  EXPECT_TRUE(rig.messageBox.shown.empty());
}

// Dialling in, an update that finds only carrier-grade NAT (or other private or special)
// addresses publishes nothing, and the status says why.
TEST(MainUpdate, OnlyASpecialAdapterAddressIsNamedAsTheReason) {
  struct Case {
    std::vector<std::string> addresses;
    std::string status;
  };
  // A carrier-grade NAT address is given as the reason. Loopback alone, or no address at all,
  // leaves only the bare dial-in text.
  const std::vector<Case> cases{
      {{"127.0.0.1", "100.64.12.7"},
       kNoAddressDialIn +
           " - die Netzwerkkarten haben nur private oder besondere Adressen (z. B. 100.64.12.7)"},
      {{"127.0.0.1"}, kNoAddressDialIn},  // loopback alone: no reason to give
      {{}, kNoAddressDialIn},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.addresses));
    MainRig rig;
    rig.addresses.addresses = c.addresses;
    // Timer mode with dial-in access, so tick 30 runs one update and uses the local addresses
    // directly.
    rig.Start(/*updateType=*/1, /*accessType=*/0);
    rig.Ticks(30);
    EXPECT_EQ(rig.statusBar.StatusText(), c.status);
    EXPECT_TRUE(rig.ftp.calls.empty());
  }
}

// All 20 watch passes in 100 ticks ask for the local addresses, but because none of them is
// public, no echo request or upload follows.
TEST(MainWatch, RouterModeWithOnlyPrivateLocalAddressesNeverPublishes) {
  MainRig rig;
  rig.addresses.addresses = {"192.168.1.10", "172.20.0.3"};
  rig.Start(/*updateType=*/0, /*accessType=*/1);
  rig.Ticks(100);
  EXPECT_TRUE(rig.inet.executed.empty());
  EXPECT_TRUE(rig.ftp.calls.empty());
  EXPECT_EQ(rig.addresses.Starts(), 20);
}

TEST(MainWatch, RouterModeAsksTheEchoServiceWhenTheLocalAddressChanges) {
  MainRig rig;
  rig.addresses.addresses = {"80.1.2.3"};
  rig.Start(/*updateType=*/0, /*accessType=*/1);
  rig.Ticks(5);
  // A public local address appears in router mode, so the logic asks the echo service for the
  // outside address instead of uploading the local one.
  EXPECT_EQ(rig.inet.executed, (Lines{kEchoUrl}));
  EXPECT_TRUE(rig.ftp.calls.empty());  // the address comes from the echo service later
}

TEST(MainWatch, TicksWhileItsMessageBoxIsOpenStartNoSecondPass) {
  MainRig rig;
  rig.addresses.addresses = {"80.1.2.3"};
  // Form_Load without a stored login: the update started by the first watch pass stops at the
  // incomplete-login message box.
  rig.m().Form_Load();  // no login: the update the watch starts shows a message
  bool busyInside = false;
  bool first = true;
  // While that box is open, WatchBusy must stay set. Ticks 10 and 15 are then due but must not
  // start a second pass.
  rig.messageBox.whileOpen = [&] {
    // Only the first box nests ticks, so the hook cannot recurse into itself.
    if (!first) return;
    first = false;
    busyInside = rig.m().WatchBusy;
    rig.Ticks(12);  // ticks 6..17: 10 and 15 are due
  };
  rig.Ticks(5);

  EXPECT_TRUE(busyInside);
  EXPECT_EQ(rig.m().TickCount, 17);
  // One lookup, from tick 5. The due ticks inside the box skipped their passes.
  EXPECT_EQ(rig.addresses.Starts(), 1);
  EXPECT_EQ(rig.MessageTexts(), (Lines{kLoginIncompleteMessage}));
  EXPECT_FALSE(rig.m().WatchBusy);

  // The next pass runs again and finds the address already seen.
  rig.Ticks(3);
  // Ticks 18 to 20 make tick 20 due. Its pass asks again but shows no second message, because the
  // address is already known.
  EXPECT_EQ(rig.addresses.Starts(), 2);
  EXPECT_EQ(rig.messageBox.shown.size(), 1u);
}

// ---- Update --------------------------------------------------------------------------------

TEST(MainUpdate, IncompleteLoginShowsMessageAndStatusAndLooksUpNothing) {
  // Both access types must stop before any address lookup or echo request.
  for (int access : {0, 1}) {
    SCOPED_TRACE("access type " + std::to_string(access));
    MainRig rig;
    // No login is stored here; only the access type is set before the load.
    rig.settings.Set("AccessType", std::to_string(access));
    rig.m().Form_Load();
    // Button 4 is the one captioned "Man. Update".
    rig.m().Command1[4].Click();
    ASSERT_EQ(rig.messageBox.shown.size(), 1u);
    EXPECT_EQ(rig.messageBox.shown[0].text, kLoginIncompleteMessage);
    EXPECT_EQ(rig.messageBox.shown[0].style, 16);
    EXPECT_EQ(rig.statusBar.StatusText(), kLoginIncompleteStatus);
    EXPECT_TRUE(rig.addresses.calls.empty());
    EXPECT_TRUE(rig.inet.executed.empty());
  }
}

// With no login, ticks 30 and 60 each fail. Each box is closed before the next due tick here, so
// the same text is shown twice.
TEST(MainUpdate, IncompleteLoginInTimerModeComesAgainOnEveryDueTick) {
  MainRig rig;
  rig.settings.Set("UpdateType", "1");
  rig.m().Form_Load();
  rig.Ticks(60);
  EXPECT_EQ(rig.MessageTexts(), (Lines{kLoginIncompleteMessage, kLoginIncompleteMessage}));
}

// The tick goes on while a box is open, and its update runs again; but a notice that is open
// already is not opened a second time: repeated failures do not stack up boxes.
TEST(MainUpdate, TimerModeGoesOnWhileItsMessageIsOpenWithoutASecondBoxOfTheSameText) {
  MainRig rig;
  rig.settings.Set("UpdateType", "1");
  rig.m().Form_Load();
  bool first = true;
  rig.messageBox.whileOpen = [&] {
    // std::exchange returns the old flag and clears it, so only the first box runs the 30 extra
    // ticks. Tick 60 therefore happens while the box from tick 30 is still open.
    if (std::exchange(first, false)) rig.Ticks(30);
  };
  rig.Ticks(30);
  EXPECT_EQ(rig.m().TickCount, 60);
  EXPECT_EQ(rig.messageBox.shown.size(), 1u) << "tick 60 ran inside the box of tick 30";
  // The first entry is the empty text written during start-up. The status text is set at both due
  // ticks, even though the second box is not opened.
  EXPECT_EQ(rig.statusBar.history, (Lines{"", kLoginIncompleteStatus, kLoginIncompleteStatus}));
  // Once the box is closed, the next failure shows again.
  rig.Ticks(30);
  EXPECT_EQ(rig.messageBox.shown.size(), 2u);
}

TEST(MainUpdate, StatusTextsOfHandleIpResult) {
  struct Case {
    int access;
    std::string ip;
    Lines status;
  };
  // An empty address gives the no-address text for the current access mode. Any address, in either
  // mode, is uploaded once with its starting and success texts.
  const std::vector<Case> cases{
      {0, "", {kNoAddressDialIn}},
      {1, "", {kNoAddressRouter}},
      {0, "203.0.113.5", {Starting("203.0.113.5"), Uploaded("203.0.113.5")}},
      {1, "203.0.113.5", {Starting("203.0.113.5"), Uploaded("203.0.113.5")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("access " + std::to_string(c.access) + ", ip '" + c.ip + "'");
    MainRig rig;
    rig.Start(0, c.access);
    rig.statusBar.history.clear();
    rig.m().HandleIpResult(c.ip);
    EXPECT_EQ(rig.statusBar.history, c.status);
    EXPECT_EQ(rig.ftp.uploads.size(), c.ip.empty() ? 0u : 1u);
    EXPECT_TRUE(rig.messageBox.shown.empty());
  }
}

TEST(MainUpdate, ManualUpdateInDialInModePublishesTheLocalAddress) {
  struct Case {
    std::vector<std::string> addresses;
    Lines status;
  };
  // Dial-in mode skips loopback and private addresses and publishes the first remaining one.
  // Without such an address it sets the no-address text.
  const std::vector<Case> cases{
      {{"127.0.0.1", "192.168.1.10", "80.1.2.3"}, {Starting("80.1.2.3"), Uploaded("80.1.2.3")}},
      {{"127.0.0.1"}, {kNoAddressDialIn}},
      {{}, {kNoAddressDialIn}},
  };
  for (const auto& c : cases) {
    MainRig rig;
    rig.addresses.addresses = c.addresses;
    rig.Start(0, 0);
    rig.statusBar.history.clear();
    rig.m().Command1[4].Click();
    EXPECT_EQ(rig.statusBar.history, c.status);
    // Dial-in mode never calls the echo service, even on a manual update.
    EXPECT_TRUE(rig.inet.executed.empty());
  }
}

// One rig serves all the cases, because the check reads only the server field's current text. A
// single blank counts as complete.
TEST(MainUpdate, LoginDataCompleteLooksOnlyAtTheServerName) {
  MainRig rig;
  const std::vector<std::pair<std::string, bool>> cases{
      {"", false}, {" ", true}, {"x", true}, {kServer, true}};
  for (const auto& [server, complete] : cases) {
    rig.m().FtpTB[0].SetText(server);
    EXPECT_EQ(rig.m().LoginDataComplete(), complete) << "'" << server << "'";
  }
}

// ---- Close requests and shut-down ----------------------------------------------------------

TEST(MainClose, EachReasonWithAndWithoutARunningRequest) {
  struct Case {
    int reason;
    bool requestRunning;
    std::deque<int> answers;
    bool unloaded;
    Lines messages;
  };
  // Reason 0 only hides the window. Reasons 1 and 2 unload it after the beta question, unless a
  // running request's question is answered No. The answers are consumed in order, so Yes then
  // Cancel reaches the beta question.
  const std::vector<Case> cases{
      {0, false, {}, false, {}},
      {0, true, {}, false, {}},
      {1, false, {zk::kAnswerCancel}, true, {"beta"}},
      {2, false, {zk::kAnswerCancel}, true, {"beta"}},
      {1, true, {zk::kAnswerNo}, false, {kStillActiveQuestion}},
      {2, true, {zk::kAnswerNo}, false, {kStillActiveQuestion}},
      {2, true, {zk::kAnswerYes, zk::kAnswerCancel}, true, {kStillActiveQuestion, "beta"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("reason " + std::to_string(c.reason) +
                 (c.requestRunning ? ", request running" : ", idle"));
    MainRig rig;
    // Router mode, so the manual update below starts an echo request that stays running, which the
    // ASSERT confirms.
    rig.Start(0, 1);
    if (c.requestRunning) rig.m().Command1[4].Click();
    ASSERT_EQ(rig.inet.executing, c.requestRunning);
    rig.messageBox.answers = c.answers;

    // RequestClose reports whether the window was unloaded.
    EXPECT_EQ(rig.window.RequestClose(c.reason), c.unloaded);

    Lines messages = rig.MessageTexts();
    // The beta question's text is replaced by a placeholder so it can be matched by its opening
    // words.
    for (auto& m : messages) {
      if (m.starts_with("Bitte drücken Sie OK")) m = "beta";
    }
    EXPECT_EQ(messages, c.messages);
    // Settings are written exactly when the window unloads, and never on a hide or a refused
    // close.
    EXPECT_EQ(rig.settings.writes > 0, c.unloaded);  // stored at every end and only then
    if (c.reason == 0) {
      EXPECT_FALSE(rig.window.visible);  // the close box only hides
      EXPECT_FALSE(rig.m().Ended());
    }
    if (c.unloaded) {
      EXPECT_FALSE(rig.inet.executing);  // the request was cancelled
    }
  }
}

TEST(MainClose, ShutDownRunsItsStepsInOrder) {
  MainRig rig;
  rig.Start(0, 1);
  rig.m().Command1[4].Click();  // a request runs
  rig.journal.lines.clear();
  // Yes answers the still-active question. Ok answers the beta question and leads to the mail
  // being opened.
  rig.messageBox.answers = {zk::kAnswerYes, zk::kAnswerOk};

  ASSERT_TRUE(rig.window.RequestClose(zk::kUnloadSessionEnd));
  // The settings are saved first, then the request is cancelled and events are pumped once. After
  // that the tray icon is removed and unhooked, and only then is the beta question asked.
  EXPECT_EQ(rig.journal.lines,
            (Lines{"MsgBox(292)", "Save(Telvira,Common,FTP)", "Save(Telvira,Common,LinkType)",
                   "Save(Telvira,Common,AccessType)", "Save(Telvira,Common,UpdateType)",
                   "Save(Telvira,Common,EchoUrl)", "Save(Telvira,Common,CaFile)", "Inet.Cancel",
                   "DoEvents", "NotifyIconDelete(0)", "NotifyIconUnhook", "MsgBox(17)",
                   "ShellOpen(mailto:beta@brisolde.example?subject=BETA-Report: Telvira 1.99, "
                   "Win=6.1.0,0)"}));
  EXPECT_TRUE(rig.m().Ended());
  EXPECT_FALSE(rig.m().Tick.Enabled());
}

TEST(MainClose, NoUpdateStartsWhileTheProgramEnds) {
  MainRig rig;
  rig.addresses.addresses = {"80.1.2.3"};
  rig.Start(/*updateType=*/1, /*accessType=*/1);
  // At 29, the very next tick would be a due update in timer mode.
  rig.m().TickCount = 29;
  // Ticks and a "Man. Update" arrive in the waiting loop and while the beta question is open.
  rig.eventPump.onDoEvents = [&] {
    rig.m().Tick_Timer();
    rig.m().Command1[4].Click();
  };
  rig.messageBox.whileOpen = [&] {
    rig.m().Tick_Timer();
    rig.m().Command1[4].Click();
  };
  ASSERT_TRUE(rig.window.RequestClose(zk::kUnloadCode));
  EXPECT_TRUE(rig.inet.executed.empty());
  EXPECT_TRUE(rig.addresses.calls.empty());
  EXPECT_TRUE(rig.ftp.calls.empty());
  EXPECT_EQ(rig.m().TickCount, 29);
}

TEST(MainClose, UnloadRunsOnlyOnce) {
  MainRig rig;
  rig.Start();
  rig.messageBox.answers = {zk::kAnswerOk};
  bool first = true;
  // The session ends while the beta question of a regular end is open.
  rig.messageBox.whileOpen = [&] {
    // A second unload arrives while the first one's beta question is open. It must not show its
    // own box or unhook the tray a second time.
    if (std::exchange(first, false)) rig.m().Form_Unload();
  };
  ASSERT_TRUE(rig.window.RequestClose(zk::kUnloadCode));
  EXPECT_EQ(rig.messageBox.shown.size(), 1u);
  EXPECT_EQ(std::count(rig.desktop.calls.begin(), rig.desktop.calls.end(), "NotifyIconUnhook"), 1);
}

TEST(MainExit, EndButtonAsksAndEndsOnlyOnYes) {
  {
    MainRig rig;
    rig.Start();
    // With no answers queued, the fake answers No, so nothing is stored or ended.
    rig.m().Command1[1].Click();  // default answer: No
    EXPECT_EQ(rig.MessageTexts(), (Lines{kExitQuestion}));
    EXPECT_EQ(rig.MessageStyles(), (std::vector<int>{292}));
    EXPECT_FALSE(rig.window.unloaded);
    EXPECT_EQ(rig.settings.writes, 0);
    EXPECT_FALSE(rig.m().Ended());
  }
  {
    MainRig rig;
    rig.Start();
    // Yes ends the program. Cancel turns down the beta mail that follows.
    rig.messageBox.answers = {zk::kAnswerYes, zk::kAnswerCancel};
    rig.m().Command1[1].Click();
    EXPECT_TRUE(rig.window.unloaded);
    EXPECT_EQ(rig.MessageStyles(), (std::vector<int>{292, 17}));
    // The end button unloads through a close with reason 1.
    EXPECT_EQ(rig.window.calls.back(), "close:1");
    EXPECT_GT(rig.settings.writes, 0);
  }
}

// ---- Buttons, options, pictures ------------------------------------------------------------

TEST(MainControls, ButtonsPicturesAndCheckBoxReachTheDesktop) {
  struct Case {
    std::string name;
    std::function<void(Main&)> action;
    std::string desktopCall;
  };
  const std::vector<Case> cases{
      {"Info", [](Main& m) { m.Command1[2].Click(); }, "ShowInfoDialog"},
      {"Hilfe", [](Main& m) { m.Command1[3].Click(); }, "ShowHelp(,0)"},
      {"Image1", [](Main& m) { m.Image1.Click(); }, "OpenMakerWebSite"},
      {"Image2", [](Main& m) { m.Image2.Click(); }, "OpenPartnerWebSite"},
      {"AutoStart", [](Main& m) { m.AutoStartChk.SetValue(1); }, "AutostartCheckBoxClicked(1)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MainRig rig;
    rig.Start();
    // Calls made during start-up are dropped, so each action is checked for exactly one desktop
    // call.
    rig.desktop.calls.clear();
    c.action(rig.m());
    EXPECT_EQ(rig.desktop.calls, (Lines{c.desktopCall}));
    EXPECT_TRUE(rig.window.visible);
  }
}

TEST(MainControls, HideButtonAndTrayShowTheWindowAgain) {
  MainRig rig;
  rig.Start();
  rig.m().Command1[0].Click();
  EXPECT_FALSE(rig.window.visible);
  // The window is shown again the way the tray does it, without unloading.
  rig.m().ShowMainWindow();
  EXPECT_TRUE(rig.window.visible);
  EXPECT_EQ(rig.window.calls, (Lines{"show", "hide", "show"}));
  EXPECT_FALSE(rig.window.unloaded);
}

TEST(MainControls, OptionClicksOnlyClearTheStatusText) {
  // Each accessor returns a reference, so Select works on the rig's own option group and fires its
  // handler.
  const std::vector<std::pair<std::string, std::function<zk::OptionGroup&(Main&)>>> groups{
      {"UpdateTypOpt", [](Main& m) -> zk::OptionGroup& { return m.UpdateTypOpt; }},
      {"AccessTypOpt", [](Main& m) -> zk::OptionGroup& { return m.AccessTypOpt; }},
      {"LinkTypOpt", [](Main& m) -> zk::OptionGroup& { return m.LinkTypOpt; }},
  };
  for (const auto& [name, group] : groups) {
    SCOPED_TRACE(name);
    MainRig rig;
    rig.Start();
    // A non-empty status is set first, so clearing it is visible.
    rig.statusBar.SetStatusText("Offline");
    const auto writes = rig.settings.writes;
    group(rig.m()).Select(1);
    EXPECT_EQ(rig.statusBar.StatusText(), "");
    // Selecting an option changes no stored setting, because settings are written only when the
    // window unloads.
    EXPECT_EQ(rig.settings.writes, writes);  // stored only at the end
    EXPECT_TRUE(rig.addresses.calls.empty());
    EXPECT_TRUE(rig.inet.executed.empty());
  }
}

}  // namespace
}  // namespace telvira::test
