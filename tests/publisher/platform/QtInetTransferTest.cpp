// The IP-echo transfer against a local HTTP server: the body handed out in chunks after state
// 12, and state 11 with what went wrong (and the failure line it makes) for every way the
// request can go wrong.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "InetFailure.h"
#include "QtInetTransfer.h"
#include "ServerProcess.h"

namespace telvira {
namespace {

using zk::fixtures::ReadFileBytes;
using zk::fixtures::ServerProcess;
using zk::fixtures::TempDir;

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
    bool busyDuringEvent = false;
    onState_ = [&](int state) {
      if (state != 12) return;
      busyDuringEvent = transfer_.StillExecuting();
      pieces = ReadChunks();
    };
    transfer_.Execute(EchoUrl(port));
    EXPECT_TRUE(transfer_.StillExecuting());
    EXPECT_TRUE(states_.empty()) << "Execute returns before anything is reported";
    WaitForState();
    EXPECT_EQ(states_, std::vector<int>{12});
    EXPECT_TRUE(busyDuringEvent) << "no second request may start while the body is read";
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string url = c.url;
    if (!c.serverArgs.empty()) url = EchoUrl(StartEcho(c.serverArgs));
    transfer_.SetTimeoutMs(c.timeoutMs);
    states_.clear();
    std::string bodyDuringEvent = "untouched";
    onState_ = [&](int) { bodyDuringEvent = transfer_.GetChunk(1024).data; };
    transfer_.Execute(url);
    EXPECT_TRUE(states_.empty());
    WaitForState();
    EXPECT_EQ(states_, std::vector<int>{11});
    EXPECT_EQ(transfer_.LastFailure().failure, c.failure);
    EXPECT_EQ(EchoFailureLine(transfer_.LastFailure()), c.line);
    EXPECT_EQ(bodyDuringEvent, "") << "a failed request has no body";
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

}  // namespace
}  // namespace telvira

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
