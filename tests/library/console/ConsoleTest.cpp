// The console's ports as lines: one line per text, colours only on a terminal that takes them,
// no control character of a text ever reaching the terminal; the message box's answers before
// and after the program is asked to end; the status text.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Fakes.h"
#include "QtTestSupport.h"
#include "console/Console.h"

namespace zk::qt {
namespace {

using test::ScopedEnv;

// A stream whose text the test reads back.
class MemoryStream {
 public:
  // open_memstream updates buffer_ and size_ on each flush and on close; if it fails, file_ is
  // null. The destructor closes the stream before freeing the buffer because the stream writes
  // into it until closed.
  MemoryStream() : file_(::open_memstream(&buffer_, &size_)) {}
  ~MemoryStream() {
    if (file_ != nullptr) std::fclose(file_);
    std::free(buffer_);
  }
  // A copy would close the same stream and free the same buffer twice.
  MemoryStream(const MemoryStream&) = delete;
  MemoryStream& operator=(const MemoryStream&) = delete;
  std::FILE* File() { return file_; }
  // The flush brings buffer_ and size_ up to date; the length comes from size_, so null bytes in
  // the text are kept.
  std::string Text() {
    std::fflush(file_);
    return std::string(buffer_, size_);
  }

 private:
  char* buffer_ = nullptr;
  std::size_t size_ = 0;
  // Must be declared after buffer_ and size_: members are initialised in declaration order, and a
  // later default of buffer_ or size_ would overwrite what open_memstream wrote there.
  std::FILE* file_;
};

// A pseudo-terminal: its far end is a terminal to isatty().
class PseudoTerminal {
 public:
  // Only the slave end is wrapped as a writable FILE; the master descriptor is kept until the
  // destructor. If openpty fails, terminal_ stays null, which the test checks.
  PseudoTerminal() {
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
      master_ = master;
      terminal_ = ::fdopen(slave, "w");
    }
  }
  // fclose also closes the slave descriptor that fdopen took over.
  ~PseudoTerminal() {
    if (terminal_ != nullptr) std::fclose(terminal_);
    if (master_ >= 0) ::close(master_);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;
  std::FILE* Terminal() { return terminal_; }

 private:
  int master_ = -1;
  std::FILE* terminal_ = nullptr;
};

// Whether a terminal could take part of the text as a command: a C0 control, DEL, a C1
// control (as a UTF-8 character), or a byte that is no part of a UTF-8 character (a raw C1
// control on an 8-bit terminal).
bool HasControl(const std::string& text) {
  // Decodes one UTF-8 character per step. Lead bytes C2–DF, E0–EF and F0–F4 start 2-, 3- and
  // 4-byte characters; any other byte from 0x80 up (a stray continuation, C0, C1, F5–FF) is not
  // UTF-8 and counts as control.
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    char32_t code = lead;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      code = lead & 0x07u;
    } else if (lead >= 0x80) {
      return true;
    }
    // A character cut off by the end of the text counts as control.
    if (i + length > text.size()) return true;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      // Each following byte must be a continuation byte; its low six bits go into the code. For C2
      // 9B: (0x02 << 6) | 0x1B = 0x9B, a C1 control.
      if ((next & 0xC0u) != 0x80u) return true;
      code = (code << 6) | (next & 0x3Fu);
    }
    // C0 controls, DEL and C1 controls. A no-break space, C2 A0, decodes to 0xA0 and is text.
    if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) return true;
    i += length;
  }
  return false;
}

// Texts that try to move the cursor, clear the screen, set the title or change colours.
const char* const kHostileTexts[] = {
    "a\x1b[2Jb",
    "\x1b]0;Titel\a",
    "rot\x1b[31m",
    "a\rb",
    "\x7f\x08\x08x",
    "C1 \xC2\x9B"
    "2J als UTF-8",
    "rohes \x9B"
    "2J",
    "\x1b[0m\x1b[34m",
};

struct OneLineCase {
  const char* text;
  const char* line;
};

