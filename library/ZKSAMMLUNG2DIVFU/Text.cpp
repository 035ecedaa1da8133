/*
 * Small conversions, each returning a new value and keeping no state.
 */
#include "ZKSAMMLUNG2DIVFU/Text.h"

namespace zk {

std::string ChooseString(std::string_view ifTrue, long long flag, std::string_view ifFalse) {
  return std::string(flag != 0 ? ifTrue : ifFalse);
}

std::string CutAtNul(std::string_view text) {
  const auto pos = text.find('\0');
  return std::string(pos == std::string_view::npos ? text : text.substr(0, pos));
}

std::int32_t ValueInRangeOr(std::int32_t value, std::int32_t lower, std::int32_t upper,
                            std::int32_t fallback) {
  // A lower bound above upper always gives the fallback.
  return (lower <= value && value <= upper) ? value : fallback;
}

std::string PaddedHex(std::int32_t value, int minDigits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // A negative value shows its 32-bit two's complement.
  auto bits = static_cast<std::uint32_t>(value);
  char buf[8];
  int n = 0;
  // Digits come out lowest first; eight nibbles fill a 32-bit value, so buf never overflows, and
  // the do-while gives "0" for zero.
  do {
    buf[n++] = kDigits[bits & 0xFu];
    bits >>= 4;
  } while (bits != 0);
  std::string digits;
  // Example: 255 with minDigits 4 gives "00FF"; -1 gives "FFFFFFFF".
  if (minDigits > n) digits.assign(static_cast<std::size_t>(minDigits - n), '0');
  while (n > 0) digits.push_back(buf[--n]);
  return digits;
}

}  // namespace zk
