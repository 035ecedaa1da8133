#pragma once
// The end of the session reaches the main window as a close request with reason 2
// (kUnloadSessionEnd): SIGTERM, SIGHUP and SIGINT, and the desktop's logout through the
// session manager. Signals go through the event loop (SignalPipe), so the request is raised on
// the user-interface thread like any other event. The window's close rules
// (UnloadSequence::EndSession) decide the rest: a logout may still ask the user, a signal may
// not (the program's messages go unattended first). When the program refuses (the logic
// cancels the request), a logout is cancelled through the session manager; a signal is then
// simply done with. When the main window has unloaded, the session takes the program's other
// open windows with it, so that the program ends.
//
// The handlers are installed at construction. While the watcher is not armed (a program that
// is still starting), a session end is kept and taken up when it is armed: nothing is asked or
// stored before the program has loaded what it would store.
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

  // Armed (the default), a session end is raised at once; not armed, it waits. Arming takes up
  // one that waits.
  void SetArmed(bool armed);
  bool Armed() const { return armed_; }

  // Raises the session end at the main window: attended for a logout, unattended for a signal.
  // Returns true when the program agreed to end (its main window is unloaded). Not armed, it
  // only keeps the request and returns false.
  bool EndSession(bool attended = false);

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
  bool armed_ = true;
  bool pending_ = false;         // a session end waits for the arming
  bool pendingAttended_ = true;  // ... and only logouts asked for it
};

}  // namespace zk::qt
