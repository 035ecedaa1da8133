#pragma once
// Helpers of the platform tests: an event loop that runs until something is true, an
// answerer for the next modal message box, scoped environment variables, and recording
// form events.
#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

#include "runtime/App.h"
#include "runtime/Ports.h"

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

// Calls act with the next application-modal message box once it is open (from a timer inside
// the box's own event loop, as a user's click would come).
void WhenMessageBoxOpens(std::function<void(QMessageBox*)> act);

// Sets (or with unset, removes) an environment variable for the scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const QByteArray& value, bool unset = false);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  bool had_;
  QByteArray old_;
};

// An application with a fixed title, installed for the scope.
class ScopedTitle : public ProcessApplication {
 public:
  explicit ScopedTitle(const std::string& title) : ProcessApplication(title, {1, 2, 3}) {
    SetApp(this);
  }
  ~ScopedTitle() override { SetApp(nullptr); }
  ScopedTitle(const ScopedTitle&) = delete;
  ScopedTitle& operator=(const ScopedTitle&) = delete;
};

// Records the form events as "load", "query:<reason>", "unload"; onQuery decides the cancel
// flag (default: let the close go ahead).
class RecordingEvents : public FormEvents {
 public:
  std::vector<std::string> log;
  std::function<void(bool& cancel, int reason)> onQuery;
  std::function<void()> onUnload;
  void Form_Load() override { log.push_back("load"); }
  void Form_QueryUnload(bool& cancel, int reason) override {
    log.push_back("query:" + std::to_string(reason));
    if (onQuery) onQuery(cancel, reason);
  }
  void Form_Unload() override {
    log.push_back("unload");
    if (onUnload) onUnload();
  }
};

// Path of this test program, for helper processes (see Helpers.cpp).
QString TestProgramPath();
// Output of a helper run of this program: arguments after the helper's name.
struct HelperResult {
  int exitCode = -1;
  QString out;
};
HelperResult RunHelper(const QStringList& args, const QStringList& extraEnv = {});

// Helper modes; main() dispatches argv[1] starting with "--zk-" here.
int RunHelperMode(int argc, char** argv);

}  // namespace zk::qt::test
