#include "MessageRouting.h"

#include <fcntl.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <cerrno>

namespace telvira::ui {

int RoutedMessageBox::Show(const std::string& text, int style) {
  if (unattended_) return UnattendedAnswer(style);
  return shown_.Show(text, style);
}

int RoutedMessageBox::UnattendedAnswer(int style) {
  switch (style) {
    case zk::kMsgYesNoQuestionNo:
      return zk::kAnswerYes;
    case zk::kMsgOkCancelStop:
      return zk::kAnswerCancel;
    default:
      return zk::kAnswerOk;
  }
}

void RoutedMessageBox::GoUnattended() {
  unattended_ = true;
  // The box on top (only that one waits for an answer now; those below it are answered
  // when their turn comes, or closed with the program).
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  if (!box) return;
  QAbstractButton* button = box->button(QMessageBox::Yes);
  if (!button) button = box->button(QMessageBox::Cancel);
  if (!button) button = box->button(QMessageBox::Ok);
  if (button) button->click();
}

std::string MessageLog::Record(const std::string& text, int style) {
  std::string line = std::to_string(style) + "\t";
  for (const char c : text) {
    switch (c) {
      case '\\':
        line += "\\\\";
        break;
      case '\r':
        line += "\\r";
        break;
      case '\n':
        line += "\\n";
        break;
      default:
        line += c;
    }
  }
  return line;
}

int MessageLog::Show(const std::string& text, int style) {
  const std::string line = Record(text, style) + "\n";
  // One write per message in append mode: lines of several programs writing to the same log
  // do not mix.
  const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ssize_t written = 0;
    do {
      written = ::write(fd, line.data(), line.size());
    } while (written < 0 && errno == EINTR);
    ::close(fd);
  }
  switch (style) {
    case zk::kMsgOkCancelStop:
      return zk::kAnswerCancel;
    case zk::kMsgYesNoQuestionNo:
      return zk::kAnswerNo;
    default:
      return zk::kAnswerOk;
  }
}

}  // namespace telvira::ui
