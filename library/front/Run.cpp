/*
 * Takes a program from argv to its exit code. The command line is answered or rejected before Qt
 * starts; then the folders and test hooks are read, Qt and the running application are set up, and
 * the headless flag picks the console or the window front. App() is installed only for the front's
 * run and cleared before returning.
 */
#include "Run.h"

#include <QCoreApplication>
#include <QString>
#include <string>

#include "ConsoleFront.h"
#include "TestHooks.h"
#include "WindowFront.h"
#include "ZKSAMMLUNG/Shell.h"
#include "console/CommandLine.h"
#include "platform/QtApplication.h"
#include "platform/QtStart.h"
#include "runtime/App.h"
#include "runtime/UserFolders.h"

namespace zk {

int RunProgram(Program& program, int argc, char* argv[]) {
  const CommandLineSpec& spec = program.Spec();
  const CommandLine commandLine = ParseCommandLine(spec, argc, argv);
  // A non-negative code means the command line has already been answered, so the program returns
  // it without starting Qt.
  if (const int code = AnswerCommandLine(spec, commandLine, FindHelpPage({})); code >= 0) {
    return code;
  }
  if (std::string error; !program.ReadOptions(commandLine, error)) {
    return AnswerCommandLineError(spec, error);
  }
  const UserFolders folders = UserFoldersOfProcess();
  const qt::TestHooks hooks =
      qt::ReadTestHooks(spec.command, program.ShortestTickMs(), program.LongestTickMs());

  const qt::QtStart qt(argv[0], commandLine);
  // The name the user types, as the program file and its menu entry are called.
  QCoreApplication::setApplicationName(QString::fromStdString(spec.command));
  QCoreApplication::setApplicationVersion(QStringLiteral("%1.%2.%3")
                                              .arg(spec.version.major)
                                              .arg(spec.version.minor)
                                              .arg(spec.version.revision));
  // Takes the instance lock; a second instance learns here that the first one runs.
  qt::QtApplication application(spec.title, spec.version, folders);
  SetApp(&application);

  int code = 0;
  // The console front needs no separate Load call, because its Run loads the window itself.
  if (commandLine.headless) {
    qt::ConsoleFront front(program, qt::ConsoleFrontOptions{hooks, {}, nullptr});
    code = front.Run();
  } else {
    qt::WindowFrontOptions options;
    options.hooks = hooks;
    qt::WindowFront front(program, std::move(options));
    front.Load();
    code = front.Run();
  }
  SetApp(nullptr);
  return code;
}

}  // namespace zk
