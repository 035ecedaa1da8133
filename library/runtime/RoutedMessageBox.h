#pragma once
// The message box of a running program, as its front hands it to the logic.
//
// Every message goes to the box that shows it (a window's modal box, a console line, ...)
// until nobody can be there to answer any more: once the session ends by a signal (SIGTERM,
// SIGHUP, SIGINT), a question left open would keep the program from ending. From then on every
// message is answered at once, without being shown, with the answer that lets the program end
// and starts nothing new: Yes to a Yes/No question ("Die Anwendung ist noch aktiv! ...
// abbrechen?"), Cancel to OK/Cancel (the beta report's mail), OK to a notice.
#include <string>

#include "Event.h"
#include "Ports.h"

namespace zk {

class RoutedMessageBox : public MessageBoxPort {
 public:
  explicit RoutedMessageBox(MessageBoxPort& shown) : shown_(shown) {}
  int Show(const std::string& text, int style) override;

  // From now on nobody answers (see above). Raises onUnattended once, so that the front can
  // answer a box that is open at this moment in the same way.
  void GoUnattended();
  bool Unattended() const { return unattended_; }

  // The answer that ends the program without starting anything: Yes for a Yes/No question,
  // Cancel for OK/Cancel, OK otherwise.
  static int UnattendedAnswer(int style);

  // Raised once when the messages go unattended.
  Event<> onUnattended;
  // Raised for every message answered unattended, with its text, style and the answer taken
  // (a console front still writes it down).
  Event<const std::string&, int, int> onAnsweredUnattended;

 private:
  MessageBoxPort& shown_;
  bool unattended_ = false;
};

}  // namespace zk
