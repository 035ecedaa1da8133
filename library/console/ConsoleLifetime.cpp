#include "ConsoleLifetime.h"

#include <QCoreApplication>
#include <QThread>
#include <csignal>

#include "ConsoleWindow.h"
#include "SignalPipe.h"

namespace zk::qt {

ConsoleLifetime::ConsoleLifetime(ConsoleWindow& window, QObject* parent)
    : QObject(parent), window_(window) {
  std::signal(SIGPIPE, SIG_IGN);
  signals_ = new SignalPipe(this);
  connect(signals_, &SignalPipe::received, this, &ConsoleLifetime::EndSession);
  connect(&window_, &ConsoleWindow::unloaded, this, [this] {
    if (running_) QCoreApplication::exit(0);
  });
}

ConsoleLifetime::~ConsoleLifetime() = default;

bool ConsoleLifetime::SignalsInstalled() const { return signals_->Installed(); }

int ConsoleLifetime::Run() {
  if (endedAtOnce_ || window_.IsUnloaded()) return 0;
  running_ = true;
  const int code = QCoreApplication::exec();
  running_ = false;
  return code;
}

void ConsoleLifetime::EndAtOnce() {
  endedAtOnce_ = true;
  // Also leaves a loop that the logic runs while it waits; while none runs, Run sees
  // EndedAtOnce instead.
  if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(0);
}

void ConsoleLifetime::EndSession() {
  if (endedAtOnce_) return;  // nothing was loaded that could be ended or stored
  window_.Sequence().EndSession(/*attended=*/false);
}

}  // namespace zk::qt
