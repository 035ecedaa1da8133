#pragma once
// Helpers of the desktop tests: an event loop that runs until something is true, environment
// variables for one test, recording ports, form events, and test icons.
#include <QByteArray>
#include <QColor>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QIcon>
#include <QPixmap>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ZKSAMMLUNG/Shell.h"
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

// Deletes the widgets whose deleteLater has run (closed dialogs with WA_DeleteOnClose).
inline void RunDeferredDeletes() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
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

// Records what the library hands to the desktop's URL handler.
class RecordingLauncher : public LauncherPort {
 public:
  std::vector<std::pair<std::string, int>> opened;
  void OpenUrl(const std::string& url, int showCommand) override {
    opened.emplace_back(url, showCommand);
  }
};

// Form events of a main window: the close box cancels the close and hides the window, as both
// programs do; every other reason lets the window unload.
class HidingEvents : public FormEvents {
 public:
  std::function<void()> hide;
  std::vector<std::string> log;
  void Form_Load() override { log.push_back("load"); }
  void Form_QueryUnload(bool& cancel, int reason) override {
    log.push_back("query:" + std::to_string(reason));
    if (reason == kUnloadCloseBox) {
      cancel = true;
      if (hide) hide();
    }
  }
  void Form_Unload() override { log.push_back("unload"); }
};

// A one-coloured icon.
inline QIcon ColourIcon(const QColor& colour) {
  QPixmap pixmap(16, 16);
  pixmap.fill(colour);
  return QIcon(pixmap);
}

}  // namespace zk::qt::test
