/*
 * Copies the program's Qt-facing arguments into owned strings, builds a null-ended argv over them,
 * and creates a windowless or a windowed Qt application from that.
 */
#include "QtStart.h"

#include <QApplication>

namespace zk::qt {

QtStart::QtStart(const char* program, const CommandLine& line)
    : arguments_(QtArguments(program, line)) {
  // argv_ points into arguments_, so arguments_ must not change after this loop.
  for (std::string& a : arguments_) argv_.push_back(a.data());
  argv_.push_back(nullptr);
  argc_ = static_cast<int>(arguments_.size());
  if (line.headless) {
    app_ = std::make_unique<QCoreApplication>(argc_, argv_.data());
  } else {
    app_ = std::make_unique<QApplication>(argc_, argv_.data());
  }
}

// Members are destroyed in reverse order, so the application goes before the argument storage it
// was given.
QtStart::~QtStart() = default;

}  // namespace zk::qt
