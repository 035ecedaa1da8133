/*
 * Passes messages to the wrapped box until GoUnattended; after that it answers each one itself by
 * its style and reports the answer.
 */
#include "RoutedMessageBox.h"

namespace zk {

int RoutedMessageBox::Show(const std::string& text, int style) {
  if (!unattended_) return shown_.Show(text, style);
  const int answer = UnattendedAnswer(style);
  onAnsweredUnattended.Raise(text, style, answer);
  return answer;
}

void RoutedMessageBox::GoUnattended() {
  // Only the first call sets the flag, so onUnattended is raised once.
  if (unattended_) return;
  unattended_ = true;
  onUnattended.Raise();
}

int RoutedMessageBox::UnattendedAnswer(int style) {
  switch (style) {
    case kMsgYesNoQuestionNo:
      return kAnswerYes;
    case kMsgOkCancelStop:
      return kAnswerCancel;
    default:
      return kAnswerOk;
  }
}

}  // namespace zk