TEST(ConsoleOutputTest, OneLineJoinsLineBreaksAndBlanksOutControlCharacters) {
  // Line breaks and runs of them become one blank, and blanks at the ends are trimmed ("\n a \n"
  // gives "a"). Tab, ESC, DEL and C1 characters become blanks. Bytes that are not UTF-8 become
  // U+FFFD each: in "\xC3(\xE2\x82", C3 lacks its continuation and E2 82 is cut off, which gives
  // three replacements.
  const OneLineCase cases[] = {
      {"", ""},
      {"eins", "eins"},
      {"a\r\nb", "a b"},
      {"a\nb\rc", "a b c"},
      {"a \n\n b", "a b"},
      {"a\r\n\r\nb", "a b"},
      {"\n a \n", "a"},
      {"a\tb", "a b"},
      {"a\x1b[2Jb", "a [2Jb"},
      {"a\x7f"
       "b",
       "a b"},
      {"Gr\u00FC\u00DFe \u201Eda\u201C", "Gr\u00FC\u00DFe \u201Eda\u201C"},
      {"a\xC2\x9B"
       "2Jb",
       "a 2Jb"},  // CSI as a UTF-8 character
      {"a\xC2\xA0"
       "b",
       "a\xC2\xA0"
       "b"},  // a no-break space is text
      {"a\x9B"
       "b",
       "a\uFFFD"
       "b"},  // a raw C1 byte is no UTF-8 at all
      {"\xC3(\xE2\x82", "\uFFFD(\uFFFD\uFFFD"},
  };
  for (const OneLineCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ConsoleOutput::OneLine(c.text), c.line);
  }
  // Whatever the hostile texts try, OneLine's result passes HasControl.
  for (const char* text : kHostileTexts) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(HasControl(ConsoleOutput::OneLine(text))) << ConsoleOutput::OneLine(text);
  }
}

struct ColourCase {
  std::uint32_t colour;  // 0x00BBGGRR
  const char* start;     // "" for none
};

TEST(ConsoleOutputTest, ColouredUsesTheTerminalsRedAndBlueAndLeavesBlackAlone) {
  // Only the low three bytes count. Pure red 0x0000FF uses the terminal's red (SGR 31), pure blue
  // 0xFF0000 its blue (34), and black none. Any other colour gets a 24-bit sequence in the order
  // red;green;blue: 0x123456 gives 86;52;18.
  const ColourCase cases[] = {
      {0x000000, ""},
      {0xFF000000, ""},  // only the colour's three bytes count
      {0x0000FF, "\x1b[31m"},
      {0xFF0000, "\x1b[34m"},
      {0xFF0000FF, "\x1b[31m"},
      {0x00FF00, "\x1b[38;2;0;255;0m"},
      {0x123456, "\x1b[38;2;86;52;18m"},
      {0xFFFFFF, "\x1b[38;2;255;255;255m"},
  };
  for (const ColourCase& c : cases) {
    SCOPED_TRACE(c.colour);
    const std::string line = "12:00:00 OK: host ist online.";
    // With no start sequence the line stays unchanged and no reset is added; otherwise the line is
    // wrapped in the start sequence and the 4-byte reset.
    const std::string expected = *c.start == '\0' ? line : std::string(c.start) + line + "\x1b[0m";
    EXPECT_EQ(ConsoleOutput::Coloured(line, c.colour), expected);
  }
}

TEST(ConsoleOutputTest, ColouredLetsNoControlCharacterOfTheTextThrough) {
  for (const std::uint32_t colour : {0x000000u, 0x0000FFu, 0xFF0000u, 0x00FF00u}) {
    for (const char* text : kHostileTexts) {
      SCOPED_TRACE(text);
      std::string shown = ConsoleOutput::Coloured(text, colour);
      // Take away the colour's own escapes; what is left is the text, harmless.
      const std::string bare = ConsoleOutput::Coloured("", colour);
      if (!bare.empty()) {
        const std::size_t startLength = bare.size() - 4;  // "\x1b[0m" closes it
        ASSERT_GE(shown.size(), bare.size());
        EXPECT_EQ(shown.substr(0, startLength), bare.substr(0, startLength));
        EXPECT_EQ(shown.substr(shown.size() - 4), "\x1b[0m");
        // Keeps only the text between start and reset: shown's length minus that of bare.
        shown = shown.substr(startLength, shown.size() - bare.size());
      }
      EXPECT_FALSE(HasControl(shown)) << shown;
    }
  }
}

TEST(ConsoleOutputTest, LinesGoToTheirStreamsColouredOnlyWhenColoursAreOn) {
  // The colour setting is given explicitly here. Out writes to the first stream, Err to the
  // second, each text followed by one newline.
  for (const bool colours : {false, true}) {
    SCOPED_TRACE(colours);
    MemoryStream out, err;
    ConsoleOutput output(out.File(), err.File(), colours);
    output.Out("schwarz");
    output.Out("rot", 0x0000FF);
    output.Out("blau", 0xFF0000);
    output.Err("Meldung");
    // Coloured text is cleaned like OneLine: the ESC and the line break become blanks inside the
    // colour.
    output.Out("a\x1b[2Jb\nc", 0x0000FF);
    EXPECT_EQ(output.Colours(), colours);
    if (colours) {
      EXPECT_EQ(out.Text(),
                "schwarz\n\x1b[31mrot\x1b[0m\n\x1b[34mblau\x1b[0m\n\x1b[31ma [2Jb c\x1b[0m\n");
    } else {
      EXPECT_EQ(out.Text(), "schwarz\nrot\nblau\na [2Jb c\n");
    }
    EXPECT_EQ(err.Text(), "Meldung\n");
  }
}

