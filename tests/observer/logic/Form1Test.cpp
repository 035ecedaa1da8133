// The window's life, the start/stop switch, the buttons and the tick schedule.
#include <gtest/gtest.h>

#include "ObserverFixture.h"

namespace hostorix::test {
namespace {

// Both lines are compared word for word. The log file's name carries the same time of day,
// 21:09:49, that the status text shows once a probe starts in the failure test.
const std::string kStartLine = "Hostorix (V1.0.11) gestartet.";
const std::string kEndLine = "Hostorix (V1.0.11) beendet.";
const std::string kLogFile = "Protokoll vom 12.12.2026 21-09-49.rtf";

using Form1Test = ObserverTest;

// Without autostart the switch DoPinkChk stays at 0. Thirty ticks therefore start no connect, and
// the log holds the start line alone, in black.
TEST_F(Form1Test, StartWithoutAutostartLogsOnlyTheProgramLineAndProbesNothing) {
  Start(false);
  EXPECT_EQ(LogTexts(), std::vector<std::string>{kStartLine});
  EXPECT_EQ(form->TB.Line(0).colour, kColourBlack);
  EXPECT_EQ(window.caption, "Hostorix");
  EXPECT_TRUE(form->ShowAfterLoad());
  EXPECT_EQ(desktop.calls,
            (std::vector<std::string>{"InitAutostartCheckBox", "NotifyIconHook",
                                      "NotifyIconAdd(0,Hostorix: Klicken für Dialog)"}));
  Ticks(30);
  EXPECT_EQ(socket.Connects(), 0);
  EXPECT_EQ(form->DoPinkChk.Value(), 0);
}

// With autostart the switch is set to 1, logging is on, ToggleBusy is clear again and the window
// is hidden. The start itself runs no tick, so the first tick starts the probe: the socket is
// closed, its local port reset and then it connects to port 80, in that order.
TEST_F(Form1Test, AutomaticStartLogsOnceChecksTheSwitchHidesAndProbesOnTheFirstTick) {
  Start(true);
  EXPECT_EQ(LogTexts(),
            (std::vector<std::string>{kStartLine, "Protokollierung per Autostart gestartet."}));
  EXPECT_TRUE(form->common.LoggingActive);
  EXPECT_FALSE(form->common.ToggleBusy);
  EXPECT_EQ(form->DoPinkChk.Value(), 1);
  EXPECT_EQ(window.calls, std::vector<std::string>{"hide"});
  EXPECT_FALSE(form->ShowAfterLoad());
  EXPECT_EQ(socket.Connects(), 0);  // no tick ran during the start
  Ticks(1);
  EXPECT_EQ(socket.calls,
            (std::vector<std::string>{"Close", "ResetLocalPort", "Connect(" + kHost + ",80)"}));
  // The switch still works for the user afterwards.
  form->DoPinkChk.SetValue(0);
  EXPECT_FALSE(form->common.LoggingActive);
  EXPECT_EQ(LogTexts().back(), "Protokollierung vom Anwender unterbrochen.");
}

// The hook records the state at the moment it is called. One line in TB and an empty caption show
// that it runs after the start line and before the caption becomes "Hostorix". Hiding Image2
// inside the hook checks that the form keeps the change.
TEST_F(Form1Test, BannerIsChosenAfterTheFirstLineAndBeforeTheCaption) {
  std::size_t linesSeen = 0;
  std::string captionSeen = "unset";
  chooseBanner = [&](zk::Picture& image1, zk::Picture& image2) {
    linesSeen = form->TB.LineCount();
    captionSeen = window.caption;
    EXPECT_EQ(&image1, &form->Image1);
    EXPECT_EQ(&image2, &form->Image2);
    image2.SetVisible(false);
  };
  Start(false);
  EXPECT_EQ(linesSeen, 1u);
  EXPECT_EQ(captionSeen, "");
  EXPECT_FALSE(form->Image2.Visible());
}

// Trace: tick 1 starts a probe, and ticks 2 and 3 raise WaitTicks to 3 with no answer. Switching
// off and on writes two lines but leaves the pending probe as it is. The next tick connects again
// and sets WaitTicks to 1. Seven more ticks bring it to 8 with no result, and the ninth gives the
// error.
TEST_F(Form1Test, UserSwitchWritesItsLinesAndRestartProbesOnTheNextTickWhilePending) {
  Start(false);
  form->DoPinkChk.SetValue(1);
  Ticks(3);  // the probe of tick 1 is still pending
  ASSERT_TRUE(form->common.ProbePending);
  EXPECT_EQ(form->common.WaitTicks, 3);
  form->DoPinkChk.SetValue(0);
  form->DoPinkChk.SetValue(1);
  EXPECT_EQ(LogTexts(), (std::vector<std::string>{kStartLine, "Protokollierung gestartet.",
                                                  "Protokollierung vom Anwender unterbrochen.",
                                                  "Protokollierung gestartet."}));
  EXPECT_TRUE(form->common.ProbePending);  // switching neither cancels nor resets the probe
  EXPECT_EQ(form->common.WaitTicks, 3);
  Ticks(1);
  EXPECT_EQ(socket.Connects(), 2);
  EXPECT_EQ(form->common.WaitTicks, 1);  // the new probe counts from its own start tick
  Ticks(7);
  EXPECT_TRUE(ResultLines().empty());
  Ticks(1);
  EXPECT_EQ(ResultLines(), std::vector<std::string>{kError});
}

// Each case writes its own Interval list position to a fresh INI file. Every probe is answered at
// once, so a pending probe never holds back the next start. The start lists show one tick per
// second of interval, with the first probe on tick 1.
TEST_F(Form1Test, ProbesStartOnTheFirstTickAndThenEveryIntervalTicks) {
  struct Case {
    const char* interval;     // stored list position
    std::vector<int> starts;  // ticks (counted from 1) on which a probe starts
  };
  const Case cases[] = {
      {"0", {1, 11, 21, 31}},  // 10 seconds
      {"1", {1, 16, 31}},      // 15 seconds
      {"4", {1, 61}},          // 60 seconds
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.interval);
    socket.calls.clear();
    zk::ResetCurrentIniFile();
    WriteFile(iniFile, std::string("[Options]\nInterval=") + c.interval + "\n");
    Start(false);
    form->DoPinkChk.SetValue(1);
    std::vector<int> starts;
    for (int tick = 1; tick <= c.starts.back(); ++tick) {
      const int before = socket.Connects();
      Ticks(1);
      if (socket.Connects() > before) {
        starts.push_back(tick);
        socket.Answer();
      }
    }
    EXPECT_EQ(starts, c.starts);
  }
}

// The start tick sets WaitTicks to 1, and each later tick adds one. At 9 the probe fails:
// ProbePending is cleared, one red error line is written, the status text shows it and the socket
// is closed. Forty more ticks add no second failure for the same probe.
TEST_F(Form1Test, UnansweredProbeFailsWhenWaitTicksReachesNine) {
  Start(false);
  form->DoPinkChk.SetValue(1);
  Ticks(1);
  EXPECT_EQ(statusBar.StatusText(), "Rufe " + kHost + " 21:09:49");
  for (int tick = 2; tick <= 8; ++tick) {
    Ticks(1);
    EXPECT_EQ(form->common.WaitTicks, tick) << "tick " << tick;
    EXPECT_TRUE(form->common.ProbePending);
  }
  EXPECT_TRUE(ResultLines().empty());
  Ticks(1);  // the eighth tick after the start tick
  EXPECT_EQ(form->common.WaitTicks, 9);
  EXPECT_FALSE(form->common.ProbePending);
  EXPECT_EQ(ResultLines(), std::vector<std::string>{kError});
  EXPECT_EQ(form->TB.Line(form->TB.LineCount() - 1).colour, kColourRed);
  EXPECT_EQ(statusBar.StatusText(), kError);
  EXPECT_EQ(socket.calls.back(), "Close");
  Ticks(40);  // no further failure of the same probe
  EXPECT_EQ(ResultLines(), std::vector<std::string>{kError});
}

// An answer after 1 to 8 ticks, before WaitTicks reaches 9, must give exactly one blue success
// line. The twenty ticks that follow show that no later failure replaces it.
TEST_F(Form1Test, AnswerBeforeTheFailureTickIsSuccess) {
  for (int answeredAfterTick = 1; answeredAfterTick <= 8; ++answeredAfterTick) {
    SCOPED_TRACE(answeredAfterTick);
    zk::ResetCurrentIniFile();
    Start(false);
    form->DoPinkChk.SetValue(1);
    Ticks(answeredAfterTick);
    socket.Answer();
    Ticks(20);
    EXPECT_EQ(ResultLines(), std::vector<std::string>{kOk});
    EXPECT_EQ(form->TB.Line(form->TB.LineCount() - 1).colour, kColourBlue);
    EXPECT_EQ(statusBar.StatusText(), kOk);
  }
}

// Trace: tick 1 starts a probe and 29 more ticks bring TickCounter to 30. Switching to 10 seconds
// leaves 30 above the new interval. The next tick puts the counter back to 0 while the connect
// count stays at 1, and the tick after that starts the second probe.
TEST_F(Form1Test, ShorterIntervalChosenMidCountResetsOnTheNextTick) {
  Start(false);  // 60 seconds
  form->DoPinkChk.SetValue(1);
  Ticks(1);
  socket.Answer();
  Ticks(29);
  ASSERT_EQ(form->common.TickCounter, 30);
  form->IntervalList.SetListIndex(0);  // 10 seconds
  EXPECT_EQ(form->common.IntervalSecs, 10);
  Ticks(1);
  EXPECT_EQ(form->common.TickCounter, 0);
  EXPECT_EQ(socket.Connects(), 1);
  Ticks(1);
  EXPECT_EQ(socket.Connects(), 2);
}

// The close box cancels the close, so RequestClose returns false. The window is only hidden: no
// end line, no log file, and the tray icon is not removed.
TEST_F(Form1Test, CloseBoxOnlyHides) {
  Start(false);
  EXPECT_FALSE(window.RequestClose(zk::kUnloadCloseBox));
  EXPECT_FALSE(window.unloaded);
  EXPECT_EQ(window.calls.back(), "hide");
  EXPECT_EQ(LogTexts(), std::vector<std::string>{kStartLine});
  EXPECT_FALSE(fs::exists(work / kLogFile));
  EXPECT_EQ(desktop.calls.back(), "NotifyIconAdd(0,Hostorix: Klicken für Dialog)");
}

// Each reason starts from a fresh window, a cleared desktop journal and no log file, so its checks
// see only its own run. The three lines are the start line, the autostart line and the end line.
// The tray icon is deleted and then unhooked, and the saved file holds the end line followed by
// the RTF paragraph mark.
TEST_F(Form1Test, OtherCloseReasonsEndTheProgramAndSaveTheLog) {
  for (int reason : {zk::kUnloadCode, zk::kUnloadSessionEnd}) {
    SCOPED_TRACE(reason);
    zk::ResetCurrentIniFile();
    window = zk::fake::Window();
    desktop.calls.clear();
    fs::remove(work / kLogFile);
    Start(true);  // logging runs; ending does not stop it or log about it
    EXPECT_TRUE(window.RequestClose(reason));
    EXPECT_EQ(LogTexts().back(), kEndLine);
    EXPECT_EQ(LogTexts().size(), 3u);
    const std::vector<std::string> tail(desktop.calls.end() - 2, desktop.calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"NotifyIconDelete(0)", "NotifyIconUnhook"}));
    ASSERT_TRUE(fs::is_regular_file(work / kLogFile));
    EXPECT_NE(ReadFile(work / kLogFile).find("beendet.\\par"), std::string::npos);
    EXPECT_TRUE(messageBox.shown.empty());
  }
}

