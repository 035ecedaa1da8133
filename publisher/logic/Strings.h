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

// Replaces every occurrence of secret in text by asterisks. Secrets shorter than four
// characters are left alone: masking every "a" of a message would garble it and give the
// secret away all the same.
inline std::string MaskSecret(std::string text, std::string_view secret) {
  if (secret.size() < 4) return text;
  for (auto pos = text.find(secret); pos != std::string::npos; pos = text.find(secret, pos + 8)) {
    text.replace(pos, secret.size(), "********");
  }
  return text;
}

}  // namespace telvira
