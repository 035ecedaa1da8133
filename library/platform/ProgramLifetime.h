#pragma once
// When a program ends. Qt's own rule (quit when the last visible window closes) does not fit
// programs that live in the notification area with a hidden main window, or whose about
// dialog is the last window to close. Here the program ends when its main window has
// unloaded and no other window of it is visible any more; while one still is (an about
// dialog that belongs to no window), the program ends when that one closes.
#include <QObject>

namespace zk::qt {

class FormWindow;

class ProgramLifetime : public QObject {
  Q_OBJECT

 public:
  // Switches off quitting on the last closed window and watches the program's windows.
  explicit ProgramLifetime(FormWindow& mainWindow, QObject* parent = nullptr);
  ~ProgramLifetime() override;

  // Runs the event loop until the program ends; returns its exit code (0 on a normal end).
  // Returns at once when the main window unloaded before the loop started (a program that
  // ends during its start-up).
  int Run();

  // True once the main window has unloaded and no other window is visible.
  bool Ended() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ScheduleCheck();
  void Check();

  FormWindow& mainWindow_;
  bool checkPending_ = false;
};

// Ends every event loop that runs now (the program's, and an open message box's), with exit
// code 0; does nothing while none runs.
void LeaveRunningLoops();

// True when window counts as an open window of the program: a visible top-level window or
// dialog (message boxes included), not a tooltip, a popup menu or the desktop.
bool IsOpenProgramWindow(const QWidget* window);

}  // namespace zk::qt
