#pragma once
// Qt for a program whose command line has been read (console/CommandLine.h): a
// QCoreApplication for the console front, which needs no display, a QApplication for the
// window. Qt sees only its own options and the program's words, and the arguments stay alive
// for as long as Qt runs.
#include <QCoreApplication>
#include <memory>
#include <string>
#include <vector>

#include "console/CommandLine.h"

namespace zk::qt {

class QtStart {
 public:
  QtStart(const char* program, const CommandLine& line);
  ~QtStart();
  QtStart(const QtStart&) = delete;
  QtStart& operator=(const QtStart&) = delete;

 private:
  std::vector<std::string> arguments_;
  std::vector<char*> argv_;
  int argc_ = 0;
  std::unique_ptr<QCoreApplication> app_;
};

}  // namespace zk::qt
