#pragma once
// A label (usually showing a picture) that reports a click of the left mouse button: pressed
// and released over the label, as a button does.
#include <QLabel>

class QMouseEvent;

namespace zk::qt {

class ClickableLabel : public QLabel {
  Q_OBJECT

 public:
  explicit ClickableLabel(QWidget* parent = nullptr);

 signals:
  void clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool pressed_ = false;
};

}  // namespace zk::qt
