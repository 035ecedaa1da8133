// The probe socket against a real listener on loopback, a closed port and host names that
// cannot be used.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "QtProbeSocket.h"
#include "SocketTestSupport.h"

namespace hostorix::test {
namespace {

// Counts the connection events and notes whether one came inside Connect; closes the
// connection from the event, as the logic does.
struct Recorder {
  explicit Recorder(QtProbeSocket& s) : socket(s) {
    connection = socket.onConnect.Connect([this] {
      ++events;
      if (insideConnect) ++eventsInsideConnect;
      socket.Close();
    });
    QObject::connect(&socket, &QtProbeSocket::attemptFailed,
                     [this](const QString& why) { failures.push_back(why.toStdString()); });
  }
  void Connect(const std::string& host) {
    insideConnect = true;
    socket.Connect(host, 80);
    insideConnect = false;
  }
  QtProbeSocket& socket;
  zk::Connection connection;
  int events = 0;
  int eventsInsideConnect = 0;
  bool insideConnect = false;
  std::vector<std::string> failures;
};

TEST(QtProbeSocketTest, ConnectsToAListenerAndRaisesTheEventOnceAfterConnectReturned) {
  for (const char* host : {"127.0.0.1", "localhost"}) {
    SCOPED_TRACE(host);
    Listener listener;
    ASSERT_TRUE(listener.listening);
    QtProbeSocket socket(listener.port);
    Recorder rec(socket);

    rec.Connect(host);
    EXPECT_TRUE(socket.AttemptRunning());
    ASSERT_TRUE(RunUntil([&] { return rec.events > 0; })) << "no connection event";
    // The event closed the connection: the listener sees its peer go, and nothing follows.
    ASSERT_TRUE(RunUntil([&] { return listener.gone == 1; }));
    DrainEvents();
    EXPECT_EQ(rec.events, 1);
    EXPECT_EQ(rec.eventsInsideConnect, 0);
    EXPECT_EQ(listener.accepted, 1);
    EXPECT_FALSE(socket.AttemptRunning());
    EXPECT_TRUE(rec.failures.empty());
  }
}

// Without the test hook the attempt goes to the port it is given, over IPv4 and IPv6; the
// set-up time is there from the connection event on and is no longer than the test saw pass.
TEST(QtProbeSocketTest, ConnectsToTheGivenPortAndMeasuresTheSetUpTime) {
  for (const char* address : {"127.0.0.1", "::1"}) {
    SCOPED_TRACE(address);
    Listener listener{QHostAddress(QString::fromLatin1(address))};
    ASSERT_TRUE(listener.listening);
    QtProbeSocket socket;
    std::int64_t atEvent = -2;
    std::int64_t testSawMs = -1;
    const auto before = std::chrono::steady_clock::now();
    const zk::Connection c = socket.onConnect.Connect([&] {
      atEvent = socket.ConnectMs();
      testSawMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - before)
                      .count();
      socket.Close();
    });
    socket.Connect(address, listener.port);
    EXPECT_EQ(socket.ConnectMs(), -1);
    ASSERT_TRUE(RunUntil([&] { return atEvent != -2; })) << "no connection event";
    EXPECT_EQ(listener.accepted, 1);
    EXPECT_GE(atEvent, 0);
    EXPECT_LE(atEvent, testSawMs);
    EXPECT_EQ(socket.ConnectMs(), atEvent) << "kept after the event";

    // The next attempt starts without a time, and a refused one never gets one.
    const int closedPort = ClosedPort();
    ASSERT_NE(closedPort, 0);
    bool failed = false;
    QObject::connect(&socket, &QtProbeSocket::attemptFailed, [&] { failed = true; });
    socket.Connect("127.0.0.1", closedPort);
    EXPECT_EQ(socket.ConnectMs(), -1);
    ASSERT_TRUE(RunUntil([&] { return failed; }));
    EXPECT_EQ(socket.ConnectMs(), -1);
  }
}

TEST(QtProbeSocketTest, EveryConnectIsANewConnection) {
  Listener listener;
  ASSERT_TRUE(listener.listening);
  QtProbeSocket socket(listener.port);
  Recorder rec(socket);
  for (int i = 1; i <= 3; ++i) {
    socket.Close();
    socket.ResetLocalPort();
    rec.Connect("127.0.0.1");
    ASSERT_TRUE(RunUntil([&] { return rec.events == i && listener.gone == i; }));
  }
  EXPECT_EQ(listener.accepted, 3);
  EXPECT_EQ(socket.Attempts(), 3u);
}

// What the socket layer cannot use ends the attempt without an event and without ending the
// program; the logic's tick turns the silence into the failure.
TEST(QtProbeSocketTest, RefusedPortsAndUnusableHostNamesEndTheAttemptWithoutEvent) {
  const int closedPort = ClosedPort();
  ASSERT_NE(closedPort, 0);
  struct Case {
    std::string host;
    int port;  // 0: the logic's port 80 (the name fails before it matters)
  } cases[] = {
      {"127.0.0.1", closedPort},
      {"nohost.invalid", 0},
      {"", 0},
      {"   ", 0},
      {"www.ihr server.invalid", 0},
      {"a..b.invalid", 0},
      {"http://127.0.0.1/", 0},
      {std::string(300, 'a') + ".invalid", 0},
      {std::string("nul\0byte.invalid", 16), 0},
      {"\xff\xfe.invalid", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("host \"" + c.host + "\"");
    QtProbeSocket socket(c.port);
    Recorder rec(socket);
    rec.Connect(c.host);
    ASSERT_TRUE(RunUntil([&] { return !rec.failures.empty(); })) << "the attempt never ended";
    DrainEvents();
    EXPECT_EQ(rec.events, 0);
    EXPECT_EQ(rec.failures.size(), 1u);
    EXPECT_FALSE(socket.AttemptRunning());
  }
}

TEST(QtProbeSocketTest, AClosedAttemptRaisesNothingLater) {
  // The attempt reaches the first listener (loopback connects at once), but Close comes before
  // the event loop could deliver its connection event.
  enum class Then { kClose, kNextProbe, kConnectAgain, kDestroy };
  for (Then then : {Then::kClose, Then::kNextProbe, Then::kConnectAgain, Then::kDestroy}) {
    SCOPED_TRACE(static_cast<int>(then));
    Listener first(QHostAddress(QStringLiteral("127.0.0.1")));
    ASSERT_TRUE(first.listening);
    // The next probe's host: another loopback address, same port.
    Listener second(QHostAddress(QStringLiteral("127.0.0.2")), first.port);
    ASSERT_TRUE(second.listening) << "127.0.0.2:" << first.port << " is taken";
    auto socket = std::make_unique<QtProbeSocket>(first.port);
    std::vector<std::string> events;  // the listener each event belongs to
    std::string current = "first";
    const zk::Connection socketConnect =
        socket->onConnect.Connect([&] { events.push_back(current); });

    socket->Connect("127.0.0.1", 80);
    switch (then) {
      case Then::kClose:
        socket->Close();
        break;
      case Then::kNextProbe:  // what the logic's next probe does: Close, then Connect
        socket->Close();
        current = "second";
        socket->Connect("127.0.0.2", 80);
        break;
      case Then::kConnectAgain:  // Connect alone abandons the attempt as well
        current = "second";
        socket->Connect("127.0.0.2", 80);
        break;
      case Then::kDestroy:
        socket.reset();
        break;
    }
    // The abandoned connection arrived at the first listener and was dropped again.
    ASSERT_TRUE(RunUntil([&] { return first.accepted == 1 && first.gone == 1; }));
    const bool next = then == Then::kNextProbe || then == Then::kConnectAgain;
    if (next) {
      ASSERT_TRUE(RunUntil([&] { return !events.empty(); }));
    }
    DrainEvents();
    EXPECT_EQ(events, next ? std::vector<std::string>{"second"} : std::vector<std::string>{});
    EXPECT_EQ(second.accepted, next ? 1 : 0);
  }
}

// The connection is made and its event is on its way through the event loop when the logic
// closes the attempt (a tick that reports the failure, the next probe): the event is dropped.
TEST(QtProbeSocketTest, AConnectionEventOnItsWayIsDroppedWhenTheAttemptIsClosed) {
  for (const bool nextProbe : {false, true}) {
    SCOPED_TRACE(nextProbe ? "Close, then the next probe" : "Close");
    Listener first(QHostAddress(QStringLiteral("127.0.0.1")));
    ASSERT_TRUE(first.listening);
    Listener second(QHostAddress(QStringLiteral("127.0.0.2")), first.port);
    ASSERT_TRUE(second.listening) << "127.0.0.2:" << first.port << " is taken";
    QtProbeSocket socket(first.port);
    int events = 0;
    int eventsWithoutConnection = 0;  // raised while no socket of it is connected
    const zk::Connection socketConnect = socket.onConnect.Connect([&] {
      ++events;
      bool connected = false;
      for (const QTcpSocket* t : socket.findChildren<QTcpSocket*>()) {
        connected = connected || t->state() == QAbstractSocket::ConnectedState;
      }
      if (!connected) ++eventsWithoutConnection;
    });
    socket.Connect("127.0.0.1", 80);
    // Right behind the socket's own connected(), which has just sent the event on its way.
    auto* tcp = socket.findChild<QTcpSocket*>();
    ASSERT_NE(tcp, nullptr);
    bool closedInBetween = false;
    QObject::connect(tcp, &QTcpSocket::connected, [&] {
      EXPECT_EQ(events, 0);
      socket.Close();
      if (nextProbe) socket.Connect("127.0.0.2", 80);
      closedInBetween = true;
    });
    ASSERT_TRUE(RunUntil([&] { return closedInBetween; }));
    if (nextProbe) {
      ASSERT_TRUE(RunUntil([&] { return events > 0; }));
    }
    ASSERT_TRUE(RunUntil([&] { return first.gone == 1; }));
    DrainEvents();
    EXPECT_EQ(events, nextProbe ? 1 : 0);
    EXPECT_EQ(eventsWithoutConnection, 0);
  }
}

}  // namespace
}  // namespace hostorix::test
