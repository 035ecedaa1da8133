#pragma once
// SIGTERM, SIGHUP and SIGINT as an event of the event loop. The handler only writes one byte
// into a socket pair; a notifier reads it on the thread of the event loop, where `received` is
// emitted like any other event, so that whatever the program does at its end runs in the
// normal flow and never inside a signal handler. Signals that come together are reported once.
#include <QObject>

class QSocketNotifier;

namespace zk::qt {

class SignalPipe : public QObject {
  Q_OBJECT

 public:
  // Installs the handlers. One SignalPipe at a time per process: a second one installs
  // nothing (Installed() is false).
  explicit SignalPipe(QObject* parent = nullptr);
  // Restores the handlers that were installed before, then closes the socket pair.
  ~SignalPipe() override;
  SignalPipe(const SignalPipe&) = delete;
  SignalPipe& operator=(const SignalPipe&) = delete;

  // False when the socket pair or the handlers could not be set up, or another SignalPipe
  // owns the signals.
  bool Installed() const { return installed_; }

 signals:
  void received();

 private:
  void OnByte();

  QSocketNotifier* notifier_ = nullptr;
  bool installed_ = false;
};

}  // namespace zk::qt
