#include "ZKSAMMLUNG2DIVFU/Text.h"

#include <cstdio>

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
  return (lower <= value && value <= upper) ? value : fallback;
}

std::string PaddedHex(std::int32_t value, int minDigits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%X", static_cast<unsigned>(value));
  std::string digits = buf;
  if (static_cast<int>(digits.size()) < minDigits) {
    digits.insert(0, static_cast<std::size_t>(minDigits) - digits.size(), '0');
  }
  return digits;
}

}  // namespace zk
