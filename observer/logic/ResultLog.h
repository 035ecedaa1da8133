#pragma once
// The result log `TB`: time-stamped lines, each in one colour. Lines only accumulate; the log is
// never trimmed, so a line costs a small fixed record plus its text, and texts that repeat
// (the same host's result over and over) are stored once.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/DateTime.h"

namespace hostorix {

// One line as the view and the file see it.
struct LogLine {
  zk::DateTime time;
  std::string_view text;  // the caller's text, without the time stamp; valid while the log lives
  std::uint32_t colour;   // 0x00BBGGRR

  // "yyyy.mm.dd hh:mm:ss " (with the trailing blank).
  std::string Stamp() const;
  // The time stamp followed by the text.
  std::string Text() const;
};

class ResultLog {
 public:
  ResultLog() = default;
  ResultLog(const ResultLog&) = delete;
  ResultLog& operator=(const ResultLog&) = delete;

  // Raised once per appended line, after it is stored; the ui appends it to its text box.
  std::function<void(const LogLine&)> onLineAppended;

  void Append(const zk::DateTime& time, std::string_view text, std::uint32_t colour);

  std::size_t LineCount() const { return lines_.size(); }
  LogLine Line(std::size_t index) const;
  // Every line as time stamp, text, carriage return and line feed.
  std::string PlainText() const;
  // The whole log as a rich-text document (ASCII only; see Rtf.h).
  std::string Rtf() const;

 private:
  struct Entry {
    std::uint64_t stamp;   // the packed date and time
    std::uint32_t text;    // index into texts_
    std::uint32_t colour;  // index into colours_
  };
  std::uint32_t TextId(std::string_view text);
  std::uint32_t ColourId(std::uint32_t colour);

  std::deque<Entry> lines_;
  std::deque<std::string> texts_;  // distinct texts; a deque keeps them in place
  std::unordered_map<std::string_view, std::uint32_t> textIds_;  // views into texts_
  std::vector<std::uint32_t> colours_;  // distinct colours in order of first use
  std::unordered_map<std::uint32_t, std::uint32_t> colourIds_;
};

}  // namespace hostorix
