#pragma once
// Helpers of the platform tests: an answerer for the next modal message box, an installed
// application and recording form events, besides the shared event-loop and environment helpers.
#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

#include "QtTestSupport.h"
#include "runtime/App.h"
#include "runtime/Ports.h"

namespace zk::qt::test {

// Calls act with the next application-modal message box once it is open (from a timer inside
// the box's own event loop, as a user's click would come).
void WhenMessageBoxOpens(std::function<void(QMessageBox*)> act);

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
