#pragma once
// The test hooks of both programs: environment variables that only tests set, read once by the
// front at start. <NAME> is the program's command in capitals (TELVIRA, HOSTORIX):
//   <NAME>_TICK_MS           the tick's interval in whole milliseconds, within the program's
//                            range (Program::ShortestTickMs .. LongestTickMs), instead of 1000;
//                            the logic counts ticks as always, so a test runs its schedule faster
//   <NAME>_TEST_MESSAGE_LOG  a file that receives every message instead of a message box
//                            (MessageLog; the window only: a console writes messages anyway)
//   <NAME>_TRACE             "1": every status text (and whatever else the program traces, such
//                            as Hostorix's log lines) goes to standard output as a line
//                            "<tick>\t<kind>\t<text>", <tick> being the number of ticks so far
// A value out of its range is ignored with a note on standard error. A normal start sets none.
#include <cstdio>
#include <string>

#include "runtime/Controls.h"
#include "runtime/Ports.h"

namespace zk::qt {

struct TestHooks {
  int tickMs = 0;          // 0: the logic's own interval
  std::string messageLog;  // empty: message boxes as usual
  bool trace = false;
};

// The hooks of the program with this command name.
TestHooks ReadTestHooks(const std::string& command, int shortestTickMs, int longestTickMs);

// The whole number in the environment variable when it lies from low to high (blanks around
// it allowed); 0 when the variable is not set or empty, and 0 with a note on standard error
// when it holds anything else.
int EnvironmentNumber(const char* name, int low, int high);

// Instead of showing a box, appends the message to the file as one line "<style> TAB <text>"
// (a backslash written as \\, CR as \r, LF as \n) and answers as if the box had been closed
// without a button: Cancel for style 17, No for 292, OK otherwise. Lets a test that drives the
// real program see the messages (the refusal of a second instance, a failed upload) and go on
// past them. Lines of several programs writing to one log do not mix.
class MessageLog : public MessageBoxPort {
 public:
  explicit MessageLog(std::string path) : path_(std::move(path)) {}
  int Show(const std::string& text, int style) override;

  // The line for one message, without its line end.
  static std::string Record(const std::string& text, int style);

 private:
  std::string path_;
};

// The trace of a run: lines on standard output (flushed at once), each headed by the number of
// ticks so far.
class Trace {
 public:
  explicit Trace(std::FILE* out = stdout) : out_(out) {}
  // The tick whose count heads the lines (the logic's); until then the count is 0.
  void SetTick(const Timer* tick) { tick_ = tick; }
  void Line(const std::string& kind, const std::string& text);

 private:
  std::FILE* out_;
  const Timer* tick_ = nullptr;
};

// A status bar that traces every status text before it passes it on.
class TracedStatusBar : public StatusBarPort {
 public:
  TracedStatusBar(StatusBarPort& bar, Trace& trace) : bar_(bar), trace_(trace) {}
  void SetStatusText(const std::string& text) override {
    bar_.SetStatusText(text);
    trace_.Line("status", text);
  }
  std::string StatusText() const override { return bar_.StatusText(); }

 private:
  StatusBarPort& bar_;
  Trace& trace_;
};

}  // namespace zk::qt
