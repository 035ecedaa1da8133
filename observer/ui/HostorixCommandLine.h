#pragma once
// What Hostorix reads from its command line and shows of itself on the desktop, the same for
// its Linux program (Hostorix.h) and its Windows program (observer/win): the command line's
// help and options, checked, and how they reach the controls; the desktop settings.
#include <map>
#include <string>
#include <vector>

#include "Form1.h"
#include "console/CommandLine.h"
#include "front/Program.h"
#include "front/TestHooks.h"

namespace hostorix {

// The program's own options on the command line (both flavours take them).
std::vector<zk::ValueOption> CommandLineOptions();

// What the options ask for, checked.
struct CommandLineSettings {
  std::string host;           // empty: as stored
  int intervalPosition = -1;  // position in the interval list; -1: as stored
  bool csvLog = false;        // --csv: tick "CSV-Protokoll"
};

// Returns false with a German error text when a value does not fit.
bool ReadCommandLineSettings(const std::map<std::string, std::string>& values,
                             CommandLineSettings& settings, std::string& error);

// Puts the settings into the controls, as the user would (after the start-up, which loaded
// the stored ones; each change is stored at once).
void ApplyCommandLineSettings(Form1& form, const CommandLineSettings& settings);

// Hostorix's command line: name, title, version, help texts, its own options.
zk::CommandLineSpec HostorixCommandLineSpec();

// Follows the log for a test that traces the run (<NAME>_TRACE): each appended line goes to the
// trace as "log", its colour as six hex digits, a TAB, its text.
zk::Connection TraceLogLines(ResultLog& log, zk::qt::Trace& trace);

// The desktop settings: the about line, the icon, the tray's left press brings the window back,
// no status lines on the console.
zk::DesktopSettings HostorixDesktopSettings();

}  // namespace hostorix
