// The probe, its result texts and the rule that decides which results are logged.
#include <gtest/gtest.h>

#include <algorithm>

#include "ObserverFixture.h"

namespace hostorix::test {
namespace {

using ProbeTest = ObserverTest;

// A step of a logging-rule case.
enum Step { kUp, kDown, kNoteAllOn, kNoteAllOff, kStopStart };

// Each case replays its steps on a fresh form with logging on, then compares the logged result
// texts. For example, "changes are logged" runs up, down, down, up, up and expects kOk, kError,
// kOk: the second down and the last up repeat the result before them, so they are not logged.
TEST_F(ProbeTest, LoggingRule) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> logged;
  };
  const Case cases[] = {
      {"first failure is logged", {kDown}, {kError}},
      {"first success is logged", {kUp}, {kOk}},
      {"steady online logs once", {kUp, kUp, kUp}, {kOk}},
      {"steady offline logs once", {kDown, kDown}, {kError}},
      {"changes are logged", {kUp, kDown, kDown, kUp, kUp}, {kOk, kError, kOk}},
      {"every result with NoteAll",
       {kNoteAllOn, kUp, kUp, kDown, kDown},
       {kOk, kOk, kError, kError}},
      {"NoteAll takes effect with the next result",
       {kUp, kUp, kNoteAllOn, kUp, kNoteAllOff, kUp, kDown},
       {kOk, kOk, kError}},
      {"a pause keeps the last result", {kUp, kStopStart, kUp, kStopStart, kDown}, {kOk, kError}},
      {"first result after a pause is not special",
       {kStopStart, kDown, kStopStart, kDown},
       {kError}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The ini file is reset and deleted so that each case starts from the same settings, not from
    // those the case before saved.
    zk::ResetCurrentIniFile();
    fs::remove(iniFile);
    statusBar.history.clear();
    Start(false);
    // DoPinkChk at 1 switches logging on, and every case relies on it being on before its first
    // step.
    form->DoPinkChk.SetValue(1);
    for (Step step : c.steps) {
      switch (step) {
        case kUp:
        case kDown:
          // Both kUp and kDown start a probe first. kUp ends it with the socket's answer, kDown by
          // reporting a failure straight to the form.
          form->StartProbe();
          if (step == kUp) {
            socket.Answer();
          } else {
            form->ReportProbeResult(false);
          }
          // The status bar shows every result, logged or not.
          EXPECT_EQ(statusBar.StatusText(), step == kUp ? kOk : kError);
          break;
        case kNoteAllOn:
          form->NoteAllChk.SetValue(1);
          break;
        case kNoteAllOff:
          form->NoteAllChk.SetValue(0);
          break;
        // Switching off and on again is the pause. The cases expect the result from before it to
        // stay the last one, so an unchanged result after it is not logged.
        case kStopStart:
          form->DoPinkChk.SetValue(0);
          form->DoPinkChk.SetValue(1);
          break;
      }
    }
    // The colour rule is checked on every line, lines that are not results included: a text
    // starting "OK:" is blue, one starting "ERROR:" is red, and all others are black.
    EXPECT_EQ(ResultLines(), c.logged);
    for (std::size_t i = 0; i < form->TB.LineCount(); ++i) {
      const LogLine line = form->TB.Line(i);
      const std::uint32_t want = line.text.substr(0, 3) == "OK:"      ? kColourBlue
                                 : line.text.substr(0, 6) == "ERROR:" ? kColourRed
                                                                      : kColourBlack;
      EXPECT_EQ(line.colour, want) << line.text;
    }
  }
}

// The clock moves from second 3 to 9 while the probe waits, yet the status keeps 07:05:03, the
// time the probe was started on the first tick.
TEST_F(ProbeTest, StatusShowsTheCallWithItsStartTimeThenTheResult) {
  Start(false);
  form->DoPinkChk.SetValue(1);
  clock.now = {2026, 12, 13, 7, 5, 3};
  Ticks(1);
  EXPECT_EQ(statusBar.StatusText(), "Rufe " + kHost + " 07:05:03");
  clock.now.second = 9;
  Ticks(3);
  EXPECT_EQ(statusBar.StatusText(), "Rufe " + kHost + " 07:05:03");
  socket.Answer();
  EXPECT_EQ(statusBar.StatusText(), kOk);
  // Close and ResetLocalPort come before the Connect to port 80, and another Close follows the
  // answer.
  EXPECT_EQ(socket.calls, (std::vector<std::string>{"Close", "ResetLocalPort",
                                                    "Connect(" + kHost + ",80)", "Close"}));
  EXPECT_FALSE(form->common.ProbePending);
}

// The host is renamed between the start and the answer, and the logged line names the new one, so
// the text is built when the result is reported.
TEST_F(ProbeTest, ResultNamesTheHostAtTheTimeOfTheReport) {
  Start(false);
  form->DoPinkChk.SetValue(1);
  Ticks(1);
  form->ServerNameTB.SetText("neu.example");
  socket.Answer();
  EXPECT_EQ(ResultLines(), std::vector<std::string>{"OK: neu.example ist online."});
}

TEST_F(ProbeTest, ConnectionAfterLoggingWasSwitchedOffIsStillReported) {
  Start(false);
  form->DoPinkChk.SetValue(1);
  Ticks(2);
  form->DoPinkChk.SetValue(0);
  Ticks(20);  // no tick counts while logging is off: the probe stays pending
  EXPECT_TRUE(form->common.ProbePending);
  EXPECT_TRUE(ResultLines().empty());
  // Answering after logging was switched off still logs kOk, and that result is also the last line
  // of the whole log.
  socket.Answer();
  EXPECT_EQ(ResultLines(), std::vector<std::string>{kOk});
  EXPECT_EQ(LogTexts().back(), kOk);
}

// For each host, tick 1 starts the probe and shows it, ticks 2 to 8 give no result, and tick 9
// logs the failure. Tick 11, ten ticks after the start with the interval at index 0, makes the
// second connect. The hosts include RTF braces and non-ASCII characters.
TEST_F(ProbeTest, HostThatTheSocketRejectsAtOnceFailsAfterEightTicksAndProbingGoesOn) {
  for (const std::string host : {"bad host", "{\\rtf}", "ä€\u4E2D"}) {
    SCOPED_TRACE(host);
    zk::ResetCurrentIniFile();
    fs::remove(iniFile);
    socket.calls.clear();
    socket.rejected = {host};
    Start(false);
    form->ServerNameTB.SetText(host);
    ASSERT_EQ(form->common.ServerName, host);
    form->IntervalList.SetListIndex(0);  // 10 seconds
    form->DoPinkChk.SetValue(1);
    Ticks(1);
    EXPECT_EQ(statusBar.StatusText(), "Rufe " + host + " 21:09:49");
    // ProbeStartBusy is already back to false once the start tick is over.
    EXPECT_FALSE(form->common.ProbeStartBusy);
    Ticks(7);
    EXPECT_TRUE(ResultLines().empty());
    Ticks(1);
    EXPECT_EQ(ResultLines(), std::vector<std::string>{"ERROR: " + host + " ist nicht erreichbar!"});
    Ticks(2);  // tick 11 starts the next probe
    EXPECT_EQ(socket.Connects(), 2);
  }
}

// Blanks around the entry are dropped. A port after a colon, or after a bracketed IPv6 address,
// goes to Connect and the brackets are removed. Port 80 is the default, and a bare IPv6 address is
// taken whole rather than split at a colon.
TEST_F(ProbeTest, TheEntrysHostAndPortAreProbedAndItsTextIsShownAsWritten) {
  const struct {
    std::string typed;
    std::string connect;
  } cases[] = {
      {"www.ihr-server.example", "Connect(www.ihr-server.example,80)"},
      {"127.0.0.1:8081", "Connect(127.0.0.1,8081)"},
      {"[::1]:8082", "Connect(::1,8082)"},
      {"[2001:db8::1]", "Connect(2001:db8::1,80)"},
      {"2001:db8::1", "Connect(2001:db8::1,80)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    zk::ResetCurrentIniFile();
    fs::remove(iniFile);
    socket.calls.clear();
    Start(false);
    form->ServerNameTB.SetText(" " + c.typed + " ");
    form->DoPinkChk.SetValue(1);
    Ticks(1);
    EXPECT_EQ(socket.calls, (std::vector<std::string>{"Close", "ResetLocalPort", c.connect}));
    EXPECT_EQ(statusBar.StatusText(), "Rufe " + c.typed + " 21:09:49");
    socket.Answer();
    EXPECT_EQ(statusBar.StatusText(), "OK: " + c.typed + " ist online.");
    EXPECT_EQ(ResultLines(), std::vector<std::string>{"OK: " + c.typed + " ist online."});
    // The setting keeps the entry as typed, without the surrounding blanks.
    EXPECT_EQ(IniValue("Server"), c.typed);
  }
}

// Each record keeps the start time, whether the host answered, and the connect time in ms, or -1
// for a failure. The tool tip shows the latest answered time, and a failure clears it.
TEST_F(ProbeTest, EachProbeKeepsItsStartTimeOutcomeAndConnectTimeWhichTheToolTipShows) {
  Start(false);
  std::vector<ProbeRecord> told;
  const zk::Connection listener =
      form->onProbeRecorded.Connect([&](const ProbeRecord& r) { told.push_back(r); });
  form->IntervalList.SetListIndex(0);  // 10 seconds
  form->DoPinkChk.SetValue(1);
  EXPECT_EQ(form->StatusBar1.ToolTip(), "");

  clock.now = {2026, 12, 13, 7, 0, 0};
  Ticks(1);
  clock.now.second = 1;  // the record keeps the start, not the answer's time
  socket.Answer(12);
  EXPECT_EQ(form->StatusBar1.ToolTip(), "Verbindungsaufbau: 12 ms");
  EXPECT_EQ(statusBar.StatusText(), kOk);

  Ticks(9);
  clock.now.second = 10;
  // Tick 11 starts the second probe. The eight ticks below end at tick 19, the probe's ninth,
  // where it fails.
  Ticks(1);  // the second probe gets no answer: it fails on its ninth tick
  EXPECT_EQ(form->StatusBar1.ToolTip(), "Verbindungsaufbau: 12 ms");
  Ticks(8);
  EXPECT_EQ(form->StatusBar1.ToolTip(), "");
  EXPECT_EQ(statusBar.StatusText(), kError);

  Ticks(1);
  clock.now.second = 20;
  Ticks(1);
  socket.Answer(0);
  EXPECT_EQ(form->StatusBar1.ToolTip(), "Verbindungsaufbau: 0 ms");

  const std::vector<ProbeRecord> expected = {
      {{2026, 12, 13, 7, 0, 0}, true, 12},
      {{2026, 12, 13, 7, 0, 10}, false, -1},
      {{2026, 12, 13, 7, 0, 20}, true, 0},
  };
  EXPECT_EQ(form->ProbeRecords(), expected);
  // The listener on onProbeRecorded received the same three records, in the same order.
  EXPECT_EQ(told, expected);
  // The log lines keep their texts: the connect time is no part of them.
  EXPECT_EQ(ResultLines(), (std::vector<std::string>{kOk, kError, kOk}));
}

// The malformed entries are: an empty entry, port 0, port 65536, a port that is not a number, an
// unclosed bracket, and text after a bracket. Each one is named in the status and the log and is
// never connected to. Once kHost is typed back, the next interval probes it.
TEST_F(ProbeTest, AMalformedEntryIsNamedAndNotProbedUntilItIsCorrected) {
  for (const std::string typed : {"", "host:0", "host:65536", "host:http", "[::1", "[::1]x"}) {
    SCOPED_TRACE(typed);
    zk::ResetCurrentIniFile();
    fs::remove(iniFile);
    socket.calls.clear();
    Start(false);
    form->IntervalList.SetListIndex(0);  // 10 seconds
    form->DoPinkChk.SetValue(1);
    Ticks(1);
    socket.Answer();  // the placeholder is online
    form->ServerNameTB.SetText(typed);
    const std::string named = "Ung\u00FCltige Host-Angabe: " + typed +
                              " \u2013 erwartet Name, Name:Port, IPv4[:Port] oder [IPv6][:Port]";
    Ticks(30);  // three intervals
    EXPECT_EQ(statusBar.StatusText(), named);
    EXPECT_EQ(socket.Connects(), 1) << "no probe of the malformed entry";
    EXPECT_FALSE(form->common.ProbePending);
    EXPECT_EQ(form->ProbeRecords().size(), 1u);
    // Logged once in red, not at each interval; no result is made up for it.
    std::vector<std::string> texts = LogTexts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), named), 1);
    EXPECT_EQ(form->TB.Line(form->TB.LineCount() - 1).colour, kColourRed);
    EXPECT_EQ(ResultLines(), std::vector<std::string>{kOk});

