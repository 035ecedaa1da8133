/*
 * Runs a window's close request once: the query may cancel it, otherwise the unload, the flag and
 * the event follow.
 */
#include "Unload.h"

#include "BusyScope.h"
#include "RoutedMessageBox.h"

namespace zk {

bool UnloadSequence::RequestClose(int reason) {
  if (unloaded_ || deciding_) return false;
  {
    BusyScope scope(deciding_);
    bool cancel = false;
    events_.Form_QueryUnload(cancel, reason);
    if (cancel) return false;
    events_.Form_Unload();
    unloaded_ = true;
  }
  onUnloaded.Raise();
  return true;
}

bool UnloadSequence::EndSession(bool attended) {
  // Going unattended comes first, so any question Form_QueryUnload asks is answered without a
  // user.
  if (!attended && messages_ != nullptr) messages_->GoUnattended();
  if (!unloaded_) RequestClose(kUnloadSessionEnd);
  return unloaded_;
}

}  // namespace zk
