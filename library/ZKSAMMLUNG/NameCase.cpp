/*
 * Folds characters to capitals over the Windows-1252 letters and compares two strings character by
 * character through that fold. The UTF-8 form decodes both sides to code points first, while the
 * Windows-1252 form maps each byte to its character.
 */
#include "NameCase.h"

#include "runtime/Cp1252.h"

namespace zk {

char32_t UpperCaseOf(char32_t ch) {
  if (ch >= U'a' && ch <= U'z') return ch - 0x20;
  // Latin-1 small letters sit 0x20 above their capitals, for example ä 0xE4 maps to Ä 0xC4. ÷ 0xF7
  // is no letter, and ß 0xDF lies below the range, so both stay as they are.
  if (ch >= 0xE0 && ch <= 0xFE && ch != 0xF7) return ch - 0x20;  // à..þ without ÷
  switch (ch) {
    case 0x0161:
      return 0x0160;  // š
    case 0x0153:
      return 0x0152;  // œ
    case 0x017E:
      return 0x017D;  // ž
    case 0x00FF:
      return 0x0178;  // ÿ
    default:
      return ch;
  }
}

bool EqualNoCaseUtf8(std::string_view a, std::string_view b) {
  // Byte-equal texts match without decoding.
  if (a == b) return true;
  const std::u32string ua = DecodeUtf8(a);
  const std::u32string ub = DecodeUtf8(b);
  // UpperCaseOf maps one character to one, so texts with different code point counts can never
  // match.
  if (ua.size() != ub.size()) return false;
  for (std::size_t i = 0; i < ua.size(); ++i) {
    if (UpperCaseOf(ua[i]) != UpperCaseOf(ub[i])) return false;
  }
  return true;
}

bool EqualNoCaseCp1252(std::string_view a, std::string_view b) {
  // A Windows-1252 byte is one character, so different lengths cannot match.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperCaseOf(Cp1252CharOf(static_cast<unsigned char>(a[i]))) !=
        UpperCaseOf(Cp1252CharOf(static_cast<unsigned char>(b[i])))) {
      return false;
    }
  }
  return true;
}

}  // namespace zk
