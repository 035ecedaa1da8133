#pragma once
// How the registry store and the profile files compare key paths, value names, sections and
// keys: without regard to case for the letters of Windows-1252 (ASCII, the Latin-1 letters and
// Š Œ Ž Ÿ). ß and the other letters without a capital compare as they are.
#include <string_view>

namespace zk {

// The capital of a letter, the character itself otherwise.
char32_t UpperCaseOf(char32_t ch);
// Two UTF-8 texts (malformed bytes compare as U+FFFD).
bool EqualNoCaseUtf8(std::string_view a, std::string_view b);
// Two Windows-1252 byte strings.
bool EqualNoCaseCp1252(std::string_view a, std::string_view b);

}  // namespace zk
