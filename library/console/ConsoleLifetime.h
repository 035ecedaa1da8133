#pragma once
// The life of a console front: the event loop runs until the main window has unloaded or the
// program was ended at once. SIGTERM, SIGHUP and SIGINT end the session as on the desktop:
// from then on nobody answers questions (the message box takes the answers that let the
// program end), and the window gets the close request with reason 2 (kUnloadSessionEnd), so
// that the program's own end sequence runs and stores what it keeps. A broken pipe on the
// output never ends the program.
#include <QObject>

namespace zk::qt {

class ConsoleMessageBox;
class ConsoleWindow;
class SignalPipe;

class ConsoleLifetime : public QObject {
  Q_OBJECT

 public:
  ConsoleLifetime(ConsoleWindow& window, ConsoleMessageBox& messages, QObject* parent = nullptr);
  ~ConsoleLifetime() override;

  // Runs the event loop; returns the exit code (0 on a regular end). Returns 0 at once when
  // the window has unloaded or EndAtOnce was called before.
  int Run();
  // Ends the program without its end sequence (a second instance, a failed start).
  void EndAtOnce();
  // Raises the end of the session at the window, as a signal does.
  void EndSession();

 private:
  ConsoleWindow& window_;
  ConsoleMessageBox& messages_;
  SignalPipe* signals_ = nullptr;
  bool endedAtOnce_ = false;
  bool running_ = false;
};

}  // namespace zk::qt
