#pragma once
// A command button whose caption wraps onto several lines where it is wider than the button,
// as the about dialog's narrow buttons need. "&" marks the mnemonic as in any button.
#include <QPushButton>

class QPaintEvent;

namespace zk::qt {

class WrappingButton : public QPushButton {
  Q_OBJECT

 public:
  explicit WrappingButton(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace zk::qt
