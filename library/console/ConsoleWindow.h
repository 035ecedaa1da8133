#pragma once
// A main window without a screen, for the console fronts: it raises the same form events into
// the program's logic as the desktop window does, with the same close rules (UnloadSequence:
// the close request with its reason, which the logic may cancel; then the unload, after which
// the window is gone for good and deaf to further requests). Showing and hiding only change a
// flag.
#include <QObject>
#include <string>

#include "runtime/Ports.h"
#include "runtime/Unload.h"

namespace zk::qt {

class ConsoleWindow : public QObject, public WindowPort {
  Q_OBJECT

 public:
  explicit ConsoleWindow(FormEvents& events, QObject* parent = nullptr);

  // Raises Form_Load.
  void Load() { sequence_.Load(); }
  // Raises the close request with the reason and, when it is not cancelled, the unload.
  // Returns true when the window was unloaded by this call. A request while another one is
  // being decided, and any request after the unload, are ignored.
  bool RequestClose(int reason) { return sequence_.RequestClose(reason); }
  bool IsUnloaded() const { return sequence_.IsUnloaded(); }
  // The close rules of this window (the session end goes through them too).
  UnloadSequence& Sequence() { return sequence_; }

  // WindowPort
  void SetCaption(const std::string& caption) override { caption_ = caption; }
  std::string Caption() const override { return caption_; }
  void Show() override;
  void Hide() override { visible_ = false; }
  bool IsVisible() const override { return visible_; }
  void Unload() override { RequestClose(kUnloadCode); }

 signals:
  // Emitted once, after Form_Unload has run.
  void unloaded();

 private:
  UnloadSequence sequence_;
  Connection unloadedListener_;
  std::string caption_;
  bool visible_ = false;
};

}  // namespace zk::qt
