/*
 * Paints the button's bevel through the style with an empty caption, then draws the caption
 * itself, word-wrapped and centred in the style's contents rectangle with the button text colour.
 */
#include "InfoFormFreeware/WrappingButton.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace zk::qt {

WrappingButton::WrappingButton(QWidget* parent) : QPushButton(parent) {}

void WrappingButton::paintEvent(QPaintEvent* /*event*/) {
  QStylePainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  const QString caption = option.text;
  option.text.clear();
  painter.drawControl(QStyle::CE_PushButton, option);
  QStyleOptionButton contents = option;
  const QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &contents, this);
  int flags = Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;
  // When the style does not underline shortcuts, the "&" is still hidden, but no underline is
  // drawn.
  if (!style()->styleHint(QStyle::SH_UnderlineShortcut, &option, this)) {
    flags |= Qt::TextHideMnemonic;
  }
  painter.drawItemText(area, flags, option.palette, isEnabled(), caption, QPalette::ButtonText);
}

}  // namespace zk::qt
