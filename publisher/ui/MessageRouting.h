#pragma once
// Where Telvira's message boxes go besides the screen.
//
// RoutedMessageBox passes every message to the window's boxes until the session ends by a
// signal (SIGTERM, SIGHUP, SIGINT). Then nobody may be there to answer, and a question left
// open would keep the program from ending: from then on every message is answered at once,
// without a box, with the answer that lets the program end and starts nothing new (Yes to
// "Die Anwendung ist noch aktiv! ... abbrechen?", Cancel to the beta report's mail, OK to a
// notice). A box that is open at that moment gets the same answer.
//
// MessageLog is a test hook (environment variable TELVIRA_TEST_MESSAGE_LOG naming a file):
// instead of showing a box it appends the message to the file and answers as if the box had
// been closed without a button. It lets a test that drives the real program offscreen see
// the messages (the refusal of a second instance, a failed upload) and go on past them.
#include <string>
#include <utility>

#include "runtime/Ports.h"

namespace telvira::ui {

class RoutedMessageBox : public zk::MessageBoxPort {
 public:
  explicit RoutedMessageBox(zk::MessageBoxPort& shown) : shown_(shown) {}
  int Show(const std::string& text, int style) override;

  // From now on nobody answers: see above. Also answers the message box that is open.
  void GoUnattended();
  bool Unattended() const { return unattended_; }

  // The answer that ends the program without starting anything: Yes for a Yes/No question,
  // Cancel for OK/Cancel, OK otherwise.
  static int UnattendedAnswer(int style);

 private:
  zk::MessageBoxPort& shown_;
  bool unattended_ = false;
};

class MessageLog : public zk::MessageBoxPort {
 public:
  explicit MessageLog(std::string path) : path_(std::move(path)) {}
  // Appends one line "<style> TAB <text>" (a backslash written as \\, CR as \r, LF as \n)
  // and returns the answer of a box closed without a button: Cancel for style 17, No for
  // 292, OK otherwise.
  int Show(const std::string& text, int style) override;

  // The line for one message, without its line end.
  static std::string Record(const std::string& text, int style);

 private:
  std::string path_;
};

}  // namespace telvira::ui
