/*
 * Reads argv before Qt starts and sorts each argument into help or version requests, --headless,
 * the spec's own value options, Qt's window options, or plain words. The first bad option stops
 * parsing with kError. AnswerCommandLine then prints the help, version or error and returns the
 * exit code, or -1 when the program should run. In that case QtArguments builds Qt's argument list
 * from the parsed line. HelpText lays out its options in two columns through AddHelpLine.
 */
#include "CommandLine.h"

#include <cstdio>
#include <string_view>

#include "Console.h"
#include "ZKSAMMLUNG2DIVFU/Version.h"

namespace zk {
namespace {

// Qt's options for a window program: those that take a value, and those that do not.
constexpr std::string_view kQtValueOptions[] = {"-platform",
                                                "-platformpluginpath",
                                                "-platformtheme",
                                                "-plugin",
                                                "-qwindowgeometry",
                                                "-qwindowicon",
                                                "-qwindowtitle",
                                                "-display",
                                                "-geometry",
                                                "-title",
                                                "-name",
                                                "-style",
                                                "-stylesheet",
                                                "-session",
                                                "-qmljsdebugger"};
// These Qt flags take no value and are passed on unchanged.
constexpr std::string_view kQtFlags[] = {"-reverse", "-widgetcount", "-nograb",
                                         "-dograb",  "-sync",        "-testability"};

bool IsQtValueOption(std::string_view name) {
  for (const std::string_view o : kQtValueOptions) {
    if (o == name) return true;
  }
  return false;
}

bool IsQtFlag(std::string_view name) {
  for (const std::string_view o : kQtFlags) {
    if (o == name) return true;
  }
  return false;
}

// Names are compared exactly, dashes included; with duplicates the first entry wins.
const ValueOption* FindValueOption(const CommandLineSpec& spec, std::string_view name) {
  for (const ValueOption& o : spec.valueOptions) {
    if (o.name == name) return &o;
  }
  return nullptr;
}

// The returned line carries only the error; any words and options parsed so far are dropped.
CommandLine Failed(std::string error) {
  CommandLine line;
  line.action = CommandLine::Action::kError;
  line.error = std::move(error);
  return line;
}

// The text is wrapped in typographic opening and closing quotation marks, written as UTF-8.
std::string Quoted(std::string_view text) { return "\u201E" + std::string(text) + "\u201C"; }

// Characters, not bytes (umlauts are two bytes each).
std::size_t Width(std::string_view text) {
  // Every byte that is not a continuation byte (10xxxxxx) counts as one character: "für" is 4
  // bytes but width 3.
  std::size_t width = 0;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0u) != 0x80u) ++width;
  }
  return width;
}

// "  left    right", the right side wrapped at blanks into its column.
void AddHelpLine(std::string& text, const std::string& left, const std::string& right) {
  constexpr std::size_t kColumn = 20;
  constexpr std::size_t kWidth = 100;
  std::string line = "  " + left;
  // The left side shares the line only when at least two blanks remain before column 20, so left
  // may be at most 16 characters. "--host NAME" is padded to column 20; a longer left side puts
  // the help text on the next line, indented 20.
  if (Width(line) + 2 <= kColumn) {
    line += std::string(kColumn - Width(line), ' ');
  } else {
    line += "\n" + std::string(kColumn, ' ');
  }
  // used counts characters on the current line. A word that would pass column 100 starts a new
  // line, but the first word of a line is always taken, so a word longer than 80 characters stays
  // whole.
  std::size_t used = kColumn;
  bool first = true;
  std::string_view rest = right;
  while (!rest.empty()) {
    const std::size_t blank = rest.find(' ');
    const std::string_view word = rest.substr(0, blank);
    // Splitting is at single blanks, so two blanks in a row give an empty word and keep the extra
    // blank.
    rest = blank == std::string_view::npos ? std::string_view{} : rest.substr(blank + 1);
    if (!first && used + 1 + Width(word) > kWidth) {
      line += "\n" + std::string(kColumn, ' ');
      used = kColumn;
      first = true;
    }
    if (!first) {
      line += ' ';
      ++used;
    }
    line += word;
    used += Width(word);
    first = false;
  }
  text += line + "\n";
}

}  // namespace