// Only indexes 0, 3, 5 and 10 act. Any other index, including -1 and 11, makes no call and leaves
// the start line last. Index 0 ends the program without asking and writes the end line.
TEST_F(Form1Test, ButtonDispatchByIndex) {
  struct Case {
    int index;
    std::string desktopCall;  // the call it makes, or empty
    std::string windowCall;   // the window call, or empty
    bool ends;
  };
  const Case cases[] = {
      {0, "NotifyIconUnhook", "close:1", true},
      {3, "", "hide", false},
      {5, "ShowInfoDialog", "", false},
      {10, "ShowHelp(,0)", "", false},
      {1, "", "", false},
      {2, "", "", false},
      {4, "", "", false},
      {11, "", "", false},
      {-1, "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    zk::ResetCurrentIniFile();
    window = zk::fake::Window();
    // The previous case's window never ended: without this its journal would be recovered.
    form.reset();
    fs::remove_all(journals);
    Start(false);
    desktop.calls.clear();
    form->Btn_Click(c.index);
    EXPECT_EQ(desktop.calls.empty() ? "" : desktop.calls.back(), c.desktopCall);
    EXPECT_EQ(window.calls.empty() ? "" : window.calls.front(), c.windowCall);
    EXPECT_EQ(window.unloaded, c.ends);
    EXPECT_EQ(LogTexts().back(), c.ends ? kEndLine : kStartLine);
    EXPECT_TRUE(messageBox.shown.empty());  // no confirmation question
  }
}

// The button map holds exactly 0, 3, 5 and 10 in ascending order. The clicks on buttons 5 and 10,
// the two pictures and the autostart box reach the desktop in that order, and the box also sets
// the autostart entry.
TEST_F(Form1Test, ButtonsPicturesAndAutostartBoxRaiseTheirActions) {
  Start(false);
  std::vector<int> indexes;
  for (const auto& [index, button] : form->Btn) indexes.push_back(index);
  EXPECT_EQ(indexes, (std::vector<int>{0, 3, 5, 10}));
  desktop.calls.clear();
  form->Btn.at(5).Click();
  form->Btn.at(10).Click();
  form->Image1.Click();
  form->Image2.Click();
  form->AutoStartChk.SetValue(1);
  EXPECT_EQ(desktop.calls,
            (std::vector<std::string>{"ShowInfoDialog", "ShowHelp(,0)", "OpenMakerWebSite",
                                      "OpenPartnerWebSite", "AutostartCheckBoxClicked(1)"}));
  EXPECT_TRUE(desktop.autostartEntry);
  form->Btn.at(3).Click();
  EXPECT_EQ(window.calls.back(), "hide");
}

}  // namespace
}  // namespace hostorix::test
