#include "SignalPipe.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>

namespace zk::qt {
namespace {

constexpr std::array<int, 3> kEndSignals = {SIGTERM, SIGHUP, SIGINT};

// The write end of the socket pair, read by the signal handler; -1 while none is installed.
volatile sig_atomic_t g_writeFd = -1;
int g_readFd = -1;
bool g_active = false;
struct sigaction g_previous[kEndSignals.size()];

// Async-signal-safe: one write of one byte, errno preserved. A full socket drops the byte,
// which loses nothing: one pending byte already reports the signal.
extern "C" void OnEndSignal(int signo) {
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

SignalPipe::SignalPipe(QObject* parent) : QObject(parent) {
  if (g_active) return;  // another SignalPipe owns the signals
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
  connect(notifier_, &QSocketNotifier::activated, this, &SignalPipe::OnByte);

  struct sigaction action = {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kEndSignals.size(); ++i) {
    ::sigaction(kEndSignals[i], &action, &g_previous[i]);
  }
  installed_ = true;
}

SignalPipe::~SignalPipe() {
  if (!installed_) return;
  // Handlers first, then the descriptors: no signal may write into a closed or reused one.
  for (std::size_t i = 0; i < kEndSignals.size(); ++i) {
    ::sigaction(kEndSignals[i], &g_previous[i], nullptr);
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

void SignalPipe::OnByte() {
  // Take every byte that is there before anything else runs: signals that came together are
  // reported once, and whatever `received` starts does not see this notifier fire for them.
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
  if (any) emit received();
}

}  // namespace zk::qt
