/*
 * Emits clicked() for a left-button click only when both the press and the release land on the
 * label; every other button falls through to QLabel's handlers.
 */
#include "platform/bindings/ClickableLabel.h"

#include <QMouseEvent>

namespace zk::qt {

ClickableLabel::ClickableLabel(QWidget* parent) : QLabel(parent) {}

void ClickableLabel::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QLabel::mousePressEvent(event);
    return;
  }
  pressed_ = true;
  event->accept();
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QLabel::mouseReleaseEvent(event);
    return;
  }
  // pressed_ clears on every left release, so a release outside the label cancels that press for
  // good.
  const bool click = pressed_ && rect().contains(event->position().toPoint());
  pressed_ = false;
  event->accept();
  if (click) emit clicked();
}

}  // namespace zk::qt