// Each Err call writes one line, because breaks inside the texts are joined; the newline count
// therefore equals the number of texts.
TEST(ConsoleOutputTest, ErrorLinesCarryNoControlCharacters) {
  MemoryStream out, err;
  ConsoleOutput output(out.File(), err.File(), true);
  for (const char* text : kHostileTexts) output.Err(text);
  const std::string text = err.Text();
  std::string withoutBreaks;
  for (const char c : text) {
    if (c != '\n') withoutBreaks += c;
  }
  EXPECT_FALSE(HasControl(withoutBreaks)) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), std::size(kHostileTexts));
  EXPECT_TRUE(out.Text().empty());
}

// nullptr means the variable is unset, which differs from being set to an empty value.
struct TerminalCase {
  const char* name;
  const char* noColour;  // nullptr: unset
  const char* term;      // nullptr: unset
  bool colours;
};

TEST(ConsoleOutputTest, ColoursOnlyOnATerminalWithoutNoColorOrDumbTerm) {
  PseudoTerminal pty;
  ASSERT_NE(pty.Terminal(), nullptr) << "no pseudo-terminal";
  MemoryStream memory;
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::FILE* pipe = ::fdopen(fds[1], "w");
  ASSERT_NE(pipe, nullptr);

  // Colours need a terminal, NO_COLOR unset or empty, and a TERM other than "dumb"; an unset TERM
  // still allows them.
  const TerminalCase cases[] = {
      {"plain terminal", nullptr, "xterm-256color", true},
      {"no TERM", nullptr, nullptr, true},
      {"NO_COLOR set", "1", "xterm", false},
      {"NO_COLOR empty", "", "xterm", true},
      {"dumb terminal", nullptr, "dumb", false},
  };
  for (const TerminalCase& c : cases) {
    SCOPED_TRACE(c.name);
    // For nullptr an empty value is passed together with a third argument of true, so the unset
    // and empty cases stay apart.
    ScopedEnv noColour("NO_COLOR", c.noColour != nullptr ? c.noColour : "", c.noColour == nullptr);
    ScopedEnv term("TERM", c.term != nullptr ? c.term : "", c.term == nullptr);
    EXPECT_EQ(ConsoleOutput::TerminalTakesColours(pty.Terminal()), c.colours);
    // Without the colours argument, ConsoleOutput decides from its first stream, agreeing with
    // TerminalTakesColours.
    EXPECT_EQ(ConsoleOutput(pty.Terminal(), stderr).Colours(), c.colours);
    // Never in a file, a pipe or memory.
    EXPECT_FALSE(ConsoleOutput::TerminalTakesColours(file));
    EXPECT_FALSE(ConsoleOutput::TerminalTakesColours(pipe));
    EXPECT_FALSE(ConsoleOutput::TerminalTakesColours(memory.File()));
    EXPECT_FALSE(ConsoleOutput::TerminalTakesColours(nullptr));
  }
  // Closing the FILE also closes the pipe's write end; the read end is closed separately.
  std::fclose(pipe);
  ::close(fds[0]);
  std::fclose(file);
}

TEST(ConsoleOutputTest, StampIsDateAndTimeAndABlank) {
  fake::Clock clock;
  clock.now = {2026, 3, 4, 5, 6, 7};
  // Fields are zero-padded to two digits, and one trailing blank separates the stamp from the
  // text.
  EXPECT_EQ(ConsoleStamp(clock), "2026.03.04 05:06:07 ");
}

struct AnswerCase {
  int style;
  int before;  // the answer while the program runs
  int ending;  // the answer once it is asked to end
};

TEST(ConsoleMessageBoxTest, AnswersThatChangeNothingAndOnceEndingThoseThatLetItEnd) {
  // While the program runs, each style gets the answer that changes nothing: OK, or Cancel where
  // there is one, or No for the Yes/No question. Once unattended, only the Yes/No question
  // changes, to Yes, which lets the program end.
  const AnswerCase cases[] = {
      {kMsgOk, kAnswerOk, kAnswerOk},
      {kMsgOkStop, kAnswerOk, kAnswerOk},
      {kMsgOkCancelStop, kAnswerCancel, kAnswerCancel},
      {kMsgOkExclamation, kAnswerOk, kAnswerOk},
      {kMsgOkInformation, kAnswerOk, kAnswerOk},
      {kMsgYesNoQuestionNo, kAnswerNo, kAnswerYes},
  };
  fake::Application app;
  app.title = "Hostorix";
  fake::ScopedApp scopedApp(app);
  fake::Clock clock;
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.style);
    EXPECT_EQ(ConsoleMessageBox::Answer(c.style), c.before);
    EXPECT_EQ(RoutedMessageBox::UnattendedAnswer(c.style), c.ending);

    MemoryStream out, err;
    ConsoleOutput output(out.File(), err.File(), false);
    ConsoleMessages box(output, clock);
    EXPECT_FALSE(box.Routed().Unattended());
    EXPECT_EQ(box.Show("Frage", c.style), c.before);
    box.Routed().GoUnattended();
    EXPECT_TRUE(box.Routed().Unattended());
    EXPECT_EQ(box.Show("Frage", c.style), c.ending);
    EXPECT_TRUE(out.Text().empty()) << "messages go to standard error";
  }
}

