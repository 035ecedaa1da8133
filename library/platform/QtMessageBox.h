#pragma once
// The modal message box of both programs: the program's name as title, the style number
// chooses icon, buttons and default button. The event loop keeps running while it is open,
// so the one-second tick goes on.
#include <QPointer>
#include <QWidget>
#include <string>

#include "runtime/Ports.h"

namespace zk::qt {

class QtMessageBox : public MessageBoxPort {
 public:
  // parent: the window the box belongs to (centred over it); nullptr for none.
  explicit QtMessageBox(QWidget* parent = nullptr) : parent_(parent) {}
  void SetParent(QWidget* parent) { parent_ = parent; }

  // Shows text (lines broken by CR, CR LF or LF) with the style's buttons and returns the
  // button pressed: 1 OK, 2 Cancel, 6 Yes, 7 No. Closing the box without a button (Escape,
  // the close box) gives the answer of the Cancel or No button where the style has one, OK
  // otherwise. An unknown style is shown as style 0.
  int Show(const std::string& text, int style) override;

 private:
  QPointer<QWidget> parent_;
};

}  // namespace zk::qt
