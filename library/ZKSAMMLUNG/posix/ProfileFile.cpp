// Private profile files on Linux: the file format, read and written by the library itself.
//
// Reading: "[section]" lines open a section (the name is the text between "[" and the last
// "]"); "key=value" lines hold a value (key before the first "="); blanks around names and
// values are dropped; lines starting with ";" are comments; other lines and lines before the
// first section are kept but never match. Names compare without regard to case (NameCase.h).
// The first matching key of the first matching section counts, duplicates after it do not.
//
// Writing replaces the first matching key's value in place (its key spelling, the blanks
// around "=" and the line end stay), or adds "key=value" after the last non-blank line of the
// first matching section, or adds a blank line, "[section]" and "key=value" at the end of the
// file. Every other line keeps its bytes. Line ends follow the file (CR LF where its first line
// ends so, else LF). A line break inside a section, key or value would split the line and
// forge other keys, so it is written as a blank; a NUL ends the text, as it ends the string
// that the platform's function receives.
//
// Encoding: a file that is valid UTF-8 is read as UTF-8, any other as Windows-1252. New text is
// written as Windows-1252 bytes, except into a file that already holds UTF-8 beyond ASCII (or
// starts with a UTF-8 byte-order mark): such a file, edited by a user, stays UTF-8, since
// Windows-1252 bytes in it would turn every other non-ASCII line into different characters.
#include "ZKSAMMLUNG/ProfileFile.h"

#include <optional>
#include <string_view>
#include <vector>

#include "ZKSAMMLUNG/AtomicFile.h"
#include "ZKSAMMLUNG/NameCase.h"
#include "runtime/Cp1252.h"

namespace zk {
namespace {

// The profile function's buffer holds 32767 characters including the terminating NUL.
constexpr std::size_t kMaxValueChars = 32766;
constexpr std::string_view kBom = "\xEF\xBB\xBF";

struct Line {
  std::string raw;  // the line's bytes without its end
  std::string end;  // "\r\n", "\n", or "" for a last line without an end
};

struct Document {
  std::string bom;
  std::vector<Line> lines;
  bool utf8 = false;      // lines are UTF-8 (else Windows-1252)
  bool keepUtf8 = false;  // new text is written as UTF-8
};

Document Split(std::string_view bytes) {
  Document doc;
  if (bytes.substr(0, kBom.size()) == kBom) {
    doc.bom = kBom;
    bytes.remove_prefix(kBom.size());
  }
  doc.utf8 = IsValidUtf8(bytes);
  bool ascii = true;
  for (char c : bytes) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  doc.keepUtf8 = doc.utf8 && (!ascii || !doc.bom.empty());
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t nl = bytes.find('\n', start);
    Line line;
    if (nl == std::string_view::npos) {
      line.raw = bytes.substr(start);
      start = bytes.size();
    } else {
      line.raw = bytes.substr(start, nl - start);
      line.end = "\n";
      if (!line.raw.empty() && line.raw.back() == '\r') {
        line.raw.pop_back();
        line.end = "\r\n";
      }
      start = nl + 1;
    }
    doc.lines.push_back(std::move(line));
  }
  return doc;
}

std::string Join(const Document& doc) {
  std::string out = doc.bom;
  for (const auto& line : doc.lines) out += line.raw + line.end;
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

enum class Kind { kBlank, kComment, kSection, kKey, kOther };

struct Parsed {
  Kind kind = Kind::kOther;
  std::string name;   // section or key, trimmed, UTF-8
  std::string value;  // trimmed, UTF-8
};

Parsed Classify(const Document& doc, const Line& line) {
  const std::string text = doc.utf8 ? line.raw : FromCp1252(line.raw);
  const std::string_view t = Trim(text);
  Parsed p;
  if (t.empty()) {
    p.kind = Kind::kBlank;
  } else if (t.front() == ';') {
    p.kind = Kind::kComment;
  } else if (t.front() == '[' && t.rfind(']') != std::string_view::npos) {
    p.kind = Kind::kSection;
    p.name = Trim(t.substr(1, t.rfind(']') - 1));
  } else if (const auto eq = t.find('='); eq != std::string_view::npos) {
    p.kind = Kind::kKey;
    p.name = Trim(t.substr(0, eq));
    p.value = Trim(t.substr(eq + 1));
  }
  return p;
}

// The text as the platform's function receives it: up to its first NUL.
std::string UpToNul(const std::string& text) { return text.substr(0, text.find('\0')); }

// A text written into one line of the file.
std::string OneLine(const std::string& text) {
  std::string out = UpToNul(text);
  for (char& c : out) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return out;
}

std::string CutToMaxChars(std::string text) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Count lead bytes only, so a multi-byte character is never split.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && ++chars > kMaxValueChars) {
      text.resize(i);
      break;
    }
  }
  return text;
}

