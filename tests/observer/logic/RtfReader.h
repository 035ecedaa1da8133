#pragma once
// A small RTF reader for the tests: it checks the document's frame (ASCII only, one outer group,
// balanced braces, Windows-1252 header, a font) and reads back the colour table and every
// paragraph with its text (UTF-8) and the colours its characters were written in.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/Cp1252.h"

namespace hostorix::test {

// Recorded for a table entry closed by ';' with no \red, \green or \blue before it.
inline constexpr std::uint32_t kAutoColour = 0xFFFFFFFF;  // colour table entry 0

struct RtfParagraph {
  std::string text;
  std::set<std::uint32_t> colours;  // 0x00BBGGRR of every character's colour
};

struct RtfDocument {
  bool ok = true;
  std::string error;
  int codePage = 0;
  int fonts = 0;
  std::vector<std::uint32_t> colourTable;  // entry 0 is the automatic colour
  std::vector<RtfParagraph> paragraphs;
};

inline RtfDocument ReadRtf(std::string_view s) {
  RtfDocument d;
  // Returns a copy of d with ok false, so every caller can return it at once.
  const auto fail = [&d](const std::string& why) {
    d.ok = false;
    d.error = why;
    return d;
  };
  for (char c : s) {
    const auto b = static_cast<unsigned char>(c);
    // CR and LF are allowed and skipped below. Every other control byte, and every byte from 0x80
    // up, fails.
    if (b >= 0x80 || (b < 0x20 && b != '\r' && b != '\n')) {
      return fail("byte " + std::to_string(b) + " outside printable ASCII");
    }
  }
  if (s.substr(0, 6) != "{\\rtf1") return fail("no {\\rtf1 at the start");

  enum Dest { kText, kFonts, kColours, kIgnored };
  struct State {
    Dest dest = kText;
    int colour = 0;
    int uc = 1;
  };
  std::vector<State> stack;
  State st;
  bool ended = false;
  int skip = 0;       // fallback characters still to skip after \uN
  char32_t high = 0;  // pending high surrogate
  int red = 0, green = 0, blue = 0;
  bool colourSet = false;
  RtfParagraph cur;

  // A pending fallback character is swallowed first, and ';' closes a colour entry or counts a
  // font. Text needs \cf to name an existing table entry, so text before the colour table, or with
  // \cf past its end, fails.
  auto emit = [&](char32_t ch) -> bool {
    if (skip > 0) {
      --skip;
      return true;
    }
    if (st.dest == kColours) {
      if (ch == ';') {
        d.colourTable.push_back(
            colourSet ? static_cast<std::uint32_t>(red | green << 8 | blue << 16) : kAutoColour);
        red = green = blue = 0;
        colourSet = false;
      }
      return true;
    }
    if (st.dest == kFonts) {
      if (ch == ';') ++d.fonts;
      return true;
    }
    if (st.dest != kText) return true;
    if (st.colour < 0 || st.colour >= static_cast<int>(d.colourTable.size())) return false;
    zk::AppendUtf8(cur.text, ch);
    cur.colours.insert(d.colourTable[static_cast<std::size_t>(st.colour)]);
    return true;
  };
  // n is a UTF-16 unit, with negatives in signed form, so -3 becomes 0xFFFD. A high unit waits for
  // the next one: D83D then DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A lone low unit,
  // two high units in a row, or a high unit followed by a plain unit all fail.
  auto unit = [&](long n) -> bool {
    const auto u = static_cast<char32_t>(n < 0 ? n + 0x10000 : n);
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (high != 0) return false;
      high = u;
      return true;
    }
    if (u >= 0xDC00 && u <= 0xDFFF) {
      if (high == 0) return false;
      const char32_t ch = 0x10000 + ((high - 0xD800) << 10) + (u - 0xDC00);
      high = 0;
      return emit(ch);
    }
    if (high != 0) return false;
    return emit(u);
  };

  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '\r' || c == '\n') {
      ++i;
      continue;
    }
    // Once the outer group has closed, only line breaks may follow.
    if (ended) return fail("text after the closing brace");
    if (c == '{') {
      stack.push_back(st);
      ++i;
      continue;
    }
    if (c == '}') {
      if (stack.empty()) return fail("unbalanced }");
      st = stack.back();
      stack.pop_back();
      // The stack empties only when the outer group closes, since "{\rtf1" pushed the first state.
      if (stack.empty()) ended = true;
      ++i;
      continue;
    }
    if (c != '\\') {
      if (!emit(static_cast<unsigned char>(c))) return fail("text without a valid colour");
      ++i;
      continue;
    }
    // A control word or symbol.
    if (i + 1 >= s.size()) return fail("backslash at the end");
    const char n = s[i + 1];
    if (n == '\\' || n == '{' || n == '}') {
      if (!emit(static_cast<unsigned char>(n))) return fail("text without a valid colour");
      i += 2;
      continue;
    }
    if (n == '\'') {
      if (i + 3 >= s.size()) return fail("cut \\'hh");
      const std::string hex(s.substr(i + 2, 2));
      if (hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        return fail("bad \\'hh");
      }
      if (!emit(zk::Cp1252CharOf(static_cast<unsigned char>(std::stoi(hex, nullptr, 16))))) {
        return fail("text without a valid colour");
      }
      i += 4;
      continue;
    }
    // \* marks the rest of the group as ignored, so unknown destinations add no text.
    if (n == '*') {
      st.dest = kIgnored;
      i += 2;
      continue;
    }
    // Control symbols other than \\, \{, \} and \' are skipped without effect.
    if (!((n >= 'a' && n <= 'z') || (n >= 'A' && n <= 'Z'))) {
      i += 2;  // another control symbol
      continue;
    }
    std::size_t j = i + 1;
    while (j < s.size() && ((s[j] >= 'a' && s[j] <= 'z') || (s[j] >= 'A' && s[j] <= 'Z'))) ++j;
    const std::string word(s.substr(i + 1, j - i - 1));
    bool hasParam = false;
    long param = 0;
    const std::size_t p0 = j;
    if (j < s.size() && s[j] == '-') ++j;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
    // A '-' with no digits is no parameter, so j goes back and the '-' is then read as text.
    if (j > p0 && !(j == p0 + 1 && s[p0] == '-')) {
      hasParam = true;
      param = std::stol(std::string(s.substr(p0, j - p0)));
    } else {
      j = p0;
    }
    if (j < s.size() && s[j] == ' ') ++j;  // the delimiting blank belongs to the word
    i = j;

    // Other words, such as rtf, ansi or f0, are read and dropped.
    if (word == "ansicpg") {
      d.codePage = static_cast<int>(param);
    } else if (word == "fonttbl") {
      st.dest = kFonts;
    } else if (word == "colortbl") {
      st.dest = kColours;
    } else if (word == "red" || word == "green" || word == "blue") {
      if (st.dest != kColours || !hasParam || param < 0 || param > 255) return fail("bad " + word);
      (word == "red" ? red : word == "green" ? green : blue) = static_cast<int>(param);
      colourSet = true;
    } else if (word == "cf") {
      // \cf without a number sets colour 0, the automatic entry.
      st.colour = static_cast<int>(param);
    } else if (word == "uc") {
      st.uc = static_cast<int>(param);
    } else if (word == "u") {
      if (!hasParam || param < -32768 || param > 65535) return fail("bad \\u");
      if (!unit(param)) return fail("bad surrogate");
      skip = st.uc;
    } else if (word == "par") {
      if (high != 0) return fail("lone high surrogate");
      // A \par with a pending high surrogate has already failed above. Here the paragraph is
      // stored and a new one begins.
      d.paragraphs.push_back(cur);
      cur = {};
    } else if (word == "tab") {
      if (!emit('\t')) return fail("text without a valid colour");
    } else if (word == "line") {
      if (!emit('\n')) return fail("text without a valid colour");
    }
  }
  if (!ended) return fail("no closing brace");
  if (!cur.text.empty()) d.paragraphs.push_back(cur);  // text after the last \par
  return d;
}

}  // namespace hostorix::test
