#include "SessionEnd.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QList>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>
#include <array>
#include <cerrno>
#include <csignal>

#ifndef QT_NO_SESSIONMANAGER
#include <QSessionManager>
#endif

#include "FormWindow.h"
#include "ProgramLifetime.h"

namespace zk::qt {
namespace {

constexpr std::array<int, 3> kSessionSignals = {SIGTERM, SIGHUP, SIGINT};

// The write end of the socket pair, read by the signal handler; -1 while none is installed.
volatile sig_atomic_t g_writeFd = -1;
int g_readFd = -1;
bool g_active = false;
struct sigaction g_previous[kSessionSignals.size()];

// Async-signal-safe: one write of one byte, errno preserved. A full socket drops the byte,
// which loses nothing: one pending byte already asks for the session end.
extern "C" void OnSessionSignal(int signo) {
  const int savedErrno = errno;
  const int fd = g_writeFd;
  if (fd >= 0) {
    const char byte = static_cast<char>(signo);
    [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
  }
  errno = savedErrno;
}

bool SetNonBlockingCloseOnExec(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return false;
  const int fdFlags = ::fcntl(fd, F_GETFD);
  return fdFlags >= 0 && ::fcntl(fd, F_SETFD, fdFlags | FD_CLOEXEC) >= 0;
}

}  // namespace

SessionEnd::SessionEnd(FormWindow& mainWindow, QObject* parent)
    : QObject(parent), mainWindow_(mainWindow) {
#ifndef QT_NO_SESSIONMANAGER
  connect(qApp, &QGuiApplication::commitDataRequest, this, &SessionEnd::OnCommitData,
          Qt::DirectConnection);
#endif
  if (g_active) return;  // another SessionEnd owns the signals
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return;
  if (!SetNonBlockingCloseOnExec(fds[0]) || !SetNonBlockingCloseOnExec(fds[1])) {
    ::close(fds[0]);
    ::close(fds[1]);
    return;
  }
  g_readFd = fds[1];
  g_writeFd = fds[0];
  g_active = true;
  notifier_ = new QSocketNotifier(g_readFd, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &SessionEnd::OnSignalByte);

  struct sigaction action = {};
  action.sa_handler = OnSessionSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kSessionSignals.size(); ++i) {
    ::sigaction(kSessionSignals[i], &action, &g_previous[i]);
  }
  installed_ = true;
}

SessionEnd::~SessionEnd() {
  if (!installed_) return;
  // Handlers first, then the descriptors: no signal may write into a closed or reused one.
  for (std::size_t i = 0; i < kSessionSignals.size(); ++i) {
    ::sigaction(kSessionSignals[i], &g_previous[i], nullptr);
  }
  const int writeFd = g_writeFd;
  g_writeFd = -1;
  delete notifier_;
  notifier_ = nullptr;
  ::close(writeFd);
  ::close(g_readFd);
  g_readFd = -1;
  g_active = false;
}

void SessionEnd::OnSignalByte() {
  // Take every byte that is there before anything else runs: signals that came together ask
  // once, and a question the request opens does not see this notifier fire again for them.
  char buffer[64];
  bool any = false;
  for (;;) {
    const ssize_t n = ::read(g_readFd, buffer, sizeof buffer);
    if (n > 0) {
      any = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  if (any) EndSession();
}

bool SessionEnd::EndSession() {
  emit sessionEndRequested();
  if (!mainWindow_.IsUnloaded()) mainWindow_.RequestClose(kUnloadSessionEnd);
  if (!mainWindow_.IsUnloaded()) return false;
  // Closing one window may delete others (a dialog that owns a dialog): watch each.
  QList<QPointer<QWidget>> windows;
  for (QWidget* w : QApplication::topLevelWidgets()) windows.append(w);
  for (const QPointer<QWidget>& w : windows) {
    if (w && w != &mainWindow_ && IsOpenProgramWindow(w)) w->close();
  }
  return true;
}

#ifndef QT_NO_SESSIONMANAGER
void SessionEnd::OnCommitData(QSessionManager& manager) {
  const bool mayAsk = manager.allowsInteraction();
  const bool ended = EndSession();
  if (mayAsk) manager.release();
  if (!ended) manager.cancel();
}
#endif

}  // namespace zk::qt
