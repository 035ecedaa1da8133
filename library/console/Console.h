#pragma once
// The console fronts' realisations of the window runtime's ports: what the desktop shows in a
// status bar, a message box or a browser becomes a line on the terminal (or in the journal).
// Status texts and log lines go to standard output, messages to standard error; each line is
// written and flushed at once, so that a reader of a pipe sees it when it happens.
#include <cstdint>
#include <cstdio>
#include <string>

#include "ZKSAMMLUNG/Shell.h"
#include "runtime/Desktop.h"
#include "runtime/Ports.h"
#include "runtime/RoutedMessageBox.h"

namespace zk::qt {

// Where the lines go. Colours (ANSI escapes) are used only on a terminal, and not when
// NO_COLOR is set or TERM is "dumb".
class ConsoleOutput {
 public:
  ConsoleOutput(std::FILE* out = stdout, std::FILE* err = stderr);
  ConsoleOutput(std::FILE* out, std::FILE* err, bool colours);

  // One line to standard output; a colour (0x00BBGGRR) other than black colours it on a
  // terminal (black stays the terminal's own text colour, readable on dark backgrounds too).
  // Control characters in the line are written as blanks (see Printable).
  void Out(const std::string& line, std::uint32_t colour = 0);
  // One line to standard error, as harmless as on standard output.
  void Err(const std::string& line);
  bool Colours() const { return colours_; }

  // The text as one line: every run of blanks, line breaks (CR, LF, CR LF) and other control
  // characters becomes one blank (none at the ends), so that no text can move the terminal's
  // cursor or change its colours.
  static std::string OneLine(const std::string& text);
  // The text with every control character (C0, DEL and C1, which a terminal may take as the
  // start of a command) as a blank, and every byte that is not part of a UTF-8 character as
  // U+FFFD; all else unchanged.
  static std::string Printable(const std::string& text);
  // The line in the colour (0x00BBGGRR) as ANSI escapes: red and blue as the terminal's own
  // red and blue, other colours as 24-bit colour; black unchanged. The line itself is made
  // Printable first, so that the escapes are the only ones.
  static std::string Coloured(const std::string& line, std::uint32_t colour);
  // Whether a stream is a terminal that takes colours (see above).
  static bool TerminalTakesColours(std::FILE* stream);

 private:
  static void Write(std::FILE* stream, const std::string& line);
  std::FILE* out_;
  std::FILE* err_;
  bool colours_;
};

// "yyyy.mm.dd hh:mm:ss " for the clock's present time.
std::string ConsoleStamp(const ClockPort& clock);

// The message box of a console front: every message is one line on standard error, time
// stamped and headed by the program's name, and answered at once without waiting for anybody.
// A question takes the answer that changes nothing: No for a Yes/No question, Cancel for
// OK/Cancel, OK for a notice. The answer taken is written behind a question. (Once the session
// ends by a signal, the front's RoutedMessageBox answers instead, with the answers that let the
// program end; Note writes those down the same way.)
class ConsoleMessageBox : public MessageBoxPort {
 public:
  ConsoleMessageBox(ConsoleOutput& output, const ClockPort& clock) : out_(output), clock_(clock) {}
  int Show(const std::string& text, int style) override;
  // Writes the line of a message that was answered elsewhere.
  void Note(const std::string& text, int style, int answer);

  // The answer taken for a style.
  static int Answer(int style);
  // The line for a message (without the time stamp).
  static std::string Line(const std::string& title, const std::string& text, int style, int answer);

 private:
  ConsoleOutput& out_;
  const ClockPort& clock_;
};

// The messages of a console front: a ConsoleMessageBox behind a RoutedMessageBox, so that once
// the session ends by a signal the answers that let the program end are taken; those messages
// are written down all the same.
class ConsoleMessages : public MessageBoxPort {
 public:
  ConsoleMessages(ConsoleOutput& output, const ClockPort& clock);
  int Show(const std::string& text, int style) override { return routed_.Show(text, style); }
  RoutedMessageBox& Routed() { return routed_; }

 private:
  ConsoleMessageBox box_;
  RoutedMessageBox routed_;
  Connection note_;
};

// The status text: each new text that is not empty is a time-stamped line on standard output.
class ConsoleStatusBar : public StatusBarPort {
 public:
  ConsoleStatusBar(ConsoleOutput& output, const ClockPort& clock) : out_(output), clock_(clock) {}
  void SetStatusText(const std::string& text) override;
  std::string StatusText() const override { return text_; }

 private:
  ConsoleOutput& out_;
  const ClockPort& clock_;
  std::string text_;
};

// The bell of a terminal: BEL on standard error when that is a terminal, else nothing.
class ConsoleBeep : public BeepPort {
 public:
  void Beep() override;
};

// Nobody can open a browser here: the address is written as a line for the reader to open.
class ConsoleLauncher : public LauncherPort {
 public:
  explicit ConsoleLauncher(ConsoleOutput& output) : out_(output) {}
  void OpenUrl(const std::string& url, int showCommand) override;

 private:
  ConsoleOutput& out_;
};

// The desktop of a console front: the autostart state is read as on the desktop (and its box
// works the same), help pages and links are written as lines (ConsoleLauncher), the about
// "dialog" is the program's name and version on a line, and there is no tray icon.
class ConsoleDesktop : public DesktopPort {
 public:
  ConsoleDesktop(ConsoleOutput& output, MessageBoxPort& messages)
      : out_(output), messages_(messages), launcher_(output) {}
  void InitAutostartCheckBox(CheckBox& box) override;
  void AutostartCheckBoxClicked(CheckBox& box) override;
  void ShowHelp(const std::string& path, bool confirm) override;
  void OpenMakerWebSite() override;
  void OpenPartnerWebSite() override;
  void ShellOpen(const std::string& target, int showCommand) override;
  void ShowInfoDialog() override;
  void NotifyIconHook() override {}
  void NotifyIconAdd(int /*id*/, const std::string& /*toolTip*/) override {}
  void NotifyIconModify(int /*id*/, const std::string& /*toolTip*/) override {}
  void NotifyIconDelete(int /*id*/) override {}
  void NotifyIconUnhook() override {}
  std::string WindowsVersionText() override;

 private:
  ConsoleOutput& out_;
  MessageBoxPort& messages_;
  ConsoleLauncher launcher_;
};

}  // namespace zk::qt
