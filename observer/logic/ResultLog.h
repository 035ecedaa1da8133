#pragma once
// The result log `TB`: time-stamped lines, each in one colour. Lines only accumulate; the log is
// never trimmed, so a line costs a small fixed record (16 bytes) plus its text, and a text that
// repeats (the same host's result over and over) is stored once.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/DateTime.h"
#include "runtime/Event.h"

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

  // Raised once per appended line, after it is stored; the views show it.
  zk::Event<const LogLine&> onLineAppended;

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
  std::string_view StoreText(std::string_view text);

  std::deque<Entry> lines_;
  // The texts, by id. Their characters live in fixed blocks that never move, so the views stay
  // valid. A text equal to one of the last few used is not stored again.
  std::deque<std::string_view> texts_;
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* block_ = nullptr;  // the block being filled
  std::size_t blockUsed_ = 0;
  static constexpr std::size_t kRecent = 16;
  std::array<std::uint32_t, kRecent> recent_{};  // most recently used text ids, newest first
  std::size_t recentCount_ = 0;
  std::vector<std::uint32_t> colours_;  // distinct colours in order of first use
  std::unordered_map<std::uint32_t, std::uint32_t> colourIds_;
};

}  // namespace hostorix
