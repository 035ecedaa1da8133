// The IP-echo transfer against a local HTTP server: the body handed out in chunks after state
// 12, the request over as soon as its final state is reported, state 11 with what went wrong
// (and the failure line it makes) for every way the request can go wrong, redirects, and the
// request going over IPv4 only (in a private network where names have both kinds of address).
// HTTPS against the same server with the test's own certificate authority: the request with the
// CaFile, by name and by address, the name sent in the handshake; every certificate or CaFile
// that must fail before anything of the request is sent, shown by the server's request log;
// redirects between http and https; and the system's trusted certificates (in a private mount
// namespace where the test's authority is the system's) still trusted beside a CaFile.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "CurlFtpClient.h"
#include "InetFailure.h"
#include "PrivateNetwork.h"
#include "QtInetTransfer.h"
#include "ServerProcess.h"
#include "SimpleFtpMod.h"
#include "TestCertificates.h"

namespace telvira {
namespace {

namespace fs = std::filesystem;
using zk::fixtures::MakeTestCertificates;
using zk::fixtures::ReadFileBytes;
using zk::fixtures::ServerProcess;
using zk::fixtures::TempDir;
using zk::fixtures::TestCertificates;
using zk::fixtures::WriteFileBytes;

constexpr const char* kEchoPath = "/cgi-bin/tlv_tell_ip.pl?tlv2";

// Lets Qt's events run until the condition holds or the guard runs out (the guard only keeps a
// broken build from hanging; no test asserts on it being reached or not).
void RunUntil(const std::function<bool()>& done, int guardMs = 20000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < guardMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
  }
}

// Runs Qt's events for a while, for tests that show that nothing happens.
void RunFor(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

std::string EchoUrl(int port) { return "http://127.0.0.1:" + std::to_string(port) + kEchoPath; }

class ClosedPort {
 public:
  ClosedPort() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~ClosedPort() { close(fd_); }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

class InetTransferTest : public ::testing::Test {
 protected:
  InetTransferTest() {
    stateListener_ = transfer_.onStateChanged.Connect([this](int state) {
      states_.push_back(state);
      if (onState_) onState_(state);
    });
  }
  int StartEcho(std::vector<std::string> args) {
    args.push_back("--request-log");
    args.push_back(tmp_ / "requests.log");
    echo_.emplace("echo_server.py", args);
    return echo_->port();
  }
  std::string RequestLog() const { return ReadFileBytes(tmp_ / "requests.log"); }
  void WaitForState() {
    RunUntil([this] { return !states_.empty(); });
  }
  // Reads the body the way the state-12 handling does: pieces of 1024 until one adds nothing.
  std::vector<std::string> ReadChunks(int size = 1024) {
    std::vector<std::string> pieces;
    while (true) {
      const auto chunk = transfer_.GetChunk(size);
      EXPECT_FALSE(chunk.failed);
      pieces.push_back(chunk.data);
      if (chunk.data.empty()) return pieces;
    }
  }

  TempDir tmp_;
  std::optional<ServerProcess> echo_;
  QtInetTransfer transfer_;
  zk::Connection stateListener_;
  std::vector<int> states_;
  std::function<void(int)> onState_;
};

TEST_F(InetTransferTest, CompletedResponseIsHandedOutInChunksDuringTheEvent) {
  struct Case {
    const char* name;
    std::vector<std::string> serverArgs;
    std::vector<std::size_t> pieceSizes;  // the last one, 0, marks the end
    std::string body;                     // as the chunks give it back
  };
  const std::string digits3000 = [] {
    std::string s;
    while (s.size() < 3000) s += "0123456789";
    return s.substr(0, 3000);
  }();
  const Case cases[] = {
      {"an address", {"--body", "203.0.113.5"}, {11, 0}, "203.0.113.5"},
      {"an address with a line end", {"--body", "203.0.113.5\r\n"}, {13, 0}, "203.0.113.5\r\n"},
      {"3000 characters", {"--body-length", "3000"}, {1024, 1024, 952, 0}, digits3000},
      {"an empty body", {"--body", ""}, {0}, ""},
      // The bytes are read as Windows-1252, one character each: UTF-8 "ä" is two characters.
      {"bytes above 127", {"--body", "ä"}, {4, 0}, "Ã¤"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int port = StartEcho(c.serverArgs);
    states_.clear();
    std::vector<std::string> pieces;
    bool stillExecutingDuringEvent = true;
    onState_ = [&](int state) {
      if (state != 12) return;
      stillExecutingDuringEvent = transfer_.StillExecuting();
      pieces = ReadChunks();
    };
    transfer_.Execute(EchoUrl(port));
    EXPECT_TRUE(transfer_.StillExecuting());
    EXPECT_TRUE(states_.empty()) << "Execute returns before anything is reported";
    WaitForState();
    EXPECT_EQ(states_, std::vector<int>{12});
    EXPECT_FALSE(stillExecutingDuringEvent) << "the request is over once its end is reported";
    EXPECT_FALSE(transfer_.StillExecuting());
    std::vector<std::size_t> sizes;
    std::string joined;
    for (const auto& p : pieces) {
      sizes.push_back(p.size());
      joined += p;
    }
    EXPECT_EQ(sizes, c.pieceSizes);
    EXPECT_EQ(joined, c.body);
    EXPECT_EQ(transfer_.GetChunk(1024).data, "") << "nothing left after the end";
    EXPECT_EQ(RequestLog(), std::string("GET ") + kEchoPath + " HTTP/1.1\n");
    echo_.reset();
    std::filesystem::remove(tmp_ / "requests.log");
  }
}

TEST_F(InetTransferTest, FailuresReportState11WithWhatWentWrong) {
  ClosedPort closed;
  struct Case {
    const char* name;
    std::vector<std::string> serverArgs;  // empty: no server
    std::string url;                      // empty: the echo server's address
    int timeoutMs;
    InetFailure failure;
    std::string line;  // the failure line: number + ": " + text
  };
  const Case cases[] = {
      {"unknown host",
       {},
       std::string("http://nohost.invalid") + kEchoPath,
       30000,
       InetFailure::kNameNotResolved,
       "12007: Name nicht aufgelöst"},
      {"refused port",
       {},
       EchoUrl(closed.port()),
       30000,
       InetFailure::kCannotConnect,
       "12029: Verbindung kann nicht hergestellt werden"},
      {"service that never answers",
       {"--mode", "stall"},
       "",
       300,
       InetFailure::kTimeout,
       "12002: Zeitlimit überschritten"},
      {"service that floods",
       {"--mode", "flood"},
       "",
       30000,
       InetFailure::kResponseTooLong,
       "12152: Ungültige Serverantwort (länger als 65536 Bytes)"},
      {"body just over the limit",
       {"--body-length", "65537"},
       "",
       30000,
       InetFailure::kResponseTooLong,
       "12152: Ungültige Serverantwort (länger als 65536 Bytes)"},
      {"not found",
       {"--status", "404", "--body", "<html>404</html>"},
       "",
       30000,
       InetFailure::kHttpStatus,
       "404: Not Found"},
      {"server error",
       {"--status", "500", "--body", "203.0.113.5"},
       "",
       30000,
       InetFailure::kHttpStatus,
       "500: Internal Server Error"},
      {"not an address", {}, "kein Ziel", 30000, InetFailure::kInvalidUrl, "12005: Ungültige URL"},
      {"not HTTP",
       {},
       "ftp://127.0.0.1/x",
       30000,
       InetFailure::kUnknownScheme,
       "12006: Unbekanntes Protokoll"},
      {"secure HTTP to a refused port",
       {},
       "https://127.0.0.1:" + std::to_string(closed.port()) + kEchoPath,
       30000,
       InetFailure::kCannotConnect,
       "12029: Verbindung kann nicht hergestellt werden"},
      {"redirect to neither HTTP nor HTTPS",
       {"--redirect-to", "ftp://127.0.0.1/x"},
       "",
       30000,
       InetFailure::kRedirectFailed,
       "12156: Umleitung fehlgeschlagen"},
      {"redirect to no address",
       {"--redirect-to", "http:///x"},
       "",
       30000,
       InetFailure::kRedirectFailed,
       "12156: Umleitung fehlgeschlagen"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string url = c.url;
    if (!c.serverArgs.empty()) url = EchoUrl(StartEcho(c.serverArgs));
    transfer_.SetTimeoutMs(c.timeoutMs);
    states_.clear();
    std::string bodyDuringEvent = "untouched";
    bool stillExecutingDuringEvent = true;
    onState_ = [&](int) {
      stillExecutingDuringEvent = transfer_.StillExecuting();
      bodyDuringEvent = transfer_.GetChunk(1024).data;
    };
    transfer_.Execute(url);
    EXPECT_TRUE(states_.empty());
    WaitForState();
    EXPECT_EQ(states_, std::vector<int>{11});
    EXPECT_EQ(transfer_.LastFailure().failure, c.failure);
    EXPECT_EQ(EchoFailureLine(transfer_.LastFailure()), c.line);
    EXPECT_EQ(bodyDuringEvent, "") << "a failed request has no body";
    EXPECT_FALSE(stillExecutingDuringEvent);
    EXPECT_FALSE(transfer_.StillExecuting());
    echo_.reset();
  }
}

TEST_F(InetTransferTest, AfterCancelNoStateIsReportedAndTheNextRequestWorks) {
  const int stalling = StartEcho({"--mode", "stall"});
  ServerProcess answering("echo_server.py", {"--body", "198.51.100.7"});
  transfer_.SetTimeoutMs(300);
  struct Case {
    const char* name;
    std::string url;
  };
  const Case cases[] = {
      {"cancel while the service is silent", EchoUrl(stalling)},
      {"cancel before a quick answer arrives", EchoUrl(answering.port())},
      {"cancel before an error is reported", "kein Ziel"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    states_.clear();
    transfer_.Execute(c.url);
    transfer_.Cancel();
    EXPECT_FALSE(transfer_.StillExecuting());
    RunFor(1000);  // more than the time-out: a request still alive would have reported by now
    EXPECT_TRUE(states_.empty());
  }
  transfer_.Execute(EchoUrl(answering.port()));
  WaitForState();
  EXPECT_EQ(states_, std::vector<int>{12});
  EXPECT_EQ(transfer_.GetChunk(1024).data, "198.51.100.7");
}

TEST_F(InetTransferTest, ASecondExecuteWhileOneRunsSendsNothing) {
  const int stalling = StartEcho({"--mode", "stall"});
  TempDir otherLog;
  ServerProcess answering("echo_server.py", {"--request-log", otherLog / "requests.log"});
  transfer_.SetTimeoutMs(300);
  transfer_.Execute(EchoUrl(stalling));
  transfer_.Execute(EchoUrl(answering.port()));
  WaitForState();
  EXPECT_EQ(states_, std::vector<int>{11});
  EXPECT_EQ(transfer_.LastFailure().failure, InetFailure::kTimeout);
  EXPECT_EQ(ReadFileBytes(otherLog / "requests.log"), "");
}

TEST_F(InetTransferTest, CancelInsideTheErrorEventEndsTheRequest) {
  // The error handling cancels and then waits until the control is idle.
  ClosedPort closed;
  bool idleAfterCancel = false;
  onState_ = [&](int state) {
    if (state != 11) return;
    transfer_.Cancel();
    idleAfterCancel = !transfer_.StillExecuting();
  };
  transfer_.Execute(EchoUrl(closed.port()));
  WaitForState();
  RunFor(200);
  EXPECT_EQ(states_, std::vector<int>{11});
  EXPECT_TRUE(idleAfterCancel);
}

// The logic reads the body inside its handler and may then show a message for minutes, during
// which the next update starts a request. The body stays readable until that next Execute.
TEST_F(InetTransferTest, TheNextRequestMayStartInsideTheHandlerOfTheFinalState) {
  StartEcho({"--body", "203.0.113.5"});
  ServerProcess second("echo_server.py", {"--body", "198.51.100.7"});
  std::string firstPiece;
  std::string secondBody;
  bool executingInFirstEvent = true;
  bool executingAfterNextExecute = false;
  onState_ = [&](int state) {
    if (state != 12) return;
    if (states_.size() == 1) {
      executingInFirstEvent = transfer_.StillExecuting();
      firstPiece = transfer_.GetChunk(4).data;
      // A message box: events go on, and an update starts the next request.
      transfer_.Execute(EchoUrl(second.port()));
      executingAfterNextExecute = transfer_.StillExecuting();
      EXPECT_EQ(transfer_.GetChunk(1024).data, "") << "the next request has no body yet";
      RunUntil([this] { return states_.size() == 2; });
    } else {
      secondBody = ReadChunks()[0];
    }
  };
  transfer_.Execute(EchoUrl(echo_->port()));
  RunUntil([this] { return states_.size() == 2; });
  EXPECT_EQ(states_, (std::vector<int>{12, 12}));
  EXPECT_FALSE(executingInFirstEvent);
  EXPECT_EQ(firstPiece, "203.");
  EXPECT_TRUE(executingAfterNextExecute);
  EXPECT_EQ(secondBody, "198.51.100.7");
  EXPECT_FALSE(transfer_.StillExecuting());
}

TEST_F(InetTransferTest, TheBodyStaysReadableAfterTheEventUntilTheNextExecute) {
  StartEcho({"--body", "203.0.113.5"});
  std::string inEvent;
  onState_ = [&](int) { inEvent = transfer_.GetChunk(4).data; };
  transfer_.Execute(EchoUrl(echo_->port()));
  WaitForState();
  EXPECT_EQ(states_, std::vector<int>{12});
  EXPECT_EQ(inEvent, "203.");
  transfer_.Cancel();  // the waiting loop's cancel: nothing runs, the body stays
  EXPECT_EQ(transfer_.GetChunk(1024).data, "0.113.5");
  states_.clear();
  transfer_.Execute(EchoUrl(echo_->port()));
  EXPECT_EQ(transfer_.GetChunk(1024).data, "") << "a new request starts without a body";
  WaitForState();
  EXPECT_EQ(states_, std::vector<int>{12});
}

TEST_F(InetTransferTest, RedirectsAreFollowedAtMostFiveTimes) {
  struct Case {
    const char* name;
    bool toSecondServer;  // else to the server itself, without end
    std::vector<int> states;
    std::string body;
    int requestsToFirst;
    InetFailure failure;
  };
  const Case cases[] = {
      {"to another server", true, {12}, "198.51.100.7", 1, InetFailure::kNone},
      // The first request and five redirects reach the server.
      {"without end", false, {11}, "", 6, InetFailure::kRedirectFailed},
  };
  TempDir otherLog;
  ServerProcess second("echo_server.py",
                       {"--body", "198.51.100.7", "--request-log", otherLog / "requests.log"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = c.toSecondServer ? EchoUrl(second.port()) : kEchoPath;
    StartEcho({"--redirect-to", target});
    states_.clear();
    std::string body;
    onState_ = [&](int state) {
      if (state == 12) body = ReadChunks()[0];
    };
    transfer_.Execute(EchoUrl(echo_->port()));
    WaitForState();
    EXPECT_EQ(states_, c.states);
    EXPECT_EQ(body, c.body);
    EXPECT_EQ(transfer_.LastFailure().failure, c.failure);
    std::string expectedLog;
    for (int i = 0; i < c.requestsToFirst; ++i) {
      expectedLog += std::string("GET ") + kEchoPath + " HTTP/1.1\n";
    }
    EXPECT_EQ(RequestLog(), expectedLog);
    echo_.reset();
    std::filesystem::remove(tmp_ / "requests.log");
  }
  EXPECT_EQ(ReadFileBytes(otherLog / "requests.log"),
            std::string("GET ") + kEchoPath + " HTTP/1.1\n");
}

// In a private network whose hosts file gives "echo.test" both loopback addresses (IPv6 first,
// as a dual-stack line's name service does) and "v6only.test" only ::1, and whose name server
// (this test's) takes questions and answers none. The echo service answers with the address the
// request came from.
TEST_F(InetTransferTest, TheRequestGoesOverIPv4Only) {
  if (!zk::fixtures::InPrivateNetwork()) {
    const std::string refusal = zk::fixtures::PrivateNetworkRefusal();
    if (!refusal.empty()) GTEST_SKIP() << refusal;
    zk::fixtures::WriteFileBytes(tmp_ / "hosts",
                                 "127.0.0.1 localhost\n::1 echo.test\n127.0.0.1 echo.test\n"
                                 "::1 v6only.test\n");
    zk::fixtures::WriteFileBytes(tmp_ / "resolv.conf",
                                 "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n");
    const auto run = zk::fixtures::RunTestInPrivateNetwork(
        ZK_CURRENT_TEST_NAME(),
        {{tmp_ / "hosts", "/etc/hosts"}, {tmp_ / "resolv.conf", "/etc/resolv.conf"}});
    EXPECT_TRUE(zk::fixtures::PassedOneTest(run)) << run.out;
    return;
  }
  const int dns = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(53);
  ASSERT_EQ(bind(dns, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);

  TempDir otherLog;
  ServerProcess second("echo_server.py", {"--answer-peer", "--listen-ipv6", "--request-log",
                                          otherLog / "requests.log", "--log-host"});
  const std::string secondPort = std::to_string(second.port());
  struct Case {
    const char* name;
    std::string redirectTo;  // the first server's redirect, with PORT for the second's port
    std::string host;        // the host of the request, with PORT for the first's port
    std::vector<int> states;
    InetFailure failure;
    std::string body;
    std::string firstLog;   // what the first server saw, with PORT for its port
    std::string secondLog;  // what the second server saw
  };
  const std::string get = std::string("GET ") + kEchoPath + " HTTP/1.1\n";
  const Case cases[] = {
      {"a name with both addresses",
       "",
       "echo.test:PORT",
       {12},
       InetFailure::kNone,
       "127.0.0.1",
       get + "Host: echo.test:PORT\n",
       ""},
      {"a name with only an IPv6 address",
       "",
       "v6only.test:PORT",
       {11},
       InetFailure::kNameNotResolved,
       "",
       "",
       ""},
      {"an IPv6 address", "", "[::1]:PORT", {11}, InetFailure::kNameNotResolved, "", "", ""},
      {"a redirect to a name with both addresses",
       "http://echo.test:PORT" + std::string(kEchoPath),
       "echo.test:PORT",
       {12},
       InetFailure::kNone,
       "127.0.0.1",
       get + "Host: echo.test:PORT\n",
       get + "Host: echo.test:" + secondPort + "\n"},
      {"a redirect to a name with only an IPv6 address",
       "http://v6only.test:PORT" + std::string(kEchoPath),
       "echo.test:PORT",
       {11},
       InetFailure::kRedirectFailed,
       "",
       get + "Host: echo.test:PORT\n",
       ""},
      {"a redirect to an IPv6 address",
       "http://[::1]:PORT" + std::string(kEchoPath),
       "echo.test:PORT",
       {11},
       InetFailure::kRedirectFailed,
       "",
       get + "Host: echo.test:PORT\n",
       ""},
  };
  const auto withPort = [](std::string text, const std::string& port) {
    for (auto at = text.find("PORT"); at != std::string::npos; at = text.find("PORT")) {
      text.replace(at, 4, port);
    }
    return text;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args{"--answer-peer", "--listen-ipv6", "--log-host"};
    if (!c.redirectTo.empty()) {
      args.push_back("--redirect-to");
      args.push_back(withPort(c.redirectTo, secondPort));
    }
    const std::string port = std::to_string(StartEcho(args));
    states_.clear();
    std::string body;
    onState_ = [&](int state) {
      if (state == 12) body = ReadChunks()[0];
    };
    transfer_.Execute("http://" + withPort(c.host, port) + kEchoPath);
    WaitForState();
    EXPECT_EQ(states_, c.states);
    EXPECT_EQ(transfer_.LastFailure().failure, c.failure);
    EXPECT_EQ(body, c.body) << "the echo service saw the request come from this address";
    EXPECT_EQ(RequestLog(), withPort(c.firstLog, port));
    EXPECT_EQ(ReadFileBytes(otherLog / "requests.log"), c.secondLog);
    echo_.reset();
    std::filesystem::remove(tmp_ / "requests.log");
    std::filesystem::remove(otherLog / "requests.log");
  }

  // A name lookup that gets no answer counts toward the request's time-out; a cancelled one
  // reports nothing.
  transfer_.SetTimeoutMs(300);
  states_.clear();
  transfer_.Execute(std::string("http://echo.never-answers.example") + kEchoPath);
  WaitForState();
  EXPECT_EQ(states_, std::vector<int>{11});
  EXPECT_EQ(transfer_.LastFailure().failure, InetFailure::kTimeout);
  states_.clear();
  transfer_.Execute(std::string("http://other.never-answers.example") + kEchoPath);
  transfer_.Cancel();
  EXPECT_FALSE(transfer_.StillExecuting());
  RunFor(600);  // longer than the time-out: a request still alive would report
  EXPECT_TRUE(states_.empty());
  // The name server goes away: the abandoned lookups end (the resolver gives up within its one
  // second) before this program does, and nothing reaches the transfer from them.
  close(dns);
  RunFor(2500);
  EXPECT_TRUE(states_.empty());
}

// ---- HTTPS ------------------------------------------------------------------------------------

// The test's certificates (tests/fixtures/TestCertificates.h), made once for every HTTPS test.
const TestCertificates& Certificates() {
  static TempDir folder;
  static const TestCertificates made = MakeTestCertificates(folder.path().string());
  return made;
}

std::string HttpsUrl(const std::string& host, int port) {
  return "https://" + host + ":" + std::to_string(port) + kEchoPath;
}

// An echo service over HTTPS with the certificate, recording each request with its Host header
// and the name the client sent in the handshake into a log of its own.
struct HttpsEcho {
  HttpsEcho(const TestCertificates::Pair& certificate, std::vector<std::string> extra = {})
      : log(dir / "requests.log") {
    extra.insert(extra.end(), {"--tls-cert", certificate.cert, "--tls-key", certificate.key,
                               "--request-log", log, "--log-host", "--log-tls-name"});
    server.emplace("echo_server.py", extra);
  }
  int port() const { return server->port(); }
  std::string Log() const { return ReadFileBytes(log); }

  TempDir dir;
  std::string log;
  std::optional<ServerProcess> server;
};

// What the service logs for one request.
std::string LoggedRequest(const std::string& host, int port, const std::string& tlsName) {
  return std::string("GET ") + kEchoPath + " HTTP/1.1\nHost: " + host + ":" + std::to_string(port) +
         "\nTLS name: " + tlsName + "\n";
}

// A loopback port that listens and never accepts: a connection to it waits in its queue.
class ListeningPort {
 public:
  ListeningPort() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd_, 8);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~ListeningPort() { close(fd_); }
  int port() const { return port_; }
  bool SomeoneConnected() const {
    pollfd p{fd_, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST_F(InetTransferTest, HttpsWorksWithTheCaFileByNameAndByAddress) {
  const TestCertificates& t = Certificates();
  // A CaFile with more than one authority: each of them counts.
  const std::string both = tmp_ / "both.pem";
  WriteFileBytes(both, ReadFileBytes(t.otherCaFile) + ReadFileBytes(t.caFile));
  HttpsEcho echo(t.localhost, {"--body", "80.1.2.3"});
  struct Case {
    const char* name;
    std::string host;
    std::string caFile;
    std::string tlsName;  // the name the server got in the handshake
  };
  const Case cases[] = {
      {"by name", "localhost", t.caFile, "localhost"},
      // No name in the handshake; the certificate holds the address.
      {"by address", "127.0.0.1", t.caFile, ""},
      {"the authority after an unrelated one in the CaFile", "localhost", both, "localhost"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(echo.log);
    states_.clear();
    std::string body;
    onState_ = [&](int state) {
      if (state == 12) body = ReadChunks()[0];
    };
    transfer_.SetCaFile(c.caFile);
    transfer_.Execute(HttpsUrl(c.host, echo.port()));
    WaitForState();
    EXPECT_EQ(states_, std::vector<int>{12}) << EchoFailureLine(transfer_.LastFailure());
    EXPECT_EQ(body, "80.1.2.3");
    EXPECT_EQ(echo.Log(), LoggedRequest(c.host, echo.port(), c.tlsName));
  }
}

// A certificate that is not to be trusted ends the request in the handshake: the service never
// gets the request.
TEST_F(InetTransferTest, ACertificateNotToTrustFailsBeforeTheRequestIsSent) {
  const TestCertificates& t = Certificates();
  HttpsEcho good(t.localhost);
  HttpsEcho otherName(t.otherName);
  HttpsEcho expired(t.expired);
  TempDir plainLog;
  ServerProcess plain("echo_server.py", {"--request-log", plainLog / "requests.log"});
  struct Case {
    const char* name;
    const HttpsEcho* server;  // nullptr: the plain HTTP service
    std::string host;
    std::string caFile;
    InetFailure failure;
    std::string line;
  };
  const std::string untrusted =
      "12045: Zertifikat nicht vertrauenswürdig (PEM-Datei unter \"CaFile\" bzw. --ca-file "
      "eintragen)";
  const std::string wrongName =
      "12038: Zertifikat gilt nicht für diesen Namen (den Namen aus dem Zertifikat verwenden)";
  const Case cases[] = {
      {"no CaFile: only the system's authorities", &good, "localhost", "",
       InetFailure::kCertificateUntrusted, untrusted},
      {"an unrelated authority in the CaFile", &good, "127.0.0.1", t.otherCaFile,
       InetFailure::kCertificateUntrusted, untrusted},
      {"a certificate for another name, by name", &otherName, "localhost", t.caFile,
       InetFailure::kCertificateNameMismatch, wrongName},
      {"a certificate for another name, by address", &otherName, "127.0.0.1", t.caFile,
       InetFailure::kCertificateNameMismatch, wrongName},
      {"an expired certificate", &expired, "localhost", t.caFile, InetFailure::kCertificateDate,
       "12037: Zertifikat abgelaufen oder noch nicht gültig (Uhrzeit prüfen)"},
      {"a service without TLS", nullptr, "localhost", t.caFile, InetFailure::kSecureChannel,
       "12157: Fehler im sicheren Kanal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    states_.clear();
    transfer_.SetCaFile(c.caFile);
    transfer_.Execute(HttpsUrl(c.host, c.server ? c.server->port() : plain.port()));
    WaitForState();
    EXPECT_EQ(states_, std::vector<int>{11});
    EXPECT_EQ(transfer_.LastFailure().failure, c.failure);
    EXPECT_EQ(EchoFailureLine(transfer_.LastFailure()), c.line);
    EXPECT_EQ(transfer_.GetChunk(1024).data, "");
  }
  EXPECT_EQ(good.Log(), "") << "no request arrived";
  EXPECT_EQ(otherName.Log(), "");
  EXPECT_EQ(expired.Log(), "");
  EXPECT_EQ(ReadFileBytes(plainLog / "requests.log"), "");
}

// A CaFile that cannot be used fails an https request before anything is connected; a plain
// HTTP request does not need it.
TEST_F(InetTransferTest, AnUnusableCaFileFailsAnHttpsRequestWithoutConnecting) {
  const TestCertificates& t = Certificates();
  fs::create_directories(tmp_ / "a-folder");
  WriteFileBytes(tmp_ / "garbage.pem", "kein Zertifikat\n");
  WriteFileBytes(tmp_ / "empty.pem", "");
  WriteFileBytes(tmp_ / "key-only.pem", ReadFileBytes(t.localhost.key));
  const std::string der = tmp_ / "ca.der";
  ASSERT_EQ(std::system(
                ("openssl x509 -in " + t.caFile + " -outform DER -out " + der + " >/dev/null 2>&1")
                    .c_str()),
            0);
  ListeningPort listening;
  // A plain service that sends the request on to https.
  StartEcho({"--body", "80.1.2.3", "--redirect-to", HttpsUrl("localhost", listening.port())});
  const std::string files[] = {tmp_ / "missing.pem", tmp_ / "a-folder",     tmp_ / "garbage.pem",
                               tmp_ / "empty.pem",   tmp_ / "key-only.pem", der};
  for (const auto& file : files) {
    SCOPED_TRACE(file);
    transfer_.SetCaFile(file);
    for (const std::string& url :
         {HttpsUrl("localhost", listening.port()), EchoUrl(echo_->port())}) {
      SCOPED_TRACE(url);
      states_.clear();
      transfer_.Execute(url);
      WaitForState();
      EXPECT_EQ(states_, std::vector<int>{11});
      EXPECT_EQ(transfer_.LastFailure().failure, InetFailure::kCaFileUnusable);
      EXPECT_EQ(EchoFailureLine(transfer_.LastFailure()),
                "12169: Zertifikatsdatei unter \"CaFile\" unlesbar oder ohne PEM-Zertifikat");
    }
  }
  EXPECT_FALSE(listening.SomeoneConnected());

  ServerProcess plain("echo_server.py", {"--body", "80.1.2.3"});
  states_.clear();
  transfer_.Execute(EchoUrl(plain.port()));
  WaitForState();
  EXPECT_EQ(states_, std::vector<int>{12}) << EchoFailureLine(transfer_.LastFailure());
  EXPECT_EQ(transfer_.GetChunk(1024).data, "80.1.2.3");
}

// Redirects may go from http to https and on between https addresses, never from https back to
// plain HTTP.
TEST_F(InetTransferTest, RedirectsGoToHttpsButNeverBackToHttp) {
  const TestCertificates& t = Certificates();
  HttpsEcho target(t.localhost, {"--body", "80.1.2.3"});
  TempDir plainLog;
  ServerProcess plainTarget("echo_server.py",
                            {"--body", "80.9.9.9", "--request-log", plainLog / "requests.log"});
  struct Case {
    const char* name;
    bool fromHttps;
    std::string to;
    std::vector<int> states;
    InetFailure failure;
    std::string body;
    std::string targetLog;
  };
  const Case cases[] = {
      {"http to https",
       false,
       HttpsUrl("localhost", target.port()),
       {12},
       InetFailure::kNone,
       "80.1.2.3",
       LoggedRequest("localhost", target.port(), "localhost")},
      {"https to https",
       true,
       HttpsUrl("127.0.0.1", target.port()),
       {12},
       InetFailure::kNone,
       "80.1.2.3",
       LoggedRequest("127.0.0.1", target.port(), "")},
      {"https to http",
       true,
       EchoUrl(plainTarget.port()),
       {11},
       InetFailure::kRedirectFailed,
       "",
       ""},
  };
  transfer_.SetCaFile(t.caFile);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(target.log);
    std::optional<HttpsEcho> httpsFirst;
    std::string url;
    if (c.fromHttps) {
      httpsFirst.emplace(t.localhost, std::vector<std::string>{"--redirect-to", c.to});
      url = HttpsUrl("localhost", httpsFirst->port());
    } else {
      url = EchoUrl(StartEcho({"--redirect-to", c.to}));
    }
    states_.clear();
    std::string body;
    onState_ = [&](int state) {
      if (state == 12) body = ReadChunks()[0];
    };
    transfer_.Execute(url);
    WaitForState();
    EXPECT_EQ(states_, c.states);
    EXPECT_EQ(transfer_.LastFailure().failure, c.failure);
    EXPECT_EQ(body, c.body);
    EXPECT_EQ(target.Log(), c.targetLog);
    if (httpsFirst) {
      EXPECT_EQ(httpsFirst->Log(), LoggedRequest("localhost", httpsFirst->port(), "localhost"));
    }
    echo_.reset();
  }
  EXPECT_EQ(ReadFileBytes(plainLog / "requests.log"), "") << "nothing went out in plain text";
}

// The service keeps the connection open between requests; a CaFile changed since must still
// decide the next request.
TEST_F(InetTransferTest, ACaFileChangedSinceTheLastRequestDecidesTheNext) {
  const TestCertificates& t = Certificates();
  HttpsEcho echo(t.localhost, {"--body", "80.1.2.3"});
  struct Step {
    std::string caFile;
    int state;
  };
  const Step steps[] = {{t.caFile, 12}, {"", 11}, {t.otherCaFile, 11}, {t.caFile, 12}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.caFile);
    states_.clear();
    transfer_.SetCaFile(s.caFile);
    transfer_.Execute(HttpsUrl("localhost", echo.port()));
    WaitForState();
    EXPECT_EQ(states_, std::vector<int>{s.state});
    if (s.state == 11) {
      EXPECT_EQ(transfer_.LastFailure().failure, InetFailure::kCertificateUntrusted);
    }
  }
  const std::string one = LoggedRequest("localhost", echo.port(), "localhost");
  EXPECT_EQ(echo.Log(), one + one);
}

// In a private mount namespace where the test's authority is the system's only trusted one
// (mounted over /etc/ssl/certs), the server is trusted without a CaFile, and still with a CaFile
// that holds another authority.
TEST_F(InetTransferTest, TheSystemsAuthoritiesStayTrustedBesideACaFile) {
  if (!zk::fixtures::InPrivateNetwork()) {
    const std::string refusal = zk::fixtures::PrivateNetworkRefusal();
    if (!refusal.empty()) GTEST_SKIP() << refusal;
    const auto run = zk::fixtures::RunTestInPrivateNetwork(ZK_CURRENT_TEST_NAME(), {});
    EXPECT_TRUE(zk::fixtures::PassedOneTest(run)) << run.out;
    return;
  }
  const TestCertificates& t = Certificates();
  zk::fixtures::MakeSystemTrustFolder(tmp_ / "system", t.caFile);
  const auto mounted =
      zk::fixtures::RunShell("mount --bind " + (tmp_ / "system") + " /etc/ssl/certs");
  ASSERT_EQ(mounted.status, 0) << mounted.out;
  HttpsEcho echo(t.localhost, {"--body", "80.1.2.3"});
  for (const std::string& caFile : {std::string(), t.otherCaFile}) {
    SCOPED_TRACE(caFile);
    states_.clear();
    transfer_.SetCaFile(caFile);
    transfer_.Execute(HttpsUrl("localhost", echo.port()));
    WaitForState();
    EXPECT_EQ(states_, std::vector<int>{12}) << EchoFailureLine(transfer_.LastFailure());
    EXPECT_EQ(transfer_.GetChunk(1024).data, "80.1.2.3");
  }
}

// The texts the user reads for a certificate or CaFile that failed name the certificate: the
// echo request's line and the upload's failure text.
TEST(CertificateFailureTexts, NameTheCertificate) {
  CurlFtpClient client;
  SimpleFtpMod ftp(client);
  for (const InetFailure failure :
       {InetFailure::kCertificateUntrusted, InetFailure::kCertificateNameMismatch,
        InetFailure::kCertificateDate, InetFailure::kCaFileUnusable}) {
    const int number = InetFailureNumber(failure);
    SCOPED_TRACE(number);
    EXPECT_NE(InetError::Of(failure).Text().find("Zertifikat"), std::string::npos);
    const std::string upload = ftp.FtpErrorText(number, "InternetConnect");
    EXPECT_EQ(
        upload.rfind("InternetConnect error code: " + std::to_string(number) + " Message: ", 0), 0u)
        << upload;
    EXPECT_NE(upload.find("Zertifikat"), std::string::npos) << upload;
  }
}

}  // namespace
}  // namespace telvira

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
