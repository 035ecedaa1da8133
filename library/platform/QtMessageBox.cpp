#include "QtMessageBox.h"

#include <QMessageBox>
#include <QPointer>

#include "QtText.h"
#include "runtime/App.h"

namespace zk::qt {
namespace {

struct StyleLook {
  QMessageBox::Icon icon;
  QMessageBox::StandardButtons buttons;
  QMessageBox::StandardButton defaultButton;
  QMessageBox::StandardButton escapeButton;
};

StyleLook LookOf(int style) {
  switch (style) {
    case kMsgOkStop:
      return {QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok};
    case kMsgOkCancelStop:
      return {QMessageBox::Critical, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok,
              QMessageBox::Cancel};
    case kMsgOkExclamation:
      return {QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok};
    case kMsgOkInformation:
      return {QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok};
    case kMsgYesNoQuestionNo:
      return {QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No,
              QMessageBox::No};
    default:  // kMsgOk and every style this system does not know
      return {QMessageBox::NoIcon, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok};
  }
}

int AnswerOf(QMessageBox::StandardButton button) {
  switch (button) {
    case QMessageBox::Cancel:
      return kAnswerCancel;
    case QMessageBox::Yes:
      return kAnswerYes;
    case QMessageBox::No:
      return kAnswerNo;
    default:
      return kAnswerOk;
  }
}

}  // namespace

int QtMessageBox::Show(const std::string& text, int style) {
  const StyleLook look = LookOf(style);
  // The box lives on the heap and is watched: should its parent window be destroyed while the
  // box is open (by a handler that runs meanwhile), the box goes with it and counts as closed
  // without a button.
  QPointer<QMessageBox> box = new QMessageBox(parent_);
  box->setWindowModality(Qt::ApplicationModal);
  box->setWindowTitle(ToQString(App().Title()));
  box->setTextFormat(Qt::PlainText);
  box->setText(NormalizeLineBreaks(ToQString(text)));
  box->setIcon(look.icon);
  box->setStandardButtons(look.buttons);
  box->setDefaultButton(look.defaultButton);
  box->setEscapeButton(look.escapeButton);
  box->exec();
  if (box.isNull()) return AnswerOf(look.escapeButton);
  const QMessageBox::StandardButton pressed = box->standardButton(box->clickedButton());
  delete box.data();
  return AnswerOf(pressed == QMessageBox::NoButton ? look.escapeButton : pressed);
}

}  // namespace zk::qt
