// The IP-echo request's transfer over WinINet against the echo test server in the test's
// private network: the outcome arrives through the user-interface thread's message loop,
// never inside Execute; failures come as their kinds; Cancel and the time-out end a request
// that the server never answers.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "NetTestSupport.h"
#include "WinInetTransfer.h"

namespace telvira {
namespace {

using namespace std::chrono_literals;
using nettest::EnvPort;
using nettest::PumpFor;
using nettest::PumpUntil;

std::string EchoUrl(int port, const std::string& host = "127.0.0.1") {
  return "http://" + host + ":" + std::to_string(port) + "/cgi-bin/tlv_tell_ip.pl?tlv2";
}

class WinInetTransferTest : public ::testing::Test {
 protected:
  WinInetTransferTest() {
    // Every reported state is appended to states_, so the tests see both the order and the count
    // of reports; connection_ is declared after transfer_ and is therefore destroyed before it.
    connection_ = transfer_.onStateChanged.Connect([this](int state) { states_.push_back(state); });
  }

  // Starts the request and lets the messages through until its final state.
  int Run(const std::string& url) {
    transfer_.Execute(url);
    // Checking right after Execute shows that the outcome is delivered later, through the message
    // loop, and not synchronously.
    EXPECT_TRUE(states_.empty()) << "no state is reported inside Execute";
    EXPECT_TRUE(transfer_.StillExecuting());
    // Messages are pumped for at most 20 s; if no state arrives by then, this expectation fails.
    EXPECT_TRUE(PumpUntil([&] { return !states_.empty(); }, 20s)) << url;
    EXPECT_EQ(states_.size(), 1u);
    EXPECT_FALSE(transfer_.StillExecuting());
    // Returns -1 when nothing arrived, so the caller's ASSERT_EQ against a real state fails
    // instead of reading back() of an empty vector.
    return states_.empty() ? -1 : states_.back();
  }

  // Reads the body in pieces of at most 1024 bytes and joins them; an empty chunk marks the end,
  // and no chunk may report a failure.
  std::string Body() {
    std::string body;
    for (;;) {
      const auto chunk = transfer_.GetChunk(1024);
      EXPECT_FALSE(chunk.failed);
      EXPECT_LE(chunk.data.size(), 1024u);
      if (chunk.data.empty()) return body;
      body += chunk.data;
    }
  }

