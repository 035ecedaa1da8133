#pragma once
// A program's main window: a QMainWindow that raises the form events into the program's logic.
// Every way of closing it comes in as one close request with a reason: the close box (0), the
// program's own Unload (1), the end of the session (2, see SessionEnd). The close rules are the
// UnloadSequence's (runtime/Unload.h): the logic may cancel the request; otherwise the unload
// event runs and the window is gone for good: hidden, and deaf to further close requests.
#include <QMainWindow>
#include <string>

#include "runtime/Ports.h"
#include "runtime/Unload.h"

namespace zk::qt {

class FormWindow : public QMainWindow, public WindowPort {
  Q_OBJECT

 public:
  explicit FormWindow(FormEvents& events, QWidget* parent = nullptr);

  // Raises Form_Load. Showing the window is up to the logic.
  void Load();
  // Raises the close request with the reason and, when it is not cancelled, the unload.
  // Returns true when the window was unloaded by this call. A request while another one is
  // still being decided (a question of the logic is open) and any request after the unload
  // are ignored.
  bool RequestClose(int reason) { return sequence_.RequestClose(reason); }
  bool IsUnloaded() const { return sequence_.IsUnloaded(); }
  // The close rules of this window (the session end goes through them too).
  UnloadSequence& Sequence() { return sequence_; }
  // Switched on, Hide() minimises the window instead of hiding it whenever the desktop has no
  // notification area (asked at every hiding: one may come up after the program started): there
  // a hidden window could not be reached again. Off (the default), Hide() hides.
  void SetMinimiseWithoutNotificationArea(bool on) { minimiseWithoutNotificationArea_ = on; }

  // WindowPort
  void SetCaption(const std::string& caption) override;
  std::string Caption() const override;
  void Show() override;
  void Hide() override;
  bool IsVisible() const override;
  void Unload() override;

 signals:
  // Emitted once, after Form_Unload has run and the window is hidden.
  void unloaded();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  UnloadSequence sequence_;
  Connection unloadedListener_;
  bool minimiseWithoutNotificationArea_ = false;
};

}  // namespace zk::qt