// Index of the first key line named key in a section named section.
std::optional<std::size_t> FindKey(const Document& doc, std::string_view section,
                                   std::string_view key) {
  bool inSection = false;
  for (std::size_t i = 0; i < doc.lines.size(); ++i) {
    const Parsed p = Classify(doc, doc.lines[i]);
    if (p.kind == Kind::kSection) {
      inSection = EqualNoCaseUtf8(p.name, section);
    } else if (inSection && p.kind == Kind::kKey && EqualNoCaseUtf8(p.name, key)) {
      return i;
    }
  }
  return std::nullopt;
}

std::string Encode(const Document& doc, const std::string& text) {
  return doc.keepUtf8 ? text : ToCp1252(text);
}

void SetValue(Document& doc, const std::string& section, const std::string& key,
              const std::string& value) {
  const std::string_view wantedSection = Trim(section);
  if (const auto at = FindKey(doc, wantedSection, Trim(key))) {
    std::string& raw = doc.lines[*at].raw;
    std::size_t keep = raw.find('=') + 1;
    while (keep < raw.size() && (raw[keep] == ' ' || raw[keep] == '\t')) ++keep;
    raw = raw.substr(0, keep) + Encode(doc, value);
    return;
  }
  std::string end = "\n";
  for (const auto& line : doc.lines) {
    if (!line.end.empty()) {
      end = line.end;
      break;
    }
  }
  const Line keyLine{Encode(doc, key) + "=" + Encode(doc, value), end};

  std::optional<std::size_t> header;
  std::size_t lastContent = 0;
  for (std::size_t i = 0; i < doc.lines.size(); ++i) {
    const Parsed p = Classify(doc, doc.lines[i]);
    if (p.kind == Kind::kSection) {
      if (header) break;
      if (EqualNoCaseUtf8(p.name, wantedSection)) header = lastContent = i;
    } else if (header && p.kind != Kind::kBlank) {
      lastContent = i;
    }
  }
  // A last line without an end gets one when something follows it.
  const auto endLastLine = [&] {
    if (!doc.lines.empty() && doc.lines.back().end.empty()) doc.lines.back().end = end;
  };
  if (header) {
    if (lastContent + 1 == doc.lines.size()) endLastLine();
    doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(lastContent) + 1, keyLine);
    return;
  }
  endLastLine();
  bool hasContent = false;
  for (const auto& line : doc.lines) hasContent = hasContent || !Trim(line.raw).empty();
  if (hasContent && !Trim(doc.lines.back().raw).empty()) doc.lines.push_back({"", end});
  doc.lines.push_back({"[" + Encode(doc, section) + "]", end});
  doc.lines.push_back(keyLine);
}

}  // namespace

std::string ReadProfileValue(const std::string& file, const std::string& section,
                             const std::string& key, const std::string& defaultValue) {
  const std::string fallback = CutToMaxChars(UpToNul(defaultValue));
  const FileContent content = ReadWholeFile(file);
  if (content.status != FileReadStatus::kOk) return fallback;
  const Document doc = Split(content.bytes);
  const std::string wantedSection = UpToNul(section);
  const std::string wantedKey = UpToNul(key);
  const auto at = FindKey(doc, Trim(wantedSection), Trim(wantedKey));
  if (!at) return fallback;
  return CutToMaxChars(Classify(doc, doc.lines[*at]).value);
}

void WriteProfileValue(const std::string& file, const std::string& section, const std::string& key,
                       const std::string& value) {
  const std::string s = OneLine(section), k = OneLine(key), v = OneLine(value);
  UpdateFileLocked(file, 0644, [&](const FileContent& content) -> std::optional<std::string> {
    const std::string_view old =
        content.status == FileReadStatus::kOk ? std::string_view(content.bytes) : "";
    Document doc = Split(old);
    SetValue(doc, s, k, v);
    std::string next = Join(doc);
    if (content.status == FileReadStatus::kOk && next == content.bytes) return std::nullopt;
    return next;
  });
}

}  // namespace zk