  WinInetTransfer transfer_;
  std::vector<int> states_;
  zk::Connection connection_;
};

TEST_F(WinInetTransferTest, CompletesWithTheBodyOnTheMessageLoop) {
  ASSERT_EQ(Run(EchoUrl(EnvPort("ECHO_PORT"))), kInetStateResponseCompleted);
  EXPECT_EQ(Body(), "203.0.113.5");
  EXPECT_EQ(transfer_.GetChunk(1024).data, "") << "nothing is left";
}

TEST_F(WinInetTransferTest, AHostNameGoesToItsIpv4AddressWithTheNameInTheHostHeader) {
  const int port = EnvPort("ECHO_PORT");
  ASSERT_EQ(Run(EchoUrl(port, "localhost")), kInetStateResponseCompleted);
  EXPECT_EQ(Body(), "203.0.113.5");
  // The server's log is read after the request; the search expects the request line followed by a
  // Host header that keeps the name "localhost" and the port, each line ended by a newline.
  const std::string log = nettest::ReadFileBytes(nettest::WinePath(nettest::Env("ECHO_LOG")));
  EXPECT_NE(log.find("GET /cgi-bin/tlv_tell_ip.pl?tlv2 HTTP/1.1\nHost: localhost:" +
                     std::to_string(port) + "\n"),
            std::string::npos)
      << log;
}

TEST_F(WinInetTransferTest, ABodyOfThreeThousandCharactersIsReadInPieces) {
  ASSERT_EQ(Run(EchoUrl(EnvPort("ECHO_LONG_PORT"))), kInetStateResponseCompleted);
  std::vector<std::size_t> pieces;
  std::string body;
  for (auto chunk = transfer_.GetChunk(1024); !chunk.data.empty();
       chunk = transfer_.GetChunk(1024)) {
    pieces.push_back(chunk.data.size());
    body += chunk.data;
  }
  // A 3000-character body read in 1024-byte pieces splits as 1024 + 1024 + 952.
  EXPECT_EQ(pieces, (std::vector<std::size_t>{1024, 1024, 952}));
  EXPECT_EQ(body.substr(0, 12), "012345678901");
}

TEST_F(WinInetTransferTest, FollowsARedirectFromHttpToHttp) {
  ASSERT_EQ(Run(EchoUrl(EnvPort("ECHO_REDIRECT_PORT"))), kInetStateResponseCompleted);
  EXPECT_EQ(Body(), "203.0.113.5");
}

TEST_F(WinInetTransferTest, FailuresComeAsTheirKindsThroughTheMessageLoop) {
  struct Case {
    std::string url;
    std::string line;  // the echo request's failure line
  };
  const std::vector<Case> cases{
      // Nothing listens on port 1 in the test's network.
      {EchoUrl(1), "12029: Verbindung kann nicht hergestellt werden"},
      {EchoUrl(EnvPort("ECHO_404_PORT")), "404: Not Found"},
      {EchoUrl(80, "echo.invalid"), "12007: Name nicht aufgelöst"},
      {"ftp://127.0.0.1/cgi-bin/tlv_tell_ip.pl?tlv2", "12006: Unbekanntes Protokoll"},
      {"kein Link", "12005: Ungültige URL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // The same transfer object serves every case, and Run expects exactly one state, so the
    // previous case's report has to be cleared.
    states_.clear();
    ASSERT_EQ(Run(c.url), kInetStateError);
    EXPECT_EQ(EchoFailureLine(transfer_.LastFailure()), c.line);
    // After an error, GetChunk yields no data at all.
    EXPECT_EQ(transfer_.GetChunk(1024).data, "") << "a failed request has no body";
  }
}

TEST_F(WinInetTransferTest, HttpsChecksTheCertificateAgainstTheSystemsStoreBeforeSending) {
  const auto https = [](const char* variable, const std::string& host) {
    return "https://" + host + ":" + std::to_string(EnvPort(variable)) +
           "/cgi-bin/tlv_tell_ip.pl?tlv2";
  };
  // The failure line is printed only when this assertion fails, which shows why the successful
  // handshake did not happen.
  ASSERT_EQ(Run(https("ECHO_TLS_PORT", "localhost")), kInetStateResponseCompleted)
      << EchoFailureLine(transfer_.LastFailure());
  EXPECT_EQ(Body(), "203.0.113.5");

  struct Case {
    std::string url;
    std::string line;
    const char* log;  // the server's request log, which stays empty
  };
  const std::vector<Case> cases{
      // The certificate holds the name localhost only.
      {https("ECHO_TLS_PORT", "127.0.0.1"),
       "12038: Zertifikat gilt nicht für diesen Namen (den Namen aus dem Zertifikat verwenden)",
       nullptr},
      {https("ECHO_TLS_SELF_PORT", "localhost"),
       "12045: Zertifikat nicht vertrauenswürdig (in den Windows-Zertifikatspeicher importieren)",
       "ECHO_TLS_SELF_LOG"},
      // From https never back to plain http.
      {https("ECHO_TLS_DOWNGRADE_PORT", "localhost"), "12156: Umleitung fehlgeschlagen", nullptr},
  };
  const std::string plainLog = nettest::WinePath(nettest::Env("ECHO_LOG"));
  const std::string tlsLog = nettest::WinePath(nettest::Env("ECHO_TLS_LOG"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // Both logs are captured before each case; if they are unchanged afterwards, no request
    // reached either server.
    const std::string plainBefore = nettest::ReadFileBytes(plainLog);
    const std::string tlsBefore = nettest::ReadFileBytes(tlsLog);
    states_.clear();
    ASSERT_EQ(Run(c.url), kInetStateError);
    EXPECT_EQ(EchoFailureLine(transfer_.LastFailure()), c.line);
    EXPECT_EQ(nettest::ReadFileBytes(plainLog), plainBefore) << "nothing went over http";
    EXPECT_EQ(nettest::ReadFileBytes(tlsLog), tlsBefore) << "no request after a failed check";
    // A null log name means that case checks no third log.
    if (c.log != nullptr) {
      EXPECT_EQ(nettest::ReadFileBytes(nettest::WinePath(nettest::Env(c.log))), "");
    }
  }
}

TEST_F(WinInetTransferTest, CancelEndsARequestThatIsNeverAnsweredAndNoEventFollows) {
  transfer_.Execute(EchoUrl(EnvPort("ECHO_STALL_PORT")));
  // After 300 ms of pumping, the request has been sent and is waiting on a server that never
  // answers.
  PumpFor(300ms);  // the request is sent and waits for the answer
  ASSERT_TRUE(transfer_.StillExecuting());
  transfer_.Cancel();
  EXPECT_FALSE(transfer_.StillExecuting());
  // A full second of pumping gives any late report the chance to show up; none may arrive after
  // Cancel.
  PumpFor(1000ms);
  EXPECT_TRUE(states_.empty());
  // The transfer takes the next request.
  ASSERT_EQ(Run(EchoUrl(EnvPort("ECHO_PORT"))), kInetStateResponseCompleted);
  EXPECT_EQ(Body(), "203.0.113.5");
}

TEST_F(WinInetTransferTest, ARequestThatIsNeverAnsweredTimesOut) {
  // With a 500 ms time-out, the error arrives well within Run's 20 s bound.
  transfer_.SetTimeoutMs(500);
  ASSERT_EQ(Run(EchoUrl(EnvPort("ECHO_STALL_PORT"))), kInetStateError);
  EXPECT_EQ(EchoFailureLine(transfer_.LastFailure()), "12002: Zeitlimit überschritten");
}

TEST_F(WinInetTransferTest, ASecondExecuteWhileOneRunsSendsNothing) {
  const std::string logFile = nettest::WinePath(nettest::Env("ECHO_LOG"));
  const std::string before = nettest::ReadFileBytes(logFile);
  transfer_.Execute(EchoUrl(EnvPort("ECHO_STALL_PORT")));
  // This second call comes while the stalled request is still running.
  transfer_.Execute(EchoUrl(EnvPort("ECHO_PORT")));
  PumpFor(500ms);
  EXPECT_TRUE(states_.empty()) << "the first request still runs";
  // The log of the answering server is unchanged, so the second URL was never requested.
  EXPECT_EQ(nettest::ReadFileBytes(logFile), before) << "the second request was not sent";
  // Cancel ends the stalled request before the fixture is destroyed.
  transfer_.Cancel();
}

}  // namespace
}  // namespace telvira
