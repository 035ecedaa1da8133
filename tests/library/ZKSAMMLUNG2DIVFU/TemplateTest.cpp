/*
 * Checks template filling: ReplacePlaceholders puts arguments into %1 to %10, ExpandEscapes turns
 * backslash sequences into characters, and FormatTemplate does both. The backslash in an argument
 * is expanded too ("C:\Tools" gives a tab), so escapes are expanded after the placeholders are
 * filled. Replacement runs one pass per number, 1 to 10. Text that an argument brings in is
 * therefore seen only by later passes, never by the pass that inserted it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZKSAMMLUNG2DIVFU/Template.h"

namespace zk {
namespace {

// One table row: the label shown on failure, the template, the arguments and the expected output.
struct FormatCase {
  const char* what;
  std::string tmpl;
  std::vector<std::string> args;
  std::string expected;
};

TEST(FormatTemplate, FillsPlaceholdersAndExpandsEscapes) {
  const std::vector<std::string> ten = {"a1", "a2", "a3", "a4", "a5",
                                        "a6", "a7", "a8", "a9", "a10"};
  // The longest placeholder that fits wins: "%100" with ten arguments reads as "%10" followed by
  // "0", and "%12" with one argument as "%1" followed by "2". Missing arguments give empty text,
  // while %0 and a final % stay as they are. With "%11" and the argument "%", pass 1 turns "%1"
  // into "%", which leaves "%1" that this pass does not see again.
  const FormatCase cases[] = {
      {"no placeholders", "plain text", {}, "plain text"},
      {"all ten in order", "%1 %2 %3 %4 %5 %6 %7 %8 %9 %10", ten, "a1 a2 a3 a4 a5 a6 a7 a8 a9 a10"},
      {"placeholder used twice", "%1-%1", {"x"}, "x-x"},
      {"fewer arguments than placeholders", "[%1][%2]", {"first"}, "[first][]"},
      {"no arguments at all", "[%1][%10]", {}, "[][]"},
      {"%12 is the first argument and a 2", "%12", {"x"}, "x2"},
      {"%0 stays", "%0", {"x"}, "%0"},
      {"% at the very end stays", "100%", {"x"}, "100%"},
      {"%% before a placeholder", "%%1", {"x"}, "%x"},
      {"tenth argument in %10, not the first followed by 0", "%10|%1", ten, "a10|a1"},
      {"%10 with only the first argument vanishes", "<%10>", {"x"}, "<>"},
      {"%100 is the tenth argument and a 0", "%100", ten, "a100"},
      {"higher placeholder in the first argument", "%1", {"<%3>", "b", "c"}, "<c>"},
      {"higher placeholder in the second argument", "%2", {"a", "<%3>", "c"}, "<c>"},
      {"lower placeholder in the third argument stays", "%3", {"a", "b", "<%1>"}, "<%1>"},
      {"an argument is not searched by its own pass", "%2", {"a", "%2"}, "%2"},
      {"%10 brought in by the first argument, no tenth argument", "%1", {"<%10>"}, "<>"},
      {"a placeholder that an argument completes is not seen by its pass", "%11", {"%"}, "%1"},
      {"arguments beyond the tenth are ignored",
       "%1%11",
       {"x", "", "", "", "", "", "", "", "", "", "eleven"},
       "xx1"},
      {"escape pair for a line end", "A\\n\\lB", {}, "A\r\nB"},
      {"backslash escape inside an argument", "%1", {"C:\\Tools"}, "C:\tools"},
      {"quote escape", "\\hquoted\\H", {}, "\"quoted\""},
      {"multi-byte text passes", "Grüße %1 €", {"Wörld"}, "Grüße Wörld €"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatTemplate(c.tmpl, c.args), c.expected) << c.what;
  }
}

TEST(FormatTemplate, DocumentTemplateGivesExactLines) {
  // The kind of template the publisher fills: escaped line ends, address, product, version.
  const std::string tmpl = "[ConferenceShortcut]\\n\\lName=%2 %3\\n\\lAddress=%1\\n\\lComment=%4";
  // Each "\n\l" pair becomes CR LF, so the lines end in Windows style.
  EXPECT_EQ(FormatTemplate(tmpl, {"203.0.113.5", "Telvira", "1.99.7", "Besuch"}),
            "[ConferenceShortcut]\r\nName=Telvira 1.99.7\r\nAddress=203.0.113.5\r\n"
            "Comment=Besuch");
}

TEST(ReplacePlaceholders, LeavesEscapesAlone) {
  // On its own, placeholder replacement keeps backslash sequences as written, both in the template
  // and in the argument.
  EXPECT_EQ(ReplacePlaceholders("\\n%1\\t", {"x\\l"}), "\\nx\\l\\t");
}

TEST(ReplacePlaceholders, TenthPlaceholderBroughtInByAnArgument) {
  // Pass 10 sees the "%10" that the first argument brought in.
  std::vector<std::string> args(10);
  // args has ten entries, so args[9] exists; the "%10" inserted by pass 1 is filled by pass 10.
  args[0] = "[%10]";
  args[9] = "ten";
  EXPECT_EQ(ReplacePlaceholders("%1", args), "[ten]");
}

TEST(ExpandEscapes, TableOfEscapes) {
  // Letters are read case-insensitively: \n is CR, \l is LF and \h is a quote. Any other escaped
  // character, including a multi-byte one such as "ä", stands for itself, and a lone trailing
  // backslash is dropped.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},           {"no escapes", "no escapes"},
      {"\\t\\T", "\t\t"}, {"\\n\\N", "\r\r"},
      {"\\l\\L", "\n\n"}, {"\\h\\H", "\"\""},
      {"\\\\", "\\"},     {"\\\\n", "\\n"},
      {"\\x", "x"},       {"\\%", "%"},
      {"end\\", "end"},   {"\\", ""},
      {"a\\\\\\", "a\\"}, {"\\ä", "ä"},
      {"\\€x", "€x"},     {"ä\\tö", "ä\tö"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(ExpandEscapes(in), out) << in;
}

TEST(ExpandEscapes, ControlAndNulCharactersPassThrough) {
  // The explicit length keeps the embedded NULs; the escaped NUL becomes a plain NUL.
  const std::string in("a\0\\\0b", 5);
  EXPECT_EQ(ExpandEscapes(in), std::string("a\0\0b", 4));
}

}  // namespace
}  // namespace zk