    // Corrected: probed again, and its first result is logged even though it is the same.
    form->ServerNameTB.SetText(kHost);
    Ticks(10);
    EXPECT_EQ(socket.Connects(), 2);
    socket.Answer();
    // The second kOk is logged although the last logged result was kOk as well, so the first
    // result of a corrected entry counts as a change.
    EXPECT_EQ(ResultLines(), (std::vector<std::string>{kOk, kOk}));
  }
}

// The socket's duringConnect hook calls StartProbe while Connect runs, and that inner call makes
// no second connect. Once the hook is cleared, a plain StartProbe connects again, so the busy
// state was released.
TEST_F(ProbeTest, NestedStartWhileConnectingIsIgnored) {
  Start(false);
  int nested = 0;
  socket.duringConnect = [&] {
    ++nested;
    form->StartProbe();  // events let through by the socket reach the schedule again
  };
  form->DoPinkChk.SetValue(1);
  Ticks(1);
  EXPECT_EQ(nested, 1);
  EXPECT_EQ(socket.Connects(), 1);
  EXPECT_FALSE(form->common.ProbeStartBusy);
  socket.duringConnect = nullptr;
  form->StartProbe();
  EXPECT_EQ(socket.Connects(), 2);
}

}  // namespace
}  // namespace hostorix::test
