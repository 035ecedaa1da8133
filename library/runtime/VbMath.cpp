/*
 * Rounds doubles to integers with ties to even, and reads a number from the start of a text.
 * LeadingInt32 combines both and clamps the result to 32 bits.
 */
#include "VbMath.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace zk {

std::int64_t RoundHalfEven(double value) {
  if (std::isnan(value)) return 0;
  // A bound just under the int64 maximum keeps the cast below in range; values beyond it are
  // clamped, and NaN has already given 0.
  constexpr double kMax = 9.2e18;
  if (value >= kMax) return std::numeric_limits<std::int64_t>::max();
  if (value <= -kMax) return std::numeric_limits<std::int64_t>::min();
  const double fl = std::floor(value);
  const double diff = value - fl;
  auto whole = static_cast<std::int64_t>(fl);
  if (diff > 0.5) return whole + 1;
  if (diff < 0.5) return whole;
  // Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4, and -2.5 (floor -3, odd) gives -2.
  return (whole % 2 == 0) ? whole : whole + 1;
}

double LeadingNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  std::string num;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) num.push_back(text[i++]);
  bool digits = false;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') num.push_back(text[i++]), digits = true;
  if (i < text.size() && text[i] == '.') {
    num.push_back(text[i++]);
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') num.push_back(text[i++]), digits = true;
  }
  // A sign or a lone "." with no digit reads as 0.
  if (!digits) return 0.0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    std::string exp = "e";
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) exp.push_back(text[j++]);
    bool expDigits = false;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9') exp.push_back(text[j++]), expDigits = true;
    // An exponent without digits is dropped, so "12e" reads as 12.
    if (expDigits) num += exp;
  }
  const double v = std::strtod(num.c_str(), nullptr);
  // Overflow such as "1e999" yields infinity, which counts as 0.
  return std::isfinite(v) ? v : 0.0;
}

std::int32_t LeadingInt32(std::string_view text) {
  const std::int64_t v = RoundHalfEven(LeadingNumber(text));
  if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

}  // namespace zk
