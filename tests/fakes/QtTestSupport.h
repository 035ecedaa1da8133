#pragma once
// Helpers of the Qt tests: an event loop that runs until something is true, and environment
// variables set for one scope.
#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <functional>

namespace zk::qt::test {

// A generous bound: only a broken behaviour ever gets near it.
inline constexpr int kPatienceMs = 30000;

// Runs the event loop until done() is true or the patience is used up; returns done().
inline bool RunUntil(const std::function<bool()>& done, int patienceMs = kPatienceMs) {
  QDeadlineTimer deadline(patienceMs);
  while (!done() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
  }
  return done();
}

// Sets (or with unset, removes) an environment variable for the scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const QByteArray& value, bool unset = false)
      : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
    if (unset) {
      qunsetenv(name);
    } else {
      qputenv(name, value);
    }
  }
  ~ScopedEnv() {
    if (had_) {
      qputenv(name_, old_);
    } else {
      qunsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  bool had_;
  QByteArray old_;
};

}  // namespace zk::qt::test
