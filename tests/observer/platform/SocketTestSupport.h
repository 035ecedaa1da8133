#pragma once
// Helpers of the probe socket tests: an event loop that runs until something is true, and a
// listener on loopback that takes every connection and notes when its peer has gone.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <vector>

namespace hostorix::test {

// A generous bound: only a broken behaviour ever gets near it.
inline constexpr int kPatienceMs = 30000;

inline bool RunUntil(const std::function<bool()>& done, int patienceMs = kPatienceMs) {
  QDeadlineTimer deadline(patienceMs);
  while (!done() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
  }
  return done();
}

// Lets every event that is already waiting run, a few rounds deep (events that those post).
inline void DrainEvents() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Listens on a loopback address (127.0.0.1 unless given) on a free port, or on the given one;
// counts the connections it took and those whose peer closed or aborted them.
class Listener {
 public:
  explicit Listener(const QHostAddress& address = QHostAddress(QHostAddress::LocalHost),
                    int wantedPort = 0) {
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* peer = server_.nextPendingConnection()) {
        ++accepted;
        QObject::connect(peer, &QTcpSocket::disconnected, [this, peer] {
          ++gone;
          peer->deleteLater();
        });
      }
    });
    listening = server_.listen(address, static_cast<quint16>(wantedPort));
    port = server_.serverPort();
  }
  bool listening = false;
  int port = 0;
  int accepted = 0;
  int gone = 0;

 private:
  QTcpServer server_;
};

// A port on 127.0.0.1 where nobody listens: one that a listener had and gave back.
inline int ClosedPort() {
  QTcpServer server;
  if (!server.listen(QHostAddress::LocalHost, 0)) return 0;
  const int port = server.serverPort();
  server.close();
  return port;
}

}  // namespace hostorix::test
