#pragma once
// Telvira without a window (`telvira --headless`), for machines without a desktop: the same
// logic and update cycle, started from the stored settings. Every status text is a
// time-stamped line on standard output, every message one on standard error; a question takes
// the answer that changes nothing, and the beta report is not asked. SIGTERM, SIGHUP and
// SIGINT end the program the regular way, which stores the settings.
//
// The program's options on the command line set the login and the choices as if they had
// been entered in the window (and, like those, are stored at the end); both fronts take them.
#include <map>
#include <string>
#include <vector>

#include "MainWindow.h"
#include "console/CommandLine.h"

namespace telvira::ui {

// The program's own options on the command line.
std::vector<zk::ValueOption> CommandLineOptions();

// What the options ask for, checked: nothing set is left as stored.
struct CommandLineSettings {
  std::map<int, std::string> ftpFields;  // index into Main::FtpTB
  int updateType = -1;                   // 0 automatic, 1 timer
  int accessType = -1;                   // 0 dial-in, 1 router
  int linkType = -1;                     // 0 .CNF link, 1 .TXT include
};

// Reads the option values (the password from the file the option names: its first line, of
// at most 4096 bytes).
// Returns false with a German error text when a value does not fit.
bool ReadCommandLineSettings(const std::map<std::string, std::string>& values,
                             CommandLineSettings& settings, std::string& error);

// Puts the settings into the controls, as the user would (after the start-up, which loaded
// the stored ones).
void ApplyCommandLineSettings(Main& main, const CommandLineSettings& settings);

// Runs the console front until it ends; returns the exit code.
int RunConsole(Services services, const CommandLineSettings& settings, int tickMs);

}  // namespace telvira::ui
