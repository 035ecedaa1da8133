#include "Rtf.h"

#include "runtime/Cp1252.h"

namespace hostorix {
namespace {

constexpr char kHex[] = "0123456789abcdef";
constexpr char32_t kReplacement = 0xFFFD;

void AppendNumber(std::string& out, long value) { out += std::to_string(value); }

// \uN? for one UTF-16 unit; N is the unit read as a signed 16-bit number.
void AppendUnit(std::string& out, char32_t unit) {
  const long n = unit >= 0x8000 ? static_cast<long>(unit) - 0x10000 : static_cast<long>(unit);
  out += "\\u";
  AppendNumber(out, n);
  out += '?';  // what a reader without Unicode shows (\uc1: one fallback character)
}

void AppendUnicode(std::string& out, char32_t ch) {
  if (ch >= 0x10000) {
    const char32_t v = ch - 0x10000;
    AppendUnit(out, 0xD800 + (v >> 10));
    AppendUnit(out, 0xDC00 + (v & 0x3FF));
  } else {
    AppendUnit(out, ch);
  }
}

void AppendChar(std::string& out, char32_t ch) {
  if (ch == '\\' || ch == '{' || ch == '}') {
    out += '\\';
    out += static_cast<char>(ch);
  } else if (ch >= 0x20 && ch < 0x7F) {
    out += static_cast<char>(ch);
  } else if (ch == '\t') {
    out += "\\tab ";
  } else if (ch < 0x20) {
    AppendUnicode(out, 0x2400 + ch);  // SYMBOL FOR NULL ... SYMBOL FOR UNIT SEPARATOR
  } else if (ch == 0x7F) {
    AppendUnicode(out, 0x2421);  // SYMBOL FOR DELETE
  } else if (ch < 0xA0 || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) {
    AppendUnicode(out, kReplacement);
  } else if (const int b = zk::Cp1252ByteOf(ch); b >= 0) {
    out += "\\'";
    out += kHex[(b >> 4) & 0xF];
    out += kHex[b & 0xF];
  } else {
    AppendUnicode(out, ch);
  }
}

}  // namespace

void AppendRtfText(std::string& out, std::string_view utf8) {
  std::size_t i = 0;
  // Plain ASCII runs (the time stamps, most host names) are copied without decoding.
  while (i < utf8.size()) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b >= 0x20 && b < 0x7F && b != '\\' && b != '{' && b != '}') {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) ++end;
    for (char32_t ch : zk::DecodeUtf8(utf8.substr(i, end - i))) AppendChar(out, ch);
    i = end;
  }
}

void AppendRtfHeader(std::string& out, const std::vector<std::uint32_t>& colours) {
  out +=
      "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1031"
      "{\\fonttbl{\\f0\\fmodern\\fprq1\\fcharset0 Courier New;}}\r\n"
      "{\\colortbl ;";
  for (std::uint32_t c : colours) {  // 0x00BBGGRR
    out += "\\red";
    AppendNumber(out, static_cast<long>(c & 0xFF));
    out += "\\green";
    AppendNumber(out, static_cast<long>((c >> 8) & 0xFF));
    out += "\\blue";
    AppendNumber(out, static_cast<long>((c >> 16) & 0xFF));
    out += ';';
  }
  out += "}\r\n\\viewkind4\\uc1\\pard\\f0\\fs20\r\n";
}

}  // namespace hostorix
