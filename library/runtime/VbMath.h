#pragma once
// Number rules that the programs rely on: rounding halves to the even neighbour, and reading
// the leading numeric part of a text.
#include <cstdint>
#include <string_view>

namespace zk {

// Nearest whole number, halves to the even neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
// Values outside the 64-bit range are clamped.
std::int64_t RoundHalfEven(double value);

// The leading numeric part of a text as a number, 0.0 when there is none. Leading blanks
// and tabs are skipped; an optional sign, digits, one decimal point and an exponent are read.
double LeadingNumber(std::string_view text);

// LeadingNumber rounded half to even and clamped into the 32-bit range.
std::int32_t LeadingInt32(std::string_view text);

}  // namespace zk
