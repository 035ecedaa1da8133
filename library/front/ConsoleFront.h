#pragma once
// The console flavour of the front: a program without a window, for machines without a
// desktop. The same logic runs on a window without a screen (ConsoleWindow, with the window's
// close rules); status texts (where the program wants them) are time-stamped lines on standard
// output, messages are lines on standard error answered at once (ConsoleMessageBox), links and
// help pages are lines for the reader (ConsoleDesktop), and SIGTERM, SIGHUP and SIGINT end the
// session the regular way (ConsoleLifetime): the program's messages go unattended, and its end
// sequence stores what it keeps. Needs no display: Qt Core only.
#include <memory>

#include "Program.h"
#include "Services.h"
#include "TestHooks.h"

namespace zk::qt {

class ConsoleOutput;

struct ConsoleFrontOptions {
  TestHooks hooks;
  FrontServices services;
  // Where the lines go; null: standard output and standard error.
  ConsoleOutput* output = nullptr;
};

class ConsoleFront {
 public:
  // Needs the QCoreApplication and the installed App() (title, folders).
  explicit ConsoleFront(Program& program, ConsoleFrontOptions options = {});
  ~ConsoleFront();
  ConsoleFront(const ConsoleFront&) = delete;
  ConsoleFront& operator=(const ConsoleFront&) = delete;

  // Loads the program, starts it and runs until it ends; returns the exit code.
  int Run();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace zk::qt
