// `hostorix --headless` on a terminal (a pseudo-terminal): successes in the terminal's blue,
// failures in its red, black lines in the terminal's own colour; with NO_COLOR or TERM=dumb
// none at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <string>
#include <vector>

#include "Sandbox.h"

namespace hostorix::test {
namespace {

// The program on the far end of a pseudo-terminal; the test reads what the terminal shows.
class TerminalRun {
 public:
  TerminalRun(const Sandbox& sandbox, const QStringList& args, const QProcessEnvironment& env) {
    // Everything the child needs is made before the fork: after it only chdir and exec.
    std::vector<std::string> argStrings{sandbox.Program().toStdString()};
    for (const QString& a : args) argStrings.push_back(a.toStdString());
    std::vector<std::string> envStrings;
    for (const QString& e : env.toStringList()) envStrings.push_back(e.toStdString());
    std::vector<char*> argv, envp;
    for (std::string& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string work = sandbox.Path("work").toStdString();

    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
      if (::chdir(work.c_str()) == 0) ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    if (pid < 0) return;
    pid_ = pid;
    master_ = master;
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    notifier_ = new QSocketNotifier(master_, QSocketNotifier::Read);
    QObject::connect(notifier_, &QSocketNotifier::activated, [this] { Read(); });
  }
  ~TerminalRun() {
    delete notifier_;
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    if (master_ >= 0) ::close(master_);
  }
  TerminalRun(const TerminalRun&) = delete;
  TerminalRun& operator=(const TerminalRun&) = delete;

  bool Started() const { return pid_ > 0; }
  bool Running() {
    if (ended_) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      ended_ = true;
      status_ = status;
      return false;
    }
    return true;
  }
  bool WaitFor(const std::string& text) {
    RunUntil([&] { return shown.find(text) != std::string::npos || !Running(); });
    return shown.find(text) != std::string::npos;
  }
  // SIGTERM; true when the program has ended and everything it wrote is read.
  bool Terminate() {
    if (::kill(pid_, SIGTERM) != 0) return false;
    if (!RunUntil([&] { return !Running(); })) return false;
    Read();
    return true;
  }
  bool ExitedWith(int code) const {
    return ended_ && WIFEXITED(status_) && WEXITSTATUS(status_) == code;
  }

  std::string shown;  // what reached the terminal

 private:
  void Read() {
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n > 0) {
        shown.append(buffer, static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      // EIO: the far end is closed, the program has ended.
      if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) notifier_->setEnabled(false);
      return;
    }
  }

  pid_t pid_ = -1;
  int master_ = -1;
  QSocketNotifier* notifier_ = nullptr;
  bool ended_ = false;
  int status_ = 0;
};

const std::string kOnline = "OK: 127.0.0.1 ist online.";
const std::string kOffline = "ERROR: 127.0.0.1 ist nicht erreichbar!";
const std::string kReset = "\x1b[0m";

// The terminal's line that holds the text.
std::string LineWith(const std::string& shown, const std::string& text) {
  for (const std::string& line : Lines(QByteArray::fromStdString(shown))) {
    if (line.find(text) != std::string::npos) return line;
  }
  return {};
}

struct TerminalCase {
  const char* name;
  const char* term;
  const char* noColour;  // nullptr: unset
  bool colours;
};

TEST(HostorixTerminalTest, SuccessesBlueFailuresRedOnATerminalThatTakesColours) {
  const TerminalCase cases[] = {
      {"xterm", "xterm-256color", nullptr, true},
      {"NO_COLOR", "xterm-256color", "1", false},
      {"dumb terminal", "dumb", nullptr, false},
  };
  for (const TerminalCase& c : cases) {
    SCOPED_TRACE(c.name);
    Listener listener;
    ASSERT_TRUE(listener.Listen()) << listener.Error().toStdString();
    Sandbox sandbox;
    ASSERT_TRUE(sandbox.Valid());
    QProcessEnvironment env = sandbox.Environment();
    env.insert(QStringLiteral("HOSTORIX_PROBE_PORT"), QString::number(listener.Port()));
    env.insert(QStringLiteral("TERM"), QLatin1String(c.term));
    if (c.noColour != nullptr) env.insert(QStringLiteral("NO_COLOR"), QLatin1String(c.noColour));

    TerminalRun run(sandbox, {"--headless", "--host", "127.0.0.1", "--interval", "10"}, env);
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(run.WaitFor(kOnline)) << run.shown;
    listener.Stop();
    ASSERT_TRUE(run.WaitFor(kOffline)) << run.shown;
    ASSERT_TRUE(run.Terminate()) << run.shown;
    EXPECT_TRUE(run.ExitedWith(0)) << run.shown;

    const std::string online = LineWith(run.shown, kOnline);
    const std::string offline = LineWith(run.shown, kOffline);
    const std::string started = LineWith(run.shown, "gestartet.");
    const std::string saved = LineWith(run.shown, "Protokoll gespeichert: ");
    ASSERT_FALSE(saved.empty()) << run.shown;
    if (c.colours) {
      // The whole line, time stamp included, in the colour; reset at its end.
      EXPECT_EQ(online.rfind("\x1b[34m", 0), 0u) << online;
      EXPECT_TRUE(Stamped(online.substr(5))) << online;
      EXPECT_EQ(online.substr(online.size() - kReset.size()), kReset) << online;
      EXPECT_EQ(offline.rfind("\x1b[31m", 0), 0u) << offline;
      EXPECT_EQ(offline.substr(offline.size() - kReset.size()), kReset) << offline;
      // Black lines stay in the terminal's own colour.
      EXPECT_TRUE(Stamped(started)) << started;
      EXPECT_EQ(started.find('\x1b'), std::string::npos) << started;
      EXPECT_EQ(saved.find('\x1b'), std::string::npos) << saved;
    } else {
      EXPECT_EQ(run.shown.find('\x1b'), std::string::npos) << run.shown;
      EXPECT_TRUE(Stamped(online)) << online;
      EXPECT_TRUE(Stamped(offline)) << offline;
    }
  }
}

}  // namespace
}  // namespace hostorix::test
