#pragma once
// Small text helpers of the publisher's logic.
#include <string>
#include <string_view>

namespace telvira {

// The text without leading and trailing blanks (only the blank character, as the window
// runtime's Trim does).
inline std::string TrimBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

// The text without leading and trailing white space (blank, tab, CR, LF, vertical tab, form
// feed).
inline std::string TrimWhiteSpace(std::string_view text) {
  static constexpr std::string_view kWhite = " \t\r\n\v\f";
  const auto first = text.find_first_not_of(kWhite);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kWhite);
  return std::string(text.substr(first, last - first + 1));
}

inline std::string ToUpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// Replaces the secret in text by asterisks, in every form a message may quote it in: as it is
// (UTF-8), percent-encoded (as in an address) and with its UTF-8 bytes read as Windows-1252
// (as a peer that knows no UTF-8 sends it back). A secret of four characters or more goes
// wherever it stands; a shorter one (masking every "a" of a message would garble it) where it
// stands alone, between characters that are no letters or digits. An empty secret changes
// nothing.
std::string MaskSecret(std::string text, std::string_view secret);

// Every byte but ASCII letters, digits and "-._~" as "%" and two upper-case hex digits.
std::string PercentEncode(std::string_view text);
// The bytes back from PercentEncode's form; false for a "%" without two hex digits.
bool PercentDecode(std::string_view text, std::string& bytes);

}  // namespace telvira
