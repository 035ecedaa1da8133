// The command line both programs read before Qt starts: the actions, the program's value
// options, Qt's own options, the words; the help, version and error texts.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "console/CommandLine.h"

namespace zk {
namespace {

using Words = std::vector<std::string>;
using Values = std::map<std::string, std::string>;
using Action = CommandLine::Action;

// The spec the parse cases are checked against. --host and --interval take a value, shown in the
// help as NAME and SEK. --csv has an empty argument name, and the cases below show that this makes
// it a switch: it takes no "=value" and is stored with an empty string. The version {1, 0, 11}
// appears as "1.0.11" in the version text.
CommandLineSpec Hostorix() {
  CommandLineSpec spec;
  spec.command = "hostorix";
  spec.title = "Hostorix";
  spec.version = {1, 0, 11};
  spec.summary = "Beobachtet Ihren Web-Server.";
  spec.headlessHelp = "ohne Fenster auf der Konsole laufen";
  spec.valueOptions = {{"--host", "NAME", "diesen Server beobachten"},
                       {"--interval", "SEK", "Abstand der Tests in Sekunden"},
                       {"--csv", "", "auch ein CSV-Protokoll schreiben"}};
  return spec;
}

// Builds argv as main would get it: a fixed program path, then pointers into the strings of args,
// then a terminating null that the count (size minus one) leaves out. For {"-h"} the count is 2.
// The pointers borrow args' storage, so they are valid only while args lives.
CommandLine Parse(const CommandLineSpec& spec, const Words& args) {
  std::vector<const char*> argv{"/opt/hostorix/hostorix"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  return ParseCommandLine(spec, static_cast<int>(argv.size()) - 1, argv.data());
}

// getline splits at '\n' and drops it, so a trailing newline adds no empty last line: "a\nb\n"
// gives {"a", "b"}.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Characters, counted as a terminal shows them (UTF-8).
std::size_t Chars(const std::string& text) {
  std::size_t n = 0;
  // Counts each byte that is not a UTF-8 continuation byte (bit pattern 10xxxxxx). "ü" is C3 BC
  // and only C3 counts, so "Grüße" counts 5 although it is 7 bytes.
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0u) != 0x80u ? 1 : 0;
  return n;
}

// One row of the parse table. values, words and qtOptions are compared only when the expected
// action is not kError; errorPart is checked only when it is.
struct ParseCase {
  const char* name;
  Words args;
  Action action;
  bool headless;
  Values values;
  Words words;
  Words qtOptions;
  const char* errorPart;  // for kError: a part of the error text
};

TEST(CommandLineTest, ParsesActionsOptionsQtOptionsAndWords) {
  // The rules the cases pin down. The argument after a value option is its value even when it
  // looks like an option ("--host --headless"). After "--" everything is a word. Qt options keep
  // their order and any separate value. A later value replaces an earlier one. Any unknown option
  // wins over --help.
  const ParseCase cases[] = {
      {"nothing", {}, Action::kRun, false, {}, {}, {}, ""},
      {"help", {"--help"}, Action::kHelp, false, {}, {}, {}, ""},
      {"short help", {"-h"}, Action::kHelp, false, {}, {}, {}, ""},
      {"version", {"--version"}, Action::kVersion, false, {}, {}, {}, ""},
      {"help beats version", {"--version", "--help"}, Action::kHelp, false, {}, {}, {}, ""},
      {"headless", {"--headless"}, Action::kRun, true, {}, {}, {}, ""},
      {"value, two words",
       {"--host", "srv.example"},
       Action::kRun,
       false,
       {{"--host", "srv.example"}},
       {},
       {},
       ""},
      {"value with =",
       {"--host=srv.example"},
       Action::kRun,
       false,
       {{"--host", "srv.example"}},
       {},
       {},
       ""},
      {"empty value with =", {"--host="}, Action::kRun, false, {{"--host", ""}}, {}, {}, ""},
      {"value with = inside", {"--host=a=b"}, Action::kRun, false, {{"--host", "a=b"}}, {}, {}, ""},
      {"next argument is the value",
       {"--host", "--headless"},
       Action::kRun,
       false,
       {{"--host", "--headless"}},
       {},
       {},
       ""},
      {"a switch before a word and a value option",
       {"--csv", "/AUTOSTART", "--host", "a"},
       Action::kRun,
       false,
       {{"--csv", ""}, {"--host", "a"}},
       {"/AUTOSTART"},
       {},
       ""},
      {"last value counts",
       {"--interval=30", "--host", "a", "--interval", "60"},
       Action::kRun,
       false,
       {{"--host", "a"}, {"--interval", "60"}},
       {},
       {},
       ""},
      {"missing value",
       {"--headless", "--host"},
       Action::kError,
       false,
       {},
       {},
       {},
       "\u201E--host\u201C braucht einen Wert (NAME)"},
      {"missing value of the second",
       {"--host", "a", "--interval"},
       Action::kError,
       false,
       {},
       {},
       {},
       "\u201E--interval\u201C braucht einen Wert (SEK)"},
      {"-- ends the options",
       {"--headless", "--", "--help", "-style", "--bogus"},
       Action::kRun,
       true,
       {},
       {"--help", "-style", "--bogus"},
       {},
       ""},
      {"words in order",
       {"/AUTOSTART", "-", "", "zwei Worte"},
       Action::kRun,
       false,
       {},
       {"/AUTOSTART", "-", "", "zwei Worte"},
       {},
       ""},
      {"Qt option with value",
       {"-style", "fusion"},
       Action::kRun,
       false,
       {},
       {},
       {"-style", "fusion"},
       ""},
      {"Qt option with =", {"-style=fusion"}, Action::kRun, false, {}, {}, {"-style=fusion"}, ""},
      {"Qt flag", {"-reverse"}, Action::kRun, false, {}, {}, {"-reverse"}, ""},
      {"Qt option without its value",
       {"-platform"},
       Action::kError,
       false,
       {},
       {},
       {},
       "\u201E-platform\u201C braucht einen Wert"},
      {"Qt flag does not take =",
       {"-reverse=1"},
       Action::kError,
       false,
       {},
       {},
       {},
       "unbekannte Option \u201E-reverse=1\u201C"},
      {"all mixed, order kept",
       {"a", "-display", ":1", "--headless", "b", "-reverse", "--host=h", "-style=x", "c"},
       Action::kRun,
       true,
       {{"--host", "h"}},
       {"a", "b", "c"},
       {"-display", ":1", "-reverse", "-style=x"},
       ""},
      {"unknown long option",
       {"--bogus"},
       Action::kError,
       false,
       {},
       {},
       {},
       "unbekannte Option \u201E--bogus\u201C"},
      {"unknown short option",
       {"-x"},
       Action::kError,
       false,
       {},
       {},
       {},
       "unbekannte Option \u201E-x\u201C"},
      {"names are case-sensitive",
       {"--HOST", "a"},
       Action::kError,
       false,
       {},
       {},
       {},
       "unbekannte Option \u201E--HOST\u201C"},
      {"a switch takes no value",
       {"--csv=1"},
       Action::kError,
       false,
       {},
       {},
       {},
       "\u201E--csv\u201C nimmt keinen Wert"},
      {"--headless takes no value",
       {"--headless=1"},
       Action::kError,
       false,
       {},
       {},
       {},
       "unbekannte Option \u201E--headless=1\u201C"},
      {"unknown option beats help",
       {"--help", "--bogus"},
       Action::kError,
       false,
       {},
       {},
       {},
       "\u201E--bogus\u201C"},
  };
  const CommandLineSpec spec = Hostorix();
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    const CommandLine line = Parse(spec, c.args);
    EXPECT_EQ(line.action, c.action);
    // For an error only a part of the message is required. continue skips the other fields, which
    // an error leaves unspecified.
    if (c.action == Action::kError) {
      EXPECT_NE(line.error.find(c.errorPart), std::string::npos) << line.error;
      continue;
    }
    EXPECT_TRUE(line.error.empty()) << line.error;
    EXPECT_EQ(line.headless, c.headless);
    EXPECT_EQ(line.values, c.values);
    EXPECT_EQ(line.words, c.words);
    EXPECT_EQ(line.qtOptions, c.qtOptions);
  }
}

// QtArguments gives the program name, then the Qt options in order, then the words. With
// --headless the Qt options are dropped. A null name becomes an empty string. Here qtOptions is
// {-style, fusion, -reverse} and words is {/AUTOSTART, x}; --host=h is in neither.
TEST(CommandLineTest, QtSeesItsOptionsOnlyInTheWindowAndTheWordsAlways) {
  const CommandLineSpec spec = Hostorix();
  const Words args = {"-style", "fusion", "/AUTOSTART", "-reverse", "--host=h", "x"};
  const CommandLine window = Parse(spec, args);
  EXPECT_EQ(QtArguments("prog", window),
            (Words{"prog", "-style", "fusion", "-reverse", "/AUTOSTART", "x"}));

  Words headlessArgs = args;
  headlessArgs.push_back("--headless");
  const CommandLine console = Parse(spec, headlessArgs);
  EXPECT_EQ(QtArguments("prog", console), (Words{"prog", "/AUTOSTART", "x"}));
  EXPECT_EQ(QtArguments(nullptr, console), (Words{"", "/AUTOSTART", "x"}));
}

TEST(CommandLineTest, VersionTextIsTitleAndNumber) {
  EXPECT_EQ(VersionText(Hostorix()), "Hostorix 1.0.11");
}

TEST(CommandLineTest, HelpTextWrapsInCharactersAndEndsWithTheHelpPage) {
  CommandLineSpec spec = Hostorix();
  // Umlauts are two bytes each: counting bytes would wrap these lines too early.
  spec.valueOptions.push_back(
      {"--grüße", "TEXT",
       "Grüße über Grüße für äußerst lästige Übergrößen: öde Äußerungen über Öl, Übel und "
       "Ärger, süße Füße, schöne Größe, müßige Mühe, grüne Wüste, Käse und Bären in Üppigkeit "
       "über Übermaß und Öde"});
  // "  --ein-sehr-langer-optionsname WERT" is wider than the 20-character left column, so its text
  // must move to the next line.
  spec.valueOptions.push_back({"--ein-sehr-langer-optionsname", "WERT", "kurz"});
  spec.moreHelp = {{"/AUTOSTART", "wie beim Anmelden starten"}};
  // A path with a blank, expected unchanged after "Hilfe: " on the last line.
  const std::string page = "/opt/Mein Ordner/hilfe.htm";
  const std::vector<std::string> lines = Lines(HelpText(spec, page));
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.front(), "Aufruf: hostorix [OPTION]...");
  EXPECT_EQ(lines.back(), "Hilfe: " + page);

