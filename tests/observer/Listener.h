#pragma once
// The web server of the observer's end-to-end tests: takes each connection and closes it
// again, counting them.
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

namespace hostorix::test {

class Listener {
 public:
  Listener() {
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* peer = server_.nextPendingConnection()) {
        ++accepted;
        peer->close();
        peer->deleteLater();
      }
    });
  }
  // Port 0: any free port.
  bool Listen(const QHostAddress& address = QHostAddress(QHostAddress::LocalHost), int port = 0) {
    return server_.listen(address, static_cast<quint16>(port));
  }
  void Stop() { server_.close(); }
  int Port() const { return server_.serverPort(); }
  QString Error() const { return server_.errorString(); }
  int accepted = 0;

 private:
  QTcpServer server_;
};

}  // namespace hostorix::test
