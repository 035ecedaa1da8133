/*
 * Turns the desktop's ports into terminal lines. ConsoleOutput passes every line through
 * Printable, adding colour escapes only when colours_ is set, then writes and flushes it.
 * ConsoleMessageBox answers each message at once and writes a time-stamped line to standard error.
 * The status bar, launcher and about dialog write to standard output. ConsoleMessages connects the
 * RoutedMessageBox's unattended answers back to ConsoleMessageBox::Note, so a message is written
 * down whichever of the two answers it. ConsoleDesktop hands autostart, help and web links to the
 * shared zk functions, together with its ConsoleLauncher and the messages port.
 */
#include "Console.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "ZKSAMMLUNG/Autostart.h"
#include "ZKSAMMLUNG/Identity.h"
#include "ZKSAMMLUNG2DIVFU/Version.h"
#include "runtime/App.h"

namespace zk::qt {
namespace {

// Colours are 0x00BBGGRR, so red is the low byte and blue the high one.
constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kRed = 0x0000FF;
constexpr std::uint32_t kBlue = 0xFF0000;

const char* AnswerWord(int answer) {
  switch (answer) {
    case kAnswerYes:
      return "Ja";
    case kAnswerNo:
      return "Nein";
    case kAnswerCancel:
      return "Abbrechen";
    default:
      return "OK";
  }
}

// Only these two styles count as questions; Line appends the answer word to them alone.
bool IsQuestion(int style) { return style == kMsgYesNoQuestionNo || style == kMsgOkCancelStop; }

// The length of the UTF-8 character at the start of text (1 to 4), or 0 when its bytes are not
// one; code receives the character.
std::size_t Utf8Character(std::string_view text, char32_t& code) {
  // The text must not be empty; Printable only calls this with a non-empty rest.
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80u) {
    code = lead;
    return 1;
  }
  std::size_t length = 0;
  char32_t min = 0;
  // The lead byte gives the length; a stray continuation byte (0x80-0xBF) or a byte of 0xF8 and up
  // matches no branch and gives 0.
  if ((lead & 0xE0u) == 0xC0u) {
    length = 2;
    code = lead & 0x1Fu;
    min = 0x80;
  } else if ((lead & 0xF0u) == 0xE0u) {
    length = 3;
    code = lead & 0x0Fu;
    min = 0x800;
  } else if ((lead & 0xF8u) == 0xF0u) {
    length = 4;
    code = lead & 0x07u;
    min = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0u) != 0x80u) return 0;
    code = (code << 6) | (next & 0x3Fu);
  }
  // This rejects overlong forms, code points past U+10FFFF and surrogates. For example, C0 80
  // decodes to 0, which is below min 0x80, so it gives 0.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

// C0 is below 0x20, then DEL 0x7F, then C1 0x80-0x9F; tab and line breaks are included.
bool IsControl(char32_t code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F); }

}  // namespace

ConsoleOutput::ConsoleOutput(std::FILE* out, std::FILE* err)
    : ConsoleOutput(out, err, TerminalTakesColours(out)) {}

ConsoleOutput::ConsoleOutput(std::FILE* out, std::FILE* err, bool colours)
    : out_(out), err_(err), colours_(colours) {}

bool ConsoleOutput::TerminalTakesColours(std::FILE* stream) {
  // A colour terminal needs a TTY, an unset or empty NO_COLOR, and a TERM other than "dumb"; an
  // unset TERM still allows colours.
  if (stream == nullptr || ::isatty(::fileno(stream)) == 0) return false;
  const char* noColour = std::getenv("NO_COLOR");
  if (noColour != nullptr && *noColour != '\0') return false;
  const char* term = std::getenv("TERM");
  return term == nullptr || std::strcmp(term, "dumb") != 0;
}

std::string ConsoleOutput::Printable(const std::string& text) {
  std::string printable;
  printable.reserve(text.size());
  std::string_view rest = text;
  while (!rest.empty()) {
    char32_t code = 0;
    const std::size_t length = Utf8Character(rest, code);
    // Only one byte is skipped, so the next byte is decoded afresh: "\xC3(" gives U+FFFD and then
    // "(".
    if (length == 0) {
      printable += "\uFFFD";
      rest.remove_prefix(1);
      continue;
    }
    if (IsControl(code)) {
      printable += ' ';
    } else {
      printable.append(rest.substr(0, length));
    }
    rest.remove_prefix(length);
  }
  return printable;
}

// A blank is held back and written only before a following non-blank, never at the start: "\r\n
// a\tb " gives "a b".
std::string ConsoleOutput::OneLine(const std::string& text) {
  std::string line;
  line.reserve(text.size());
  bool pendingBlank = false;
  // Printable has turned every control character into a blank.
  for (const char c : Printable(text)) {
    if (c == ' ') {
      pendingBlank = true;
      continue;
    }
    if (pendingBlank && !line.empty()) line += ' ';
    pendingBlank = false;
    line += c;
  }
  return line;
}

