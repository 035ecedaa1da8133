// The IP-echo request: its address, the answer's read loop, what counts as an address, the
// error state, and the busy test that keeps a second request from starting.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "EchoAnswer.h"
#include "PublisherFakes.h"

namespace telvira::test {
namespace {

using Lines = std::vector<std::string>;
using Chunk = InetTransferPort::Chunk;

// A running program behind a router with a complete login; "Man. Update" has sent a request.
struct RouterRig : MainRig {
  // Tests the echo request through a MainRig started with router access, covering how the request
  // address is built from the EchoHost and EchoUrl settings, how the answer is read in 1024-byte
  // chunks with pending events run after every read, which answer bodies count as an address to
  // upload, and what the error state does. A click on Command1[4] adds a request to the transfer
  // port's executed list. The port's scripted completion or failure then leads through
  // onStateChanged into the read loop, the status bar and the FTP upload. The busy tests fire
  // ticks and close requests from inside the event pump, so they can check that no second request
  // starts while an answer is read or awaited. RouterRig's constructor starts the program, sends
  // one request and clears the status history, so each test sees only what follows.
  explicit RouterRig(int linkType = 1, int updateType = 0) {
    Start(updateType, /*accessType=*/1, linkType);
    m().Command1[4].Click();
    statusBar.history.clear();
  }
};

TEST(EchoRequest, AddressHoldsTheConfiguredHostAndTheFixedPathAndQuery) {
  struct Case {
    const char* stored;  // nullptr: no "EchoHost" value
    std::string url;
  };
  const std::vector<Case> cases{
      {nullptr, kEchoUrl},
      {"echo.my-space.example", "http://echo.my-space.example/cgi-bin/tlv_tell_ip.pl?tlv2"},
      {"  127.0.0.1:8080 ", "http://127.0.0.1:8080/cgi-bin/tlv_tell_ip.pl?tlv2"},
      {"[::1]:8080", "http://[::1]:8080/cgi-bin/tlv_tell_ip.pl?tlv2"},
      {"", kEchoUrl},
      // Anything that would change the path or the query, or that the formatter would read
      // as a placeholder or an escape, gives the maker's host.
      {"evil.example/other.pl?", kEchoUrl},
      {"user@evil.example", kEchoUrl},
      {"host%1.example", kEchoUrl},
      {"host\\n.example", kEchoUrl},
      {"host.example:80x", kEchoUrl},
      {":8080", kEchoUrl},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "(none)");
    MainRig rig;
    if (c.stored) rig.settings.Set("EchoHost", c.stored);
    // Update type 0 and access type 1, the same values RouterRig passes.
    rig.Start(0, 1);
    rig.m().Command1[4].Click();
    EXPECT_EQ(rig.inet.executed, (Lines{c.url}));
  }
}

TEST(EchoRequest, AnEchoUrlReplacesHostPathAndQuery) {
  struct Case {
    std::string stored;
    std::string url;  // empty: refused, the built-in address is used
  };
  // CheckedEchoUrl keeps only http and https and lower-cases the scheme. It adds a root path when
  // there is none, even before a query, and drops a fragment. It refuses user info, spaces, line
  // breaks, an empty host and a missing scheme; a refused value gives an empty string, and the
  // request then falls back to kEchoUrl.
  const std::vector<Case> cases{
      {"https://echo.example.org/ip", "https://echo.example.org/ip"},
      {"HTTP://echo.example.org", "http://echo.example.org/"},
      {"http://10.0.0.1:8080/cgi-bin/tlv_tell_ip.pl",
       "http://10.0.0.1:8080/cgi-bin/tlv_tell_ip.pl"},
      {"https://[2001:db8::1]/?format=text#top", "https://[2001:db8::1]/?format=text"},
      {"https://echo.example.org?plain", "https://echo.example.org/?plain"},
      {"ftp://echo.example.org/", ""},
      {"https://", ""},
      {"https://user@echo.example.org/", ""},
      {"https://echo.example.org/a b", ""},
      {"https://echo.example.org/\r\nX: y", ""},
      {"echo.example.org/ip", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(CheckedEchoUrl(c.stored), c.url);
    MainRig rig;
    rig.settings.Set("EchoUrl", c.stored);
    rig.Start(0, 1);
    rig.m().Command1[4].Click();
    EXPECT_EQ(rig.inet.executed, (Lines{c.url.empty() ? std::string(kEchoUrl) : c.url}));
  }
}

TEST(EchoError, AnUntrustedServerSaysWhatToDo) {
  // Every certificate failure beeps once and writes a status that says nothing was sent and
  // contains the failure's own text, and that text itself names the certificate.
  for (const InetFailure failure :
       {InetFailure::kCertificateUntrusted, InetFailure::kCertificateNameMismatch,
        InetFailure::kCertificateDate, InetFailure::kCaFileUnusable}) {
    SCOPED_TRACE(InetFailureNumber(failure));
    RouterRig rig;
    rig.inet.Fail(InetError::Of(failure));
    EXPECT_EQ(rig.beep.count, 1);
    const std::string status = rig.statusBar.StatusText();
    EXPECT_NE(status.find("nichts wurde gesendet"), std::string::npos) << status;
    EXPECT_NE(status.find(InetError::Of(failure).Text()), std::string::npos) << status;
    EXPECT_NE(InetError::Of(failure).Text().find("Zertifikat"), std::string::npos);
    EXPECT_TRUE(rig.ftp.calls.empty());
  }
}

TEST(EchoRequest, NoSecondRequestWhileOneRuns) {
  RouterRig rig;
  // While the first request is still unanswered, neither a second click nor a direct RunIpUpdate
  // adds a request or a status line.
  rig.m().Command1[4].Click();
  rig.m().RunIpUpdate();
  EXPECT_EQ(rig.inet.executed.size(), 1u);
  EXPECT_TRUE(rig.statusBar.history.empty());

  // A complete answer leaves the control idle, so the next click sends a second request.
  rig.inet.Complete("203.0.113.5");
  rig.m().Command1[4].Click();
  EXPECT_EQ(rig.inet.executed.size(), 2u);
}

TEST(EchoAnswer, OnlyAWellFormedAddressIsPublished) {
  struct Case {
    std::string body;
    std::string address;  // "" : no address
  };
  // An address counts only if it is four dot-separated decimal numbers from 0 to 255, with no
  // leading zeros and no sign, and only whitespace around it. Any further text, markup, an escape,
  // a NUL or a non-ASCII digit makes the whole body no address.
  const std::vector<Case> cases{
      {"203.0.113.5", "203.0.113.5"},
      {"1.2.3.4\r\n", "1.2.3.4"},
      {" \t1.2.3.4\n\n", "1.2.3.4"},
      {"255.255.255.255", "255.255.255.255"},  // well-formed, but nobody outside has it
      {"0.0.0.0", "0.0.0.0"},
      {"", ""},
      {"\r\n", ""},
      {"256.1.1.1", ""},
      {"1.2.3.256", ""},
      {"1.2.3", ""},
      {"1.2.3.4.5", ""},
      {"1.2.3.", ""},
      {"1..3.4", ""},
      {"01.2.3.4", ""},  // leading zeros: other readers take them for octal
      {"1.2.3.010", ""},
      {"1000.2.3.4", ""},
      {"-1.2.3.4", ""},
      {"+1.2.3.4", ""},
      {"1.2.3.4 5.6.7.8", ""},
      {"1.2.3.4\r\n<br>", ""},
      {"1.2.3.4'><script>alert(1)</script>", ""},
      {"<html><body><h1>Not Found</h1></body></html>", ""},
      {"<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML 2.0//EN\">\n<html><head>\n<title>404 Not "
       "Found</title>\n</head><body>\n<h1>Not Found</h1>\n<p>The requested URL was not found on "
       "this server.</p>\n</body></html>\n",
       ""},
      {"1.2.3.4%2", ""},
      {"1.2.3.4\\n", ""},
      {"\xEF\xBC\x91.2.3.4", ""},  // a full-width digit one
      {std::string("1.2.3.4\0", 8), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("body '" + c.body + "'");
    RouterRig rig;
    rig.inet.Complete(c.body);
    EXPECT_EQ(EchoAnswerAddress(c.body), c.address);
    if (c.address == "255.255.255.255" || c.address == "0.0.0.0") {
      EXPECT_EQ(rig.statusBar.history, (Lines{kNoAddressRouter + " - der IP-Server nannte " +
                                              c.address + ", keine öffentliche Adresse"}));
      EXPECT_TRUE(rig.ftp.uploads.empty());
    } else if (c.address.empty()) {
      EXPECT_EQ(rig.statusBar.history, (Lines{kNoAddressRouter}));
      EXPECT_TRUE(rig.ftp.uploads.empty());
    } else {
      EXPECT_EQ(rig.statusBar.history, (Lines{Starting(c.address), Uploaded(c.address)}));
      ASSERT_EQ(rig.ftp.uploads.size(), 1u);
      // The uploaded page must carry the address in a callto: link closed by "'>".
      EXPECT_NE(rig.ftp.uploads[0].bytes.find("callto:" + c.address + "'>"), std::string::npos);
    }
    // No answer case beeps or shows a message, whatever its outcome.
    EXPECT_EQ(rig.beep.count, 0);
    EXPECT_TRUE(rig.messageBox.shown.empty());
  }
}

// An echo service that answers with an address nobody outside could reach (misconfigured or
// hostile) gets the router's failure text and the reason; nothing is published.
TEST(EchoAnswer, AnAddressInAnExcludedRangeIsNotPublished) {
  for (const char* answer : {"10.0.0.1", "127.0.0.1", "192.168.178.20", "100.64.1.1", "198.18.0.5",
                             "224.0.0.251", "255.255.255.255"}) {
    // Each answer is well formed, so only the range check turns it away, and the status then
    // quotes it.
    SCOPED_TRACE(answer);
    RouterRig rig;
    rig.inet.Complete(answer);
    EXPECT_EQ(rig.statusBar.history, (Lines{kNoAddressRouter + " - der IP-Server nannte " + answer +
                                            ", keine öffentliche Adresse"}));
    EXPECT_TRUE(rig.ftp.calls.empty());
    EXPECT_TRUE(rig.messageBox.shown.empty());
  }
}

TEST(EchoAnswer, ThreeThousandCharactersAreReadInThreeChunksAndHandedOverWhole) {
  // The address straddles a chunk border, so a lost or doubled chunk breaks it.
  for (std::size_t at : {1020u, 2044u}) {
    SCOPED_TRACE("address at " + std::to_string(at));
    // The 11-character address covers bytes 1020 to 1030 when placed at 1020, across the 1024
    // border, and bytes 2044 to 2054 when placed at 2044, across the 2048 border.
    std::string body(3000, ' ');
    body.replace(at, 11, "203.0.113.5");
    RouterRig rig;
    rig.inet.Complete(body);
    // The 3000 bytes come in three reads (1024 + 1024 + 952), and a fourth read that returns
    // nothing ends the loop; every read asks for 1024.
    EXPECT_EQ(rig.inet.chunkSizes, (std::vector<int>{1024, 1024, 1024, 1024}));
    EXPECT_EQ(rig.eventPump.calls, 4);  // pending events run after every read
    EXPECT_EQ(rig.statusBar.history, (Lines{Starting("203.0.113.5"), Uploaded("203.0.113.5")}));
  }
}

TEST(EchoAnswer, EmptyBodyMeansNoAddressAndNoBeep) {
  RouterRig rig;
  rig.inet.Complete("");
  // One read that returns nothing ends the loop at once.
  EXPECT_EQ(rig.inet.chunkSizes, (std::vector<int>{1024}));
  EXPECT_EQ(rig.statusBar.history, (Lines{kNoAddressRouter}));
  EXPECT_EQ(rig.beep.count, 0);
  EXPECT_TRUE(rig.ftp.calls.empty());
}

TEST(EchoAnswer, FailedChunkReadBeepsCancelsAndPublishesNothing) {
  struct Case {
    std::string name;
    std::vector<Chunk> chunks;
    Lines status;
  };
  // Each chunk is its text, whether the read failed, and the failure. Reading goes on after a
  // failed chunk until a read returns nothing, so chunkSizes counts every scripted chunk.
  const std::vector<Case> cases{
      // The error text stands at the end of the loop and is no address.
      {"read error",
       {{"203.0", false, {}}, {"", true, InetError::Of(InetFailure::kTimeout)}, {"", false, {}}},
       {kNoAddressRouter}},
      // An error text that equals a known failure text is held back without a status.
      {"known failure",
       {{"", true, InetError::Of(InetFailure::kCannotConnect)}, {"", false, {}}},
       {}},
      // Data after the error is appended to the error text: still no address.
      {"data after the error",
       {{"", true, InetError::Of(InetFailure::kConnectionAborted)},
        {"203.0.113.5", false, {}},
        {"", false, {}}},
       {kNoAddressRouter}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RouterRig rig;
    rig.inet.scripted.assign(c.chunks.begin(), c.chunks.end());
    // executing is set by hand so that the cancel after the failure finds a running control; state
    // 12, "all data received", then starts the read loop directly.
    rig.inet.executing = true;
    rig.inet.onStateChanged(12);
    // Every case beeps once and cancels once, whatever status it leaves.
    EXPECT_EQ(rig.beep.count, 1);
    EXPECT_EQ(rig.inet.cancels, 1);
    EXPECT_EQ(rig.inet.chunkSizes.size(), c.chunks.size());
    EXPECT_EQ(rig.statusBar.history, c.status);
    EXPECT_TRUE(rig.ftp.calls.empty());
    EXPECT_TRUE(rig.messageBox.shown.empty());
  }
}

TEST(EchoAnswer, KnownFailureTextsAsBodyChangeNothing) {
  for (const char* text :
       {"12007: Name nicht aufgelöst", "12029: Verbindung kann nicht hergestellt werden"}) {
    SCOPED_TRACE(text);
    RouterRig rig;
    // A body equal to one of the two held-back failure lines is dropped without a status, a beep
    // or an upload.
    rig.inet.Complete(text);
    EXPECT_TRUE(rig.statusBar.history.empty());
    EXPECT_EQ(rig.beep.count, 0);
    EXPECT_TRUE(rig.ftp.calls.empty());
  }
}

TEST(EchoError, ErrorStateBeepsOnceCancelsAndLeavesTheStatus) {
  const std::vector<InetError> errors{
      InetError::Of(InetFailure::kNameNotResolved), InetError::Of(InetFailure::kCannotConnect),
      InetError::Of(InetFailure::kTimeout), InetError::HttpStatus(404, "Not Found")};
  for (const auto& error : errors) {
    // The status set before the failure stays the only entry. The error state beeps, cancels, lets
    // events through at least once until the control is idle, and writes no status.
    SCOPED_TRACE(EchoFailureLine(error));
    RouterRig rig;
    rig.statusBar.SetStatusText("Offline");
    rig.inet.Fail(error);
    EXPECT_EQ(rig.beep.count, 1);
    EXPECT_EQ(rig.inet.cancels, 1);
    EXPECT_FALSE(rig.inet.executing);
    EXPECT_GE(rig.eventPump.calls, 1);
    EXPECT_EQ(rig.statusBar.history, (Lines{"Offline"}));
    EXPECT_TRUE(rig.messageBox.shown.empty());
    EXPECT_TRUE(rig.ftp.calls.empty());
    // The next update sends a new request.
    rig.m().Command1[4].Click();
    EXPECT_EQ(rig.inet.executed.size(), 2u);
  }
}

TEST(EchoError, OtherStatesDoNothing) {
  RouterRig rig;
  // None of these states reads, beeps, cancels or writes a status, including the out-of-range
  // numbers.
  for (int state : {0, 1, 5, 8, 10, 13, -1}) rig.inet.onStateChanged(state);
  EXPECT_EQ(rig.beep.count, 0);
  EXPECT_TRUE(rig.inet.chunkSizes.empty());
  EXPECT_EQ(rig.inet.cancels, 0);
  EXPECT_TRUE(rig.statusBar.history.empty());
}

TEST(EchoBusy, TickInsideTheReadLoopStartsNoSecondRequest) {
  // Timer mode: tick 30 falls due while the answer of the request of tick 30 - 30 is read.
  for (bool stillExecuting : {false, true}) {
    SCOPED_TRACE(stillExecuting ? "control busy while read" : "control idle while read");
    RouterRig rig(/*linkType=*/1, /*updateType=*/1);
    // Every event pass fires a tick, so starting from 29 the tick fired during the read reaches
    // the due count of 30.
    rig.m().TickCount = 29;
    rig.eventPump.onDoEvents = [&] { rig.m().Tick.Fire(); };
    // The second argument keeps the control executing or idle while the answer is read; in both
    // cases the busy test must block a new request.
    rig.inet.Complete("203.0.113.5", stillExecuting);
    EXPECT_GE(rig.m().TickCount, 30);
    EXPECT_EQ(rig.inet.executed.size(), 1u);
    EXPECT_EQ(rig.ftp.uploads.size(), 1u);
  }
}

TEST(EchoBusy, TickInsideTheWaitingLoopStartsNoSecondRequest) {
  RouterRig rig(/*linkType=*/1, /*updateType=*/1);
  rig.m().TickCount = 29;
  rig.eventPump.onDoEvents = [&] {
    rig.m().Tick.Fire();
    // A request started inside the loop would keep it waiting; end it so the test ends.
    if (rig.eventPump.calls >= 3) rig.inet.executing = false;
  };
  rig.inet.Fail(InetError::Of(InetFailure::kCannotConnect));
  // The tick that fell due during the wait sent no further request, so there is still exactly one.
  EXPECT_EQ(rig.m().TickCount, 30);
  EXPECT_EQ(rig.inet.executed.size(), 1u);
  EXPECT_EQ(rig.beep.count, 1);
}

TEST(EchoBusy, TheStillActiveQuestionCoversAnAnswerBeingRead) {
  RouterRig rig;
  // The close request comes at the first event pass of the read. Answering No to the still-active
  // question keeps the window open and lets the answer be uploaded.
  rig.messageBox.answers = {zk::kAnswerNo};
  bool first = true;
  rig.eventPump.onDoEvents = [&] {
    if (std::exchange(first, false)) rig.window.RequestClose(zk::kUnloadSessionEnd);
  };
  rig.inet.Complete("203.0.113.5");
  EXPECT_EQ(rig.MessageTexts(),
            (Lines{"Die Anwendung ist noch aktiv! Wollen Sie wirklich jetzt abbrechen?"}));
  EXPECT_FALSE(rig.window.unloaded);
  EXPECT_EQ(rig.ftp.uploads.size(), 1u);  // No: the answer is published
}

TEST(EchoBusy, AnUnloadInsideTheReadLoopDropsTheAnswer) {
  RouterRig rig;
  // Yes confirms the close; Cancel answers the beta-report question that a session-end close asks.
  rig.messageBox.answers = {zk::kAnswerYes, zk::kAnswerCancel};
  bool first = true;
  rig.eventPump.onDoEvents = [&] {
    if (std::exchange(first, false)) rig.window.RequestClose(zk::kUnloadSessionEnd);
  };
  rig.inet.Complete("203.0.113.5");
  // An unload inside the read loop drops the answer, with no upload and no status line.
  EXPECT_TRUE(rig.window.unloaded);
  EXPECT_TRUE(rig.ftp.calls.empty());
  EXPECT_TRUE(rig.statusBar.history.empty());
}

TEST(EchoWait, LetsEventsThroughAtLeastOnceAndUntilTheControlIsIdle) {
  struct Case {
    bool executing;
    bool cancelStops;
    int idleAfterEvents;  // the control becomes idle by itself after this many passes
    int expectedPasses;
  };
  // The wait always cancels once and runs at least one event pass. If the cancel stops the
  // control, one pass is enough; otherwise passes go on until the control goes idle by itself,
  // here after 3.
  const std::vector<Case> cases{
      {false, true, 0, 1},
      {true, true, 0, 1},
      {true, false, 3, 3},
  };
  for (const auto& c : cases) {
    MainRig rig;
    rig.inet.executing = c.executing;
    rig.inet.cancelStops = c.cancelStops;
    int passes = 0;
    rig.eventPump.onDoEvents = [&] {
      if (++passes == c.idleAfterEvents) rig.inet.executing = false;
    };
    rig.m().InetCtrlWaitForEndOfExecution();
    EXPECT_EQ(rig.inet.cancels, 1);
    EXPECT_EQ(rig.eventPump.calls, c.expectedPasses);
    // After the wait, the busy test reports idle in every case.
    EXPECT_FALSE(rig.m().InetCtrlBusy());
  }
}

TEST(EchoStateInfo, TextsByStateNumber) {
  // Numbers 0 to 12 have fixed texts. Any other value, including negatives and the int16 maximum
  // 32767, gives "Unbekannt: " followed by the number.
  const std::vector<std::pair<std::int16_t, std::string>> cases{
      {0, "Kein zu berichtender Status."},
      {1, "Das Tool sucht die IP-Adresse des angegebenen Host-Rechners."},
      {2, "Das Tool hat die IP-Adresse des angegebenen Host-Rechners gefunden."},
      {3, "Das Tool baut die Verbindung mit dem Host-Rechner auf."},
      {4, "Das Tool hat die Verbindung mit dem Host-Rechner aufgebaut."},
      {5, "Das Tool sendet eine Anforderung an den Host-Rechner."},
      {6, "Das Tool hat die Anforderung erfolgreich gesendet."},
      {7, "Das Tool ruft eine Antwort vom Host-Rechner ab."},
      {8, "Das Tool hat eine Antwort vom Host-Rechner erfolgreich abgerufen."},
      {9, "Das Tool versucht die Verbindung mit dem Host-Rechner zu beenden."},
      {10, "Das Tool hat die Verbindung mit dem Host-Rechner erfolgreich beendet."},
      {11, "Bei der Kommunikation mit dem Host-Rechner ist ein Fehler aufgetreten."},
      {12, "Die Anforderung wurde beendet, und alle Daten wurden empfangen."},
      {13, "Unbekannt: 13"},
      {-1, "Unbekannt: -1"},
      {32767, "Unbekannt: 32767"},
  };
  for (const auto& [state, text] : cases) EXPECT_EQ(Main::InetCtrlStateInfoStr(state), text);
}

}  // namespace
}  // namespace telvira::test
