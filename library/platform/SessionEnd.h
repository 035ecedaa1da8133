#pragma once
// The end of the session reaches the main window as a close request with reason 2
// (kUnloadSessionEnd): SIGTERM, SIGHUP and SIGINT, and the desktop's logout through the
// session manager. Signals go through the event loop (SignalPipe), so the request is raised on
// the user-interface thread like any other event. When the program refuses (the logic cancels
// the request), a logout is cancelled through the session manager; a signal is then simply done
// with. When the main window has unloaded, the session takes the program's other open windows with
// it, so that the program ends.
#include <QObject>

class QSessionManager;

namespace zk::qt {

class FormWindow;
class SignalPipe;

class SessionEnd : public QObject {
  Q_OBJECT

 public:
  // Installs the signal handlers; one SessionEnd at a time per process.
  explicit SessionEnd(FormWindow& mainWindow, QObject* parent = nullptr);
  // Restores the signal handlers that were installed before.
  ~SessionEnd() override;
  SessionEnd(const SessionEnd&) = delete;
  SessionEnd& operator=(const SessionEnd&) = delete;

  // Raises the session end at the main window. Returns true when the program agreed to end
  // (its main window is unloaded).
  bool EndSession();

  // False when the signal pipe or the handlers could not be set up (the program then runs
  // without them).
  bool SignalsInstalled() const { return installed_; }

 signals:
  // Emitted each time the session end is raised, before the main window is asked; also when
  // the window ignores the request because it is still deciding an earlier one.
  void sessionEndRequested();

 private:
#ifndef QT_NO_SESSIONMANAGER
  void OnCommitData(QSessionManager& manager);
#endif

  FormWindow& mainWindow_;
  SignalPipe* signals_ = nullptr;
  bool installed_ = false;
};

}  // namespace zk::qt
