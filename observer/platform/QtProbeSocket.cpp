#include "QtProbeSocket.h"

#include <QNetworkProxy>
#include <QTcpSocket>

namespace hostorix {

QtProbeSocket::QtProbeSocket(int portOverride, QObject* parent)
    : QObject(parent),
      portOverride_(portOverride >= 1 && portOverride <= 65535 ? portOverride : 0) {}

QtProbeSocket::~QtProbeSocket() { Close(); }

void QtProbeSocket::Close() {
  live_ = false;
  QTcpSocket* socket = socket_;
  socket_ = nullptr;
  if (socket == nullptr) return;
  // Cut the socket off first: whatever it still has to say is no longer heard.
  socket->disconnect(this);
  socket->abort();
  // Close may run inside one of the socket's own signals; the event loop deletes it safely.
  socket->deleteLater();
}

// Each attempt is a new socket whose local port the system picks; there is nothing to reset.
void QtProbeSocket::ResetLocalPort() {}

void QtProbeSocket::Connect(const std::string& host, int port) {
  Close();  // one attempt at a time, also when the caller did not close the last one
  const std::uint64_t generation = ++generation_;
  live_ = true;
  connectMs_ = -1;
  auto* socket = new QTcpSocket(this);
  socket_ = socket;
  socket->setProxy(QNetworkProxy::NoProxy);  // always a direct connection to the host itself

  // Direct: the set-up time ends when the socket connects, not when the logic hears of it.
  connect(socket, &QTcpSocket::connected, this, [this, generation] {
    if (generation != generation_ || !live_) return;
    connectMs_ = std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now() - started_)
                     .count();
  });
  // Queued: connected() and errorOccurred() may come inside connectToHost (a connection to a
  // local address can be made at once); the logic hears of it only after Connect returned.
  connect(
      socket, &QTcpSocket::connected, this, [this, generation] { OnConnected(generation); },
      Qt::QueuedConnection);
  connect(
      socket, &QAbstractSocket::errorOccurred, this,
      [this, generation](QAbstractSocket::SocketError) { OnError(generation); },
      Qt::QueuedConnection);

  const int target = EffectivePort(port);
  if (host.empty() || target < 1 || target > 65535) {
    // Nothing to connect to: the attempt ends without a word to the logic.
    QMetaObject::invokeMethod(
        this, [this, generation] { OnError(generation); }, Qt::QueuedConnection);
    return;
  }
  started_ = std::chrono::steady_clock::now();
  socket->connectToHost(QString::fromUtf8(host.data(), static_cast<qsizetype>(host.size())),
                        static_cast<quint16>(target));
}

void QtProbeSocket::OnConnected(std::uint64_t generation) {
  if (generation != generation_ || !live_) return;  // an abandoned attempt
  live_ = false;
  onConnect.Raise();  // the logic closes the connection from here
}

void QtProbeSocket::OnError(std::uint64_t generation) {
  if (generation != generation_ || !live_) return;
  live_ = false;
  QString reason = QStringLiteral("no host name or port");
  if (socket_ != nullptr && socket_->error() != QAbstractSocket::UnknownSocketError) {
    reason = socket_->errorString();
  }
  emit attemptFailed(reason);
}

}  // namespace hostorix
