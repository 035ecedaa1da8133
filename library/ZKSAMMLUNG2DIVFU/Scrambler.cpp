#include "ZKSAMMLUNG2DIVFU/Scrambler.h"

#include <chrono>
#include <cmath>

#include "ZKSAMMLUNG2DIVFU/Text.h"
#include "runtime/Cp1252.h"
#include "runtime/VbMath.h"

namespace zk {
namespace {

constexpr int kGroup = 4;  // hex digits per group

// A whole number 0..count-1 from a fraction in [0, 1); a generator that strays outside that
// range still gives a number in range.
int Draw(RandomPort& random, int count) {
  const double v = std::floor(random.Rnd() * count);
  if (!(v >= 0)) return 0;  // also NaN
  if (v >= count) return count - 1;
  return static_cast<int>(v);
}

// The mask of the 1-based position i: the key divided by 2^(i mod 8), rounded half to even,
// low byte. (A right shift would round down and give other masks.)
unsigned PositionMask(unsigned key, std::size_t position) {
  const int k = static_cast<int>(position % 8);
  return static_cast<unsigned>(RoundHalfEven(std::ldexp(static_cast<double>(key), -k))) & 0xFFu;
}

int HexDigitValue(char32_t ch) {
  if (ch >= U'0' && ch <= U'9') return static_cast<int>(ch - U'0');
  if (ch >= U'A' && ch <= U'F') return static_cast<int>(ch - U'A') + 10;
  if (ch >= U'a' && ch <= U'f') return static_cast<int>(ch - U'a') + 10;
  return -1;
}

// A group read as a hexadecimal number: its leading hex digits, up to the first other
// character ("12G4" reads as 0x12, "ZZZZ" as 0). Damaged groups thus still give a number.
unsigned GroupValue(std::u32string_view group) {
  unsigned value = 0;
  for (const char32_t ch : group) {
    const int digit = HexDigitValue(ch);
    if (digit < 0) break;
    value = value * 16 + static_cast<unsigned>(digit);
  }
  return value;
}

std::string Scramble(std::string_view text, RandomPort& random) {
  const std::string bytes = ToCp1252(text);
  random.Randomize();
  const auto key = static_cast<unsigned>(Draw(random, 65536));
  std::string out;
  out.reserve((bytes.size() + 1) * kGroup);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    const unsigned middle = (c ^ PositionMask(key, i + 1)) << 4;
    const auto high = static_cast<unsigned>(Draw(random, 16));
    const auto low = static_cast<unsigned>(Draw(random, 16));
    out += PaddedHex(static_cast<std::int32_t>(middle | (high << 12) | low), kGroup);
  }
  out += PaddedHex(static_cast<std::int32_t>(key), kGroup);
  return out;
}

std::string Unscramble(std::string_view text) {
  // Groups are counted in characters, so that a damaged value holding other characters than
  // hex digits is read the same way as any other.
  const std::u32string chars = DecodeUtf8(text);
  const std::size_t length = chars.size();
  if (length <= static_cast<std::size_t>(kGroup)) return {};
  const std::u32string_view all(chars);
  const unsigned key = GroupValue(all.substr(length - kGroup));
  std::string bytes;
  // Groups start at every fourth character while at least four characters follow the start;
  // with a length that is not a multiple of four the last group overlaps the key group.
  for (std::size_t p = 0; p + kGroup < length; p += kGroup) {
    const unsigned word = GroupValue(all.substr(p, kGroup));
    const unsigned c = (word & 0xFF0u) >> 4;
    bytes.push_back(static_cast<char>(c ^ PositionMask(key, bytes.size() + 1)));
  }
  return FromCp1252(bytes);
}

// splitmix64: small, fast and well mixed, enough for a key and filler bits.
unsigned long long NextState(unsigned long long& state) {
  state += 0x9E3779B97F4A7C15ull;
  unsigned long long z = state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

unsigned long long ClockNanos() {
  const auto system = std::chrono::system_clock::now().time_since_epoch();
  const auto steady = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<unsigned long long>(
             std::chrono::duration_cast<std::chrono::nanoseconds>(system).count()) ^
         (static_cast<unsigned long long>(
              std::chrono::duration_cast<std::chrono::nanoseconds>(steady).count())
          << 17);
}

}  // namespace

std::string ScrambleUnscrambleString(std::string_view text, bool scramble, RandomPort& random) {
  return scramble ? Scramble(text, random) : Unscramble(text);
}

StdRandom::StdRandom() : state_(ClockNanos()) {}

void StdRandom::Randomize() {
  // The clock is mixed into the running state, so two seedings within one clock tick still
  // lead to different sequences.
  state_ ^= ClockNanos();
  NextState(state_);
}

double StdRandom::Rnd() { return static_cast<double>(NextState(state_) >> 11) * 0x1.0p-53; }

}  // namespace zk
