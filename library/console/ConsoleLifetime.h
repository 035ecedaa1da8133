#pragma once
// The life of a console front: the event loop runs until the main window has unloaded or the
// program was ended at once. SIGTERM, SIGHUP and SIGINT end the session as on the desktop: the
// window's close rules (UnloadSequence::EndSession) make the program's messages unattended, so
// that nobody is asked any more, and raise the close request with reason 2 (kUnloadSessionEnd),
// so that the program's own end sequence runs and stores what it keeps. The handlers are
// installed with this object, before the program starts; a signal that comes during the start
// is taken up once the loop runs. A broken pipe on the output never ends the program.
#include <QObject>

namespace zk::qt {

class ConsoleWindow;
class SignalPipe;

class ConsoleLifetime : public QObject {
  Q_OBJECT

 public:
  explicit ConsoleLifetime(ConsoleWindow& window, QObject* parent = nullptr);
  ~ConsoleLifetime() override;

  // Runs the event loop; returns the exit code (0 on a regular end). Returns 0 at once when
  // the window has unloaded or EndAtOnce was called before.
  int Run();
  // Ends the program without its end sequence (a second instance, a failed start).
  void EndAtOnce();
  bool EndedAtOnce() const { return endedAtOnce_; }
  // Raises the end of the session at the window, as a signal does.
  void EndSession();
  // False when the end signals could not be caught (the program then runs without them).
  bool SignalsInstalled() const;

 private:
  ConsoleWindow& window_;
  SignalPipe* signals_ = nullptr;
  bool endedAtOnce_ = false;
  bool running_ = false;
};

}  // namespace zk::qt
