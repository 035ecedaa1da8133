#pragma once
// How a main window closes, the same for a window on the screen and for the window without a
// screen of a console front.
//
// Every way of closing comes in as one close request with a reason: the close box (0), the
// program's own Unload (1), the end of the session (2). The logic may cancel the request in
// Form_QueryUnload (and may ask the user there); otherwise Form_Unload runs and the window is
// gone for good: deaf to every later request. A request that comes while another one is being
// decided (a question of the logic is open) is ignored.
//
// The end of the session differs by who ends it: a logout may still ask the user; a signal
// (SIGTERM, SIGHUP, SIGINT) may not, so that the program's messages first go unattended
// (RoutedMessageBox) and every question takes the answer that lets the program end.
#include "Event.h"
#include "Ports.h"

namespace zk {

class RoutedMessageBox;

class UnloadSequence {
 public:
  explicit UnloadSequence(FormEvents& events) : events_(events) {}
  UnloadSequence(const UnloadSequence&) = delete;
  UnloadSequence& operator=(const UnloadSequence&) = delete;

  // The program's messages, which a session end by a signal makes unattended; not owned, may
  // be null (then there is nobody to tell).
  void SetMessages(RoutedMessageBox* messages) { messages_ = messages; }

  // Raises Form_Load.
  void Load() { events_.Form_Load(); }
  // Raises the close request with the reason and, when it is not cancelled, the unload. Returns
  // true when the window was unloaded by this call; then onUnloaded has been raised.
  bool RequestClose(int reason);
  // The session ends: attended (a logout) asks as any close request does; otherwise the
  // messages go unattended first. Returns true when the window is unloaded afterwards.
  bool EndSession(bool attended);

  bool IsUnloaded() const { return unloaded_; }
  // Whether a close request is being decided right now.
  bool Deciding() const { return deciding_; }

  // Raised once, after Form_Unload has run.
  Event<> onUnloaded;

 private:
  FormEvents& events_;
  RoutedMessageBox* messages_ = nullptr;
  bool deciding_ = false;
  bool unloaded_ = false;
};

}  // namespace zk
