#pragma once
// Hostorix without a window (`hostorix --headless`), for machines without a desktop: the same
// logic, started from the stored settings, and logging starts at once. Every log line is
// written to standard output with its time stamp, in its colour on a terminal; messages go to
// standard error. SIGTERM, SIGHUP and SIGINT end the program the regular way: the end line is
// written and the log is saved as RTF in the working folder (else in the home folder), as the
// window does.
#include <map>
#include <string>
#include <vector>

#include "console/CommandLine.h"

namespace hostorix {

// The program's own options on the command line (both fronts take them).
std::vector<zk::ValueOption> CommandLineOptions();

// What the options ask for, checked.
struct CommandLineSettings {
  std::string host;           // empty: as stored
  int intervalPosition = -1;  // position in the interval list; -1: as stored
};

// Returns false with a German error text when a value does not fit.
bool ReadCommandLineSettings(const std::map<std::string, std::string>& values,
                             CommandLineSettings& settings, std::string& error);

class Form1;
// Puts the settings into the controls, as the user would (after the start-up, which loaded
// the stored ones; each change is stored at once).
void ApplyCommandLineSettings(Form1& form, const CommandLineSettings& settings);

struct ConsoleRunOptions {
  int tickMs = 0;     // 0: 1000
  int probePort = 0;  // 0: 80
};

// Runs the console front until it ends; returns the exit code.
int RunConsole(const CommandLineSettings& settings, const ConsoleRunOptions& options);

}  // namespace hostorix
