#pragma once
// The start of both programs: their main() is RunProgram(program, argc, argv).
//
// It reads the command line before Qt starts (--help, --version and a wrong option are
// answered without a display), lets the program read its own options, resolves the user's
// folders once (UserFoldersOfProcess), reads the test hooks, starts Qt (a QCoreApplication for
// --headless, a QApplication for the window), installs the running program as App() (its name,
// version, folders and the instance lock) and runs the console front or the window front.
#include "Program.h"

namespace zk {

int RunProgram(Program& program, int argc, char* argv[]);

}  // namespace zk
