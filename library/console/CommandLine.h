#pragma once
// The command line of both programs: `--help`, `--version`, `--headless` (the console front),
// the program's own options with a value, Qt's own options for the window
// (-platform, -display, -style, ...), and plain words, which reach the program as its command
// line (App().CommandLine(), e.g. "/AUTOSTART"). It is read before Qt starts, so that --help
// and --version work without a display.
#include <map>
#include <string>
#include <vector>

#include "runtime/App.h"

namespace zk {

struct ValueOption {
  std::string name;       // "--host"
  std::string valueName;  // "NAME", in the help text; empty: a switch without a value
                          // ("--csv"), given as values[name] == ""
  std::string help;       // one line of German text
};

struct CommandLineSpec {
  std::string command;  // "telvira": the name the user types
  std::string title;    // "Telvira"
  AppVersion version;
  std::string summary;                    // what the program does, German, one paragraph
  std::string headlessHelp;               // what --headless does for this program; empty: the
                                          // program has no console front (no --headless)
  std::vector<ValueOption> valueOptions;  // the program's own options
  // Further lines for the help text: a word or option and what it does.
  std::vector<std::pair<std::string, std::string>> moreHelp;
};

struct CommandLine {
  enum class Action { kRun, kHelp, kVersion, kError };
  Action action = Action::kRun;
  bool headless = false;
  std::map<std::string, std::string> values;  // value options given, by name
  std::vector<std::string> words;             // the program's own command line, in order
  std::vector<std::string> qtOptions;         // Qt's options with their values, in order
  std::string error;                          // for kError: what is wrong, German
};

// Reads argv[1..argc-1]. "--" ends the options (the rest are words); "--name=value" and
// "--name value" both give a value.
CommandLine ParseCommandLine(const CommandLineSpec& spec, int argc, const char* const* argv);

// "Telvira 1.99.7".
std::string VersionText(const CommandLineSpec& spec);
// The help text; its last line names the help page when there is one ("Hilfe: <path>").
std::string HelpText(const CommandLineSpec& spec, const std::string& helpPage);
// "<command>: <error>" and the hint to --help, two lines; control characters in the error
// (it may quote what was typed) are shown as blanks.
std::string ErrorText(const CommandLineSpec& spec, const std::string& error);

// For the programs' main(): prints the help (standard output), the version (standard output)
// or the error (standard error) and returns the exit code (0, 0, 2); -1 when the program is to
// run. helpPage: the program's help page, empty when it has none.
int AnswerCommandLine(const CommandLineSpec& spec, const CommandLine& line,
                      const std::string& helpPage);

// Prints the error as AnswerCommandLine does and returns 2.
int AnswerCommandLineError(const CommandLineSpec& spec, const std::string& error);

// The arguments to start Qt with: the program's name, then Qt's options (the window only; a
// console front leaves them out), then the words.
std::vector<std::string> QtArguments(const char* program, const CommandLine& line);

}  // namespace zk
