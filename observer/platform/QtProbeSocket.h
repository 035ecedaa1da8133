#pragma once
// The probe socket `MySock` on QTcpSocket: one TCP client connection attempt at a time.
//
// Every Connect starts a new attempt on a fresh socket, so every probe is a new connection
// from a port the system picks. Close abandons the attempt: the socket is aborted, cut off from
// this object and deleted later, and a counter of attempts makes sure that nothing of it (a
// connected() already on its way, a host lookup that still finishes) reaches the logic. The
// connection event is delivered through the event loop, after Connect has returned, once per
// attempt. Failures (refused, unreachable, a host name that is empty, malformed or unknown) are
// not reported to the logic, whose eight-tick rule turns a missing answer into the failure;
// they only end the attempt, which the attemptFailed signal tells those who want to know.
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <cstdint>
#include <string>

#include "ObserverPorts.h"

class QTcpSocket;

namespace hostorix {

class QtProbeSocket : public QObject, public ProbeSocketPort {
  Q_OBJECT

 public:
  // portOverride: a port (1 to 65535) that every attempt uses instead of the one the logic
  // passes; 0 uses the logic's port. The program sets it only as a test hook
  // (HOSTORIX_PROBE_PORT, see Hostorix.h).
  explicit QtProbeSocket(int portOverride = 0, QObject* parent = nullptr);
  ~QtProbeSocket() override;
  QtProbeSocket(const QtProbeSocket&) = delete;
  QtProbeSocket& operator=(const QtProbeSocket&) = delete;

  // ProbeSocketPort
  void Close() override;
  void ResetLocalPort() override;
  void Connect(const std::string& host, int port) override;
  // From connectToHost (name lookup included) to the socket's connected signal, on the steady
  // clock; taken when the signal comes, before the queued event reaches the logic.
  std::int64_t ConnectMs() const override { return connectMs_; }

  // The port the attempts go to for the logic's port.
  int EffectivePort(int port) const { return portOverride_ > 0 ? portOverride_ : port; }
  // True while an attempt has neither connected nor failed nor been closed.
  bool AttemptRunning() const { return live_; }
  // Number of attempts started so far.
  std::uint64_t Attempts() const { return generation_; }

 signals:
  // The current attempt ended without a connection (refused, host not found, bad port, ...).
  void attemptFailed(const QString& reason);

 private:
  void OnConnected(std::uint64_t generation);
  void OnError(std::uint64_t generation);

  int portOverride_;
  QPointer<QTcpSocket> socket_;   // the current attempt's socket, if any
  std::uint64_t generation_ = 0;  // the current attempt; events of others are dropped
  bool live_ = false;             // the current attempt may still connect
  std::chrono::steady_clock::time_point started_;  // the current attempt's start
  std::int64_t connectMs_ = -1;                    // its set-up time once it connected
};

}  // namespace hostorix