  // Help texts start at character 20. "  --host NAME" is 13 characters, so 7 blanks follow it in
  // the expected line below.
  constexpr std::size_t kColumn = 20;
  const std::string indent(kColumn, ' ');
  std::vector<std::string> entry;  // the lines of the long option's text
  bool inEntry = false;
  // Collects the --grüße entry: its first line, then each following line that starts with the
  // 20-blank indent. Any other line ends the entry.
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    // Lines are measured with Chars, so each umlaut counts once, not twice.
    EXPECT_LE(Chars(line), 100u);
    if (line.rfind("  --grüße TEXT", 0) == 0) {
      inEntry = true;
    } else if (line.rfind(indent, 0) != 0) {
      inEntry = false;
    }
    if (inEntry) entry.push_back(line);
  }
  ASSERT_GE(entry.size(), 3u) << "the long text should need three lines";
  // The option name is the lower-case "--grüße", so the first capital "Grüße" is where the help
  // text starts.
  std::string longHelp = entry[0].substr(entry[0].find("Grüße"));
  for (std::size_t i = 1; i < entry.size(); ++i) {
    SCOPED_TRACE(entry[i]);
    // Wrapped only where the next word did not fit any more.
    const std::string next = entry[i].substr(kColumn, entry[i].find(' ', kColumn) - kColumn);
    // If the previous line, a blank and this word would still fit in 100 characters, the word was
    // moved down without need.
    EXPECT_GT(Chars(entry[i - 1]) + 1 + Chars(next), 100u) << "wrapped too early";
    longHelp += " " + entry[i].substr(kColumn);
  }
  // The long text wrapped at blanks, nothing lost: it comes back word for word.
  EXPECT_EQ(longHelp, spec.valueOptions[spec.valueOptions.size() - 2].help);

  // A name too long for the left column: the text starts on the next line, in its column.
  const std::string text = HelpText(spec, page);
  EXPECT_NE(text.find("  --ein-sehr-langer-optionsname WERT\n" + indent + "kurz\n"),
            std::string::npos);
  // A name shorter than the column is padded with blanks up to character 20.
  EXPECT_NE(text.find("  --host NAME       diesen Server beobachten\n"), std::string::npos);
  EXPECT_NE(text.find("  /AUTOSTART        wie beim Anmelden starten\n"), std::string::npos);
}

