/*
 * Stores the result log compactly and renders it. Append packs the time into 64 bits, maps the
 * text to an id through a short most-recently-used list and the colour to an id through a map, and
 * keeps one 16-byte Entry per line. Line rebuilds a LogLine from those ids on demand, and
 * PlainText and Rtf walk every entry in order.
 */
#include "ResultLog.h"

#include <cstring>

#include "Rtf.h"

namespace hostorix {
namespace {

// Year in the high half, month, day, hour, minute and second in 6/6/6/7/7 bits of the low half.
std::uint64_t Pack(const zk::DateTime& t) {
  const auto year = static_cast<std::uint32_t>(t.year);
  // Each field is masked to its width, so an out-of-range value cannot spill into its neighbour;
  // Unpack must use the same shifts and masks.
  const auto low = (static_cast<std::uint32_t>(t.month) & 0x3F) << 26 |
                   (static_cast<std::uint32_t>(t.day) & 0x3F) << 20 |
                   (static_cast<std::uint32_t>(t.hour) & 0x3F) << 14 |
                   (static_cast<std::uint32_t>(t.minute) & 0x7F) << 7 |
                   (static_cast<std::uint32_t>(t.second) & 0x7F);
  return static_cast<std::uint64_t>(year) << 32 | low;
}

zk::DateTime Unpack(std::uint64_t v) {
  const auto low = static_cast<std::uint32_t>(v);
  zk::DateTime t;
  t.year = static_cast<std::int32_t>(static_cast<std::uint32_t>(v >> 32));
  t.month = static_cast<int>(low >> 26 & 0x3F);
  t.day = static_cast<int>(low >> 20 & 0x3F);
  t.hour = static_cast<int>(low >> 14 & 0x3F);
  t.minute = static_cast<int>(low >> 7 & 0x7F);
  t.second = static_cast<int>(low & 0x7F);
  return t;
}

constexpr const char* kStampPattern = "yyyy.mm.dd hh:mm:ss ";

}  // namespace

std::string LogLine::Stamp() const { return zk::FormatDateTime(time, kStampPattern); }

std::string LogLine::Text() const {
  std::string s = Stamp();
  s += text;
  return s;
}

std::string_view ResultLog::StoreText(std::string_view text) {
  constexpr std::size_t kBlockSize = 64 * 1024;
  if (text.empty()) return {};
  char* at = nullptr;
  // Texts over 8 KiB get a block of exactly their size, so they never use up most of a shared 64
  // KiB block.
  if (text.size() > kBlockSize / 8) {  // a long text gets a block of its own
    blocks_.push_back(std::make_unique<char[]>(text.size()));
    at = blocks_.back().get();
  } else {
    // A short text that does not fit in the rest of the current block opens a fresh block, and
    // that rest stays unused.
    if (block_ == nullptr || blockUsed_ + text.size() > kBlockSize) {
      blocks_.push_back(std::make_unique<char[]>(kBlockSize));
      block_ = blocks_.back().get();
      blockUsed_ = 0;
    }
    at = block_ + blockUsed_;
    blockUsed_ += text.size();
  }
  std::memcpy(at, text.data(), text.size());
  return {at, text.size()};
}

std::uint32_t ResultLog::TextId(std::string_view text) {
  std::size_t hit = 0;
  while (hit < recentCount_ && texts_[recent_[hit]] != text) ++hit;
  std::uint32_t id;
  if (hit < recentCount_) {
    id = recent_[hit];
  } else {
    id = static_cast<std::uint32_t>(texts_.size());
    texts_.push_back(StoreText(text));
    if (recentCount_ < kRecent) ++recentCount_;
    // When the list is not full, this is the slot just counted, which is still empty; when it is
    // full, it is the oldest id, which the shift below overwrites.
    hit = recentCount_ - 1;  // the oldest drops out
  }
  // Move it to the front.
  for (std::size_t k = hit; k > 0; --k) recent_[k] = recent_[k - 1];
  recent_[0] = id;
  return id;
}

std::uint32_t ResultLog::ColourId(std::uint32_t colour) {
  if (auto it = colourIds_.find(colour); it != colourIds_.end()) return it->second;
  const auto id = static_cast<std::uint32_t>(colours_.size());
  colours_.push_back(colour);
  colourIds_.emplace(colour, id);
  return id;
}

void ResultLog::Append(const zk::DateTime& time, std::string_view text, std::uint32_t colour) {
  lines_.push_back(Entry{Pack(time), TextId(text), ColourId(colour)});
  // The LogLine is built only when someone listens, so an append without listeners skips the
  // unpacking.
  if (onLineAppended.HasListeners()) onLineAppended.Raise(Line(lines_.size() - 1));
}

LogLine ResultLog::Line(std::size_t index) const {
  const Entry& e = lines_.at(index);
  return LogLine{Unpack(e.stamp), texts_[e.text], colours_[e.colour]};
}

std::string ResultLog::PlainText() const {
  std::string out;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    out += Line(i).Text();
    out += "\r\n";
  }
  return out;
}

std::string ResultLog::Rtf() const {
  std::string out;
  AppendRtfHeader(out, colours_);
  // Each distinct text is escaped once.
  std::vector<std::string> escaped(texts_.size());
  std::vector<bool> done(texts_.size(), false);
  for (const Entry& e : lines_) {
    if (!done[e.text]) {
      AppendRtfText(escaped[e.text], texts_[e.text]);
      done[e.text] = true;
    }
  }
  std::size_t size = out.size() + 2;
  for (const Entry& e : lines_) size += 32 + escaped[e.text].size();
  out.reserve(size);
  for (const Entry& e : lines_) {
    out += "\\cf";
    // Colour ids are zero-based, but the header's colour table begins with an empty default entry,
    // so id 0 is written as \cf1.
    out += std::to_string(e.colour + 1);
    out += ' ';
    out += zk::FormatDateTime(Unpack(e.stamp), kStampPattern);
    out += escaped[e.text];
    out += "\\par\r\n";
  }
  out += '}';
  return out;
}

}  // namespace hostorix