TEST(ConsoleMessageBoxTest, EachMessageIsOneStampedLineWithTheAnswerBehindAQuestion) {
  fake::Application app;
  app.title = "Hostorix";
  fake::ScopedApp scopedApp(app);
  fake::Clock clock;
  MemoryStream out, err;
  ConsoleOutput output(out.File(), err.File(), true);
  ConsoleMessages box(output, clock);
  // A fake::Clock left as constructed stamps 2026.12.12 21:09:49 here. Only the questions get
  // "[Antwort: ...]" after them. Message lines stay uncoloured even with colours on, and the line
  // break and ESC become blanks.
  box.Show("Das Protokoll konnte nicht gespeichert werden:\n/x/y.rtf\n(Permission denied)",
           kMsgOkExclamation);
  box.Show("Wirklich beenden?", kMsgYesNoQuestionNo);
  box.Show("Weiter?", kMsgOkCancelStop);
  box.Routed().GoUnattended();
  box.Show("Wirklich beenden?", kMsgYesNoQuestionNo);
  box.Show("Hinweis \x1b[2J", kMsgOkInformation);
  EXPECT_EQ(err.Text(),
            "2026.12.12 21:09:49 Hostorix: Das Protokoll konnte nicht gespeichert werden: "
            "/x/y.rtf (Permission denied)\n"
            "2026.12.12 21:09:49 Hostorix: Wirklich beenden? [Antwort: Nein]\n"
            "2026.12.12 21:09:49 Hostorix: Weiter? [Antwort: Abbrechen]\n"
            "2026.12.12 21:09:49 Hostorix: Wirklich beenden? [Antwort: Ja]\n"
            "2026.12.12 21:09:49 Hostorix: Hinweis [2J\n");
  EXPECT_TRUE(out.Text().empty());
}

TEST(ConsoleMessageBoxTest, LineWithoutATitle) {
  // With an empty title the "title: " prefix is left out.
  EXPECT_EQ(ConsoleMessageBox::Line("", "a\nb", kMsgOk, kAnswerOk), "a b");
  EXPECT_EQ(ConsoleMessageBox::Line("T", "a", kMsgYesNoQuestionNo, kAnswerNo),
            "T: a [Antwort: Nein]");
}

TEST(ConsoleStatusBarTest, EachTextThatIsNotEmptyIsAStampedLine) {
  fake::Clock clock;
  MemoryStream out, err;
  ConsoleOutput output(out.File(), err.File(), false);
  ConsoleStatusBar bar(output, clock);
  // Empty text, and text made only of line breaks, print nothing but are still kept as the status
  // text.
  bar.SetStatusText("Rufe host ...");
  EXPECT_EQ(bar.StatusText(), "Rufe host ...");
  bar.SetStatusText("");
  EXPECT_EQ(bar.StatusText(), "");
  bar.SetStatusText("\r\n");  // only line breaks: nothing to show either
  EXPECT_EQ(bar.StatusText(), "\r\n");
  // Each line is stamped with the time of its own call.
  clock.now = {2026, 12, 12, 21, 9, 50};
  bar.SetStatusText("zwei\nZeilen");
  EXPECT_EQ(out.Text(),
            "2026.12.12 21:09:49 Rufe host ...\n"
            "2026.12.12 21:09:50 zwei Zeilen\n");
  EXPECT_TRUE(err.Text().empty());
}

TEST(ConsoleLauncherTest, TheAddressIsALineForTheReader) {
  MemoryStream out, err;
  ConsoleOutput output(out.File(), err.File(), false);
  ConsoleLauncher launcher(output);
  launcher.OpenUrl("file:///opt/hostorix/hilfe.htm", 1);
  // The address is cleaned like any line, so the ESC becomes a blank.
  launcher.OpenUrl("http://x.example/\x1b[2J", 1);
  EXPECT_EQ(out.Text(),
            "Bitte im Browser \u00F6ffnen: file:///opt/hostorix/hilfe.htm\n"
            "Bitte im Browser \u00F6ffnen: http://x.example/ [2J\n");
}

}  // namespace
}  // namespace zk::qt
