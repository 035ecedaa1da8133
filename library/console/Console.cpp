#include "Console.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "ZKSAMMLUNG/Autostart.h"
#include "ZKSAMMLUNG/Identity.h"
#include "ZKSAMMLUNG2DIVFU/Version.h"
#include "runtime/App.h"

namespace zk::qt {
namespace {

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

bool IsQuestion(int style) { return style == kMsgYesNoQuestionNo || style == kMsgOkCancelStop; }

}  // namespace

ConsoleOutput::ConsoleOutput(std::FILE* out, std::FILE* err)
    : ConsoleOutput(out, err, TerminalTakesColours(out)) {}

ConsoleOutput::ConsoleOutput(std::FILE* out, std::FILE* err, bool colours)
    : out_(out), err_(err), colours_(colours) {}

bool ConsoleOutput::TerminalTakesColours(std::FILE* stream) {
  if (stream == nullptr || ::isatty(::fileno(stream)) == 0) return false;
  const char* noColour = std::getenv("NO_COLOR");
  if (noColour != nullptr && *noColour != '\0') return false;
  const char* term = std::getenv("TERM");
  return term == nullptr || std::strcmp(term, "dumb") != 0;
}

std::string ConsoleOutput::OneLine(const std::string& text) {
  std::string line;
  line.reserve(text.size());
  bool pendingBlank = false;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) {
      pendingBlank = true;
      continue;
    }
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
  colour &= 0xFFFFFFu;
  if (colour == kBlack) return line;
  std::string start;
  if (colour == kRed) {
    start = "\x1b[31m";
  } else if (colour == kBlue) {
    start = "\x1b[34m";
  } else {
    start = "\x1b[38;2;" + std::to_string(colour & 0xFFu) + ";" +
            std::to_string((colour >> 8) & 0xFFu) + ";" + std::to_string((colour >> 16) & 0xFFu) +
            "m";
  }
  return start + line + "\x1b[0m";
}

void ConsoleOutput::Write(std::FILE* stream, const std::string& line) {
  // A reader that has gone away (a closed pipe) costs the line, never the program.
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

void ConsoleOutput::Out(const std::string& line, std::uint32_t colour) {
  Write(out_, colours_ ? Coloured(line, colour) : line);
}

void ConsoleOutput::Err(const std::string& line) { Write(err_, line); }

std::string ConsoleStamp(const ClockPort& clock) {
  return FormatDateTime(clock.Now(), "yyyy.mm.dd hh:mm:ss ");
}

int ConsoleMessageBox::Answer(int style, bool ending) {
  switch (style) {
    case kMsgYesNoQuestionNo:
      return ending ? kAnswerYes : kAnswerNo;
    case kMsgOkCancelStop:
      return kAnswerCancel;
    default:
      return kAnswerOk;
  }
}

std::string ConsoleMessageBox::Line(const std::string& title, const std::string& text, int style,
                                    int answer) {
  std::string line = title.empty() ? std::string() : title + ": ";
  line += ConsoleOutput::OneLine(text);
  if (IsQuestion(style)) line += std::string(" [Antwort: ") + AnswerWord(answer) + "]";
  return line;
}

int ConsoleMessageBox::Show(const std::string& text, int style) {
  const int answer = Answer(style, ending_);
  out_.Err(ConsoleStamp(clock_) + Line(App().Title(), text, style, answer));
  return answer;
}

void ConsoleStatusBar::SetStatusText(const std::string& text) {
  text_ = text;
  const std::string line = ConsoleOutput::OneLine(text);
  if (!line.empty()) out_.Out(ConsoleStamp(clock_) + line);
}

void ConsoleBeep::Beep() {
  if (::isatty(STDERR_FILENO) == 0) return;
  std::fputc('\a', stderr);
  std::fflush(stderr);
}

void ConsoleLauncher::OpenUrl(const std::string& url, int /*showCommand*/) {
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

void ConsoleDesktop::ShowInfoDialog() { out_.Out(App().Title() + VersionString(0)); }

std::string ConsoleDesktop::WindowsVersionText() { return zk::WindowsVersionText(); }

}  // namespace zk::qt