// Help and version are only noted during the loop. "--version --help" therefore gives help, and an
// unknown option anywhere still gives an error. A null argv entry counts as an empty word.
CommandLine ParseCommandLine(const CommandLineSpec& spec, int argc, const char* const* argv) {
  CommandLine line;
  bool help = false;
  bool version = false;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i] != nullptr ? argv[i] : "";
    // These are words: everything after "--", an empty argument, anything not starting with '-',
    // and a lone "-".
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      line.words.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      help = true;
      continue;
    }
    if (arg == "--version") {
      version = true;
      continue;
    }
    // --headless is an option only when the spec has headless help; otherwise it goes on to the
    // checks below and usually ends as an unknown option.
    if (arg == "--headless" && !spec.headlessHelp.empty()) {
      line.headless = true;
      continue;
    }
    // A value option, as "--name=value" or "--name value".
    const std::size_t equals = arg.find('=');
    // Without '=' the name is the whole argument.
    const std::string_view name = arg.substr(0, equals);
    // A switch given "=value" is an error. A valued option takes the text after the first '='
    // ("--host=a=b" gives "a=b") or the next argument even if it starts with '-'. Repeating an
    // option overwrites its earlier value.
    if (const ValueOption* option = FindValueOption(spec, name)) {
      if (option->valueName.empty()) {
        if (equals != std::string_view::npos) {
          return Failed("Option " + Quoted(name) + " nimmt keinen Wert.");
        }
        line.values[option->name] = std::string();
      } else if (equals != std::string_view::npos) {
        line.values[option->name] = std::string(arg.substr(equals + 1));
      } else if (i + 1 < argc && argv[i + 1] != nullptr) {
        line.values[option->name] = argv[++i];
      } else {
        return Failed("Option " + Quoted(name) + " braucht einen Wert (" + option->valueName +
                      ").");
      }
      continue;
    }
    // Qt's own options ("-style fusion", "-style=fusion", "-reverse").
    if (IsQtFlag(arg) || (IsQtValueOption(name) && equals != std::string_view::npos)) {
      line.qtOptions.emplace_back(arg);
      continue;
    }
    // Without '=', the next argument is the value, and both are passed on in order.
    if (IsQtValueOption(arg)) {
      if (i + 1 >= argc || argv[i + 1] == nullptr) {
        return Failed("Option " + Quoted(arg) + " braucht einen Wert.");
      }
      line.qtOptions.emplace_back(arg);
      line.qtOptions.emplace_back(argv[++i]);
      continue;
    }
    return Failed("unbekannte Option " + Quoted(arg));
  }
  // Help wins over version.
  if (help) {
    line.action = CommandLine::Action::kHelp;
  } else if (version) {
    line.action = CommandLine::Action::kVersion;
  }
  return line;
}

std::string VersionText(const CommandLineSpec& spec) {
  // Style 1 gives the bare number, so the text reads e.g. "Telvira 1.99.7".
  return spec.title + " " + VersionString(1, spec.version);
}

std::string HelpText(const CommandLineSpec& spec, const std::string& helpPage) {
  std::string text = "Aufruf: " + spec.command + " [OPTION]...\n";
  text += spec.summary + "\n\nOptionen:\n";
  // The order is --headless, the program's options, help, version, then moreHelp.
  if (!spec.headlessHelp.empty()) AddHelpLine(text, "--headless", spec.headlessHelp);
  for (const ValueOption& o : spec.valueOptions) {
    AddHelpLine(text, o.valueName.empty() ? o.name : o.name + " " + o.valueName, o.help);
  }
  AddHelpLine(text, "-h, --help", "diese Hilfe zeigen und beenden");
  AddHelpLine(text, "--version", "die Versionsnummer zeigen und beenden");
  for (const auto& [left, right] : spec.moreHelp) AddHelpLine(text, left, right);
  if (!helpPage.empty()) text += "\nHilfe: " + helpPage + "\n";
  return text;
}

std::string ErrorText(const CommandLineSpec& spec, const std::string& error) {
  // The error may quote what was typed: shown, never obeyed by the terminal.
  return spec.command + ": " + qt::ConsoleOutput::Printable(error) + "\n" +
         Quoted(spec.command + " --help") + " zeigt alle Optionen.\n";
}

int AnswerCommandLine(const CommandLineSpec& spec, const CommandLine& line,
                      const std::string& helpPage) {
  // Help and version are flushed before returning 0; an error returns 2; kRun breaks out and
  // returns -1.
  switch (line.action) {
    case CommandLine::Action::kHelp:
      std::fputs(HelpText(spec, helpPage).c_str(), stdout);
      std::fflush(stdout);
      return 0;
    case CommandLine::Action::kVersion:
      std::fputs((VersionText(spec) + "\n").c_str(), stdout);
      std::fflush(stdout);
      return 0;
    case CommandLine::Action::kError:
      std::fputs(ErrorText(spec, line.error).c_str(), stderr);
      return 2;
    case CommandLine::Action::kRun:
      break;
  }
  return -1;
}

int AnswerCommandLineError(const CommandLineSpec& spec, const std::string& error) {
  // A kError line is built so the text matches that of parse errors; there is no help page here.
  CommandLine failed;
  failed.action = CommandLine::Action::kError;
  failed.error = error;
  return AnswerCommandLine(spec, failed, {});
}

std::vector<std::string> QtArguments(const char* program, const CommandLine& line) {
  std::vector<std::string> args;
  args.emplace_back(program != nullptr ? program : "");
  // The program name comes first, with null giving ""; a headless run leaves out Qt's options; the
  // words follow in order.
  if (!line.headless) args.insert(args.end(), line.qtOptions.begin(), line.qtOptions.end());
  args.insert(args.end(), line.words.begin(), line.words.end());
  return args;
}

}  // namespace zk
