/*
 * Replaces a secret in text with asterisks, in each byte form the text might quote it in, and
 * converts text to and from percent-encoding. MaskSecret builds the forms (raw, upper- and
 * lower-case percent-encoded, CP1252-read), sorts them longest first and hands each to MaskForm.
 * PercentEncoded serves both the public encoder and the mask forms.
 */
#include "Strings.h"

#include <vector>

#include "runtime/Cp1252.h"

namespace telvira {
namespace {

constexpr const char* kMask = "********";

// Whether the byte belongs to a word: an ASCII letter or digit, or any byte of a UTF-8
// sequence (a letter of another script).
bool IsWordByte(unsigned char c) {
  // Every byte of a multibyte UTF-8 sequence counts as part of a word, so a short secret next to
  // "é" is not standing alone.
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80;
}

std::string PercentEncoded(std::string_view text, bool upper) {
  static constexpr char kUpper[] = "0123456789ABCDEF";
  static constexpr char kLower[] = "0123456789abcdef";
  const char* digits = upper ? kUpper : kLower;
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out += ch;
    } else {
      out += '%';
      // High nibble then low nibble, e.g. space 0x20 becomes "%20" and '/' 0x2F becomes "%2F" or
      // "%2f".
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

void MaskForm(std::string& text, const std::string& form, bool alone) {
  if (form.empty()) return;
  std::size_t pos = text.find(form);
  while (pos != std::string::npos) {
    const std::size_t end = pos + form.size();
    const bool bounded = (pos == 0 || !IsWordByte(static_cast<unsigned char>(text[pos - 1]))) &&
                         (end == text.size() || !IsWordByte(static_cast<unsigned char>(text[end])));
    if (!alone || bounded) {
      text.replace(pos, form.size(), kMask);
      // Searching resumes after the asterisks, so the mask itself is never matched again, for
      // example when the form is "**".
      pos = text.find(form, pos + std::char_traits<char>::length(kMask));
    } else {
      // Advancing one byte lets an overlapping occurrence that is bounded still be found.
      pos = text.find(form, pos + 1);
    }
  }
}

}  // namespace

std::string PercentEncode(std::string_view text) { return PercentEncoded(text, true); }

bool PercentDecode(std::string_view text, std::string& bytes) {
  const auto hex = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  bytes.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      bytes += text[i];
      continue;
    }
    // Both hex digits must lie inside the text; "ab%4" fails here. On failure, bytes keeps what
    // was decoded so far.
    if (i + 2 >= text.size()) return false;
    const int high = hex(text[i + 1]);
    const int low = hex(text[i + 2]);
    if (high < 0 || low < 0) return false;
    bytes += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return true;
}

std::string MaskSecret(std::string text, std::string_view secret) {
  if (secret.empty()) return text;
  // Counted in characters, not bytes: "łó" is two characters.
  std::size_t characters = 0;
  for (const char c : secret) {
    // Only bytes that are not UTF-8 continuation bytes (10xxxxxx) are counted: "łó" has 4 bytes
    // and 2 characters, so it is masked only when alone.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
  }
  const bool alone = characters < 4;
  std::vector<std::string> forms{std::string(secret), PercentEncoded(secret, true),
                                 PercentEncoded(secret, false), zk::FromCp1252(secret)};
  // The longest forms first, so that a form inside another one leaves nothing behind.
  for (std::size_t i = 0; i < forms.size(); ++i) {
    for (std::size_t j = i + 1; j < forms.size(); ++j) {
      if (forms[j].size() > forms[i].size()) std::swap(forms[i], forms[j]);
    }
  }
  for (const auto& form : forms) MaskForm(text, form, alone);
  return text;
}

}  // namespace telvira
