#pragma once
// Small text and number operations.
#include <cstdint>
#include <string>
#include <string_view>

namespace zk {

// The first text for any non-zero flag, else the second.
std::string ChooseString(std::string_view ifTrue, long long flag, std::string_view ifFalse);
// The text before its first NUL character (the whole text when there is none).
std::string CutAtNul(std::string_view text);
// The value when lower <= value <= upper, else the fallback.
std::int32_t ValueInRangeOr(std::int32_t value, std::int32_t lower, std::int32_t upper,
                            std::int32_t fallback);
// Upper-case hexadecimal digits of value (a negative value gives its eight two's-complement
// digits), zero-padded on the left to minDigits; a longer result is not cut.
std::string PaddedHex(std::int32_t value, int minDigits);

}  // namespace zk
