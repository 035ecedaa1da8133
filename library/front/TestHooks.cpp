/*
 * Reads the test hooks from environment variables named after the command, and writes the message
 * log and the trace that tests follow. EnvironmentNumber accepts only a whole decimal number
 * within its range; MessageLog::Show appends one escaped line per message and answers without
 * asking; Trace::Line stamps each line with the tick count.
 */
#include "TestHooks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>

#ifdef _WIN32
// Windows: handles are not inherited unless asked for, and the log is written as bytes.
#define O_CLOEXEC O_BINARY
#endif

namespace zk::qt {
namespace {

std::string Trimmed(const char* text) {
  std::string s(text);
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!s.empty() && blank(s.back())) s.pop_back();
  std::size_t start = 0;
  while (start < s.size() && blank(s[start])) ++start;
  return s.substr(start);
}

}  // namespace

int EnvironmentNumber(const char* name, int low, int high) {
  const char* text = std::getenv(name);
  // An unset or empty variable yields 0 silently; only a non-empty bad value is reported.
  if (text == nullptr || *text == '\0') return 0;
  const std::string value = Trimmed(text);
  char* end = nullptr;
  errno = 0;
  const long number = value.empty() ? 0 : std::strtol(value.c_str(), &end, 10);
  // Accepts only when strtol consumed the whole text without overflow and the text starts with a
  // digit or '-', so a leading '+' is refused; "12ms" stops at 'm' and is rejected.
  const bool whole = !value.empty() && end != nullptr && *end == '\0' && errno == 0 &&
                     (std::isdigit(static_cast<unsigned char>(value[0])) != 0 || value[0] == '-');
  // An out-of-range value also gives 0: with low 10 and high 1000, "5" is reported and ignored.
  if (!whole || number < low || number > high) {
    std::fprintf(stderr, "%s=%s ignored (%d to %d)\n", name, text, low, high);
    return 0;
  }
  return static_cast<int>(number);
}

TestHooks ReadTestHooks(const std::string& command, int shortestTickMs, int longestTickMs) {
  std::string prefix;
  // The prefix is the command in upper case, so the command "abc" reads ABC_TICK_MS.
  for (const char c : command)
    prefix += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  TestHooks hooks;
  hooks.tickMs = EnvironmentNumber((prefix + "_TICK_MS").c_str(), shortestTickMs, longestTickMs);
  if (const char* log = std::getenv((prefix + "_TEST_MESSAGE_LOG").c_str())) hooks.messageLog = log;
  const char* trace = std::getenv((prefix + "_TRACE").c_str());
  hooks.trace = trace != nullptr && std::string(trace) == "1";
  return hooks;
}

std::string MessageLog::Record(const std::string& text, int style) {
  // Escaping the backslash, CR and LF keeps each message on one line: a newline becomes backslash
  // n, and a backslash becomes two.
  std::string line = std::to_string(style) + "\t";
  for (const char c : text) {
    switch (c) {
      case '\\':
        line += "\\\\";
        break;
      case '\r':
        line += "\\r";
        break;
      case '\n':
        line += "\\n";
        break;
      default:
        line += c;
    }
  }
  return line;
}

int MessageLog::Show(const std::string& text, int style) {
  const std::string line = Record(text, style) + "\n";
  // One write per message in append mode: lines of several programs writing to the same log
  // do not mix.
  const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ssize_t written = 0;
    do {
      written = ::write(fd, line.data(), line.size());
    } while (written < 0 && errno == EINTR);
    ::close(fd);
  }
  // Answers as a user who declines: cancel for kMsgOkCancelStop, No for kMsgYesNoQuestionNo, OK
  // for any other style.
  switch (style) {
    case kMsgOkCancelStop:
      return kAnswerCancel;
    case kMsgYesNoQuestionNo:
      return kAnswerNo;
    default:
      return kAnswerOk;
  }
}

void Trace::Line(const std::string& kind, const std::string& text) {
  const long ticks = tick_ != nullptr ? tick_->Fired() : 0;
  std::fprintf(out_, "%ld\t%s\t%s\n", ticks, kind.c_str(), text.c_str());
  std::fflush(out_);
}

}  // namespace zk::qt