std::string ConsoleOutput::Coloured(const std::string& line, std::uint32_t colour) {
  // The top byte is ignored, so 0xFF000000 counts as black.
  colour &= 0xFFFFFFu;
  if (colour == kBlack) return Printable(line);
  std::string start;
  if (colour == kRed) {
    start = "\x1b[31m";
  } else if (colour == kBlue) {
    start = "\x1b[34m";
  } else {
    // The low byte is red, then green, then blue: 0x00336699 gives "38;2;153;102;51".
    start = "\x1b[38;2;" + std::to_string(colour & 0xFFu) + ";" +
            std::to_string((colour >> 8) & 0xFFu) + ";" + std::to_string((colour >> 16) & 0xFFu) +
            "m";
  }
  return start + Printable(line) + "\x1b[0m";
}

void ConsoleOutput::Write(std::FILE* stream, const std::string& line) {
  // A reader that has gone away (a closed pipe) costs the line, never the program.
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

void ConsoleOutput::Out(const std::string& line, std::uint32_t colour) {
  // Without colours the colour argument is ignored and the line is only made Printable.
  Write(out_, colours_ ? Coloured(line, colour) : Printable(line));
}

void ConsoleOutput::Err(const std::string& line) { Write(err_, Printable(line)); }

std::string ConsoleStamp(const ClockPort& clock) {
  return FormatDateTime(clock.Now(), "yyyy.mm.dd hh:mm:ss ");
}

// These are the answers given when nobody is there to answer.
int ConsoleMessageBox::Answer(int style) {
  switch (style) {
    case kMsgYesNoQuestionNo:
      return kAnswerNo;
    case kMsgOkCancelStop:
      return kAnswerCancel;
    default:
      return kAnswerOk;
  }
}

// The title and ": " are written only when the title is not empty; the text is flattened to one
// line.
std::string ConsoleMessageBox::Line(const std::string& title, const std::string& text, int style,
                                    int answer) {
  std::string line = title.empty() ? std::string() : title + ": ";
  line += ConsoleOutput::OneLine(text);
  if (IsQuestion(style)) line += std::string(" [Antwort: ") + AnswerWord(answer) + "]";
  return line;
}

// This never waits: it takes the answer for the style and writes it with the message.
int ConsoleMessageBox::Show(const std::string& text, int style) {
  const int answer = Answer(style);
  Note(text, style, answer);
  return answer;
}

void ConsoleMessageBox::Note(const std::string& text, int style, int answer) {
  out_.Err(ConsoleStamp(clock_) + Line(App().Title(), text, style, answer));
}

ConsoleMessages::ConsoleMessages(ConsoleOutput& output, const ClockPort& clock)
    : box_(output, clock), routed_(box_) {
  note_ = routed_.onAnsweredUnattended.Connect(
      [this](const std::string& text, int style, int answer) { box_.Note(text, style, answer); });
}

// The text is stored even when it is empty, so StatusText returns it; a line is written only when
// the flattened text is not empty.
void ConsoleStatusBar::SetStatusText(const std::string& text) {
  text_ = text;
  const std::string line = ConsoleOutput::OneLine(text);
  if (!line.empty()) out_.Out(ConsoleStamp(clock_) + line);
}

void ConsoleBeep::Beep() {
  // BEL goes out only on a terminal; in a pipe or the journal it would just be a stray control
  // byte.
  if (::isatty(STDERR_FILENO) == 0) return;
  std::fputc('\a', stderr);
  std::fflush(stderr);
}

void ConsoleLauncher::OpenUrl(const std::string& url, int /*showCommand*/) {
  // The address is flattened to one line, so a crafted URL cannot move the cursor.
  out_.Out("Bitte im Browser öffnen: " + ConsoleOutput::OneLine(url));
}

void ConsoleDesktop::InitAutostartCheckBox(CheckBox& box) {
  zk::InitAutostartCheckBox(box, messages_);
}

void ConsoleDesktop::AutostartCheckBoxClicked(CheckBox& box) { zk::AutostartCheckBoxClicked(box); }

void ConsoleDesktop::ShowHelp(const std::string& path, bool confirm) {
  zk::ShowHelp(path, confirm, launcher_, messages_);
}

void ConsoleDesktop::OpenMakerWebSite() { zk::OpenMakerWebSite(launcher_); }

void ConsoleDesktop::OpenPartnerWebSite() { zk::OpenPartnerWebSite(launcher_); }

void ConsoleDesktop::ShellOpen(const std::string& target, int showCommand) {
  zk::ShellOpen(target, showCommand, launcher_);
}

// Style 0 puts " (V1.99.7)" straight after the title.
void ConsoleDesktop::ShowInfoDialog() { out_.Out(App().Title() + VersionString(0)); }

std::string ConsoleDesktop::WindowsVersionText() { return zk::WindowsVersionText(); }

}  // namespace zk::qt