// An empty page name leaves out the "Hilfe:" line, but the options are still listed and the text
// still ends with a newline.
TEST(CommandLineTest, HelpTextWithoutAHelpPageNamesNone) {
  const std::string text = HelpText(Hostorix(), "");
  EXPECT_EQ(text.find("Hilfe:"), std::string::npos);
  EXPECT_NE(text.find("--headless"), std::string::npos);
  EXPECT_NE(text.find("--interval SEK"), std::string::npos);
  EXPECT_EQ(text.back(), '\n');
}

// Two lines: the command name before the parser's error, then where to find all options.
TEST(CommandLineTest, ErrorTextNamesTheProblemAndTheHelpOption) {
  const CommandLine line = Parse(Hostorix(), {"--bogus"});
  EXPECT_EQ(ErrorText(Hostorix(), line.error),
            "hostorix: unbekannte Option \u201E--bogus\u201C\n"
            "\u201Ehostorix --help\u201C zeigt alle Optionen.\n");
}

TEST(CommandLineTest, ErrorTextShowsNoControlCharactersOfTheCommandLine) {
  // An option typed (or passed by a script) with escape sequences in it is shown, not obeyed.
  const CommandLine line = Parse(Hostorix(), {"--\x1b[2J\x1b]0;Titel\a"});
  ASSERT_EQ(line.action, Action::kError);
  const std::string text = ErrorText(Hostorix(), line.error);
  for (const char c : text) {
    // Only newlines and bytes from 0x20 up may appear; the bytes of the UTF-8 quotes are all 0x80
    // or above and pass.
    EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << static_cast<int>(c);
  }
  // The printable rest of the escape sequence is still shown to the reader.
  EXPECT_NE(text.find("[2J"), std::string::npos) << text;
  // Exactly two lines: no control character turned into an extra line break.
  EXPECT_EQ(Lines(text).size(), 2u) << text;
}

}  // namespace
}  // namespace zk
