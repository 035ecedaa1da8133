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

#include "Fakes.h"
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

using zk::fake::RecordingEvents;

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
