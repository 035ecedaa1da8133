#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "ZKSAMMLUNG2DIVFU/Scrambler.h"
#include "fakes/Fakes.h"
#include "runtime/Cp1252.h"

namespace zk {
namespace {

// Scripted generator: after each seeding the first draw gives the chosen key exactly, the
// following draws the chosen filler nibbles in turn (r1 of the first character, its r2, r1 of
// the second, ...).
class ScriptedRandom : public RandomPort {
 public:
  unsigned key = 0;
  std::vector<unsigned> nibbles{0};
  int seeds = 0;

  void Randomize() override {
    ++seeds;
    draw_ = 0;
  }
  double Rnd() override {
    const std::size_t d = draw_++;
    if (d == 0) return key / 65536.0;
    return nibbles[(d - 1) % nibbles.size()] / 16.0;
  }

 private:
  std::size_t draw_ = 0;
};

bool IsUpperHex(char ch) { return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F'); }

int HexDigit(char ch) { return ch <= '9' ? ch - '0' : ch - 'A' + 10; }

std::string Scramble(const std::string& text, RandomPort& random) {
  return ScrambleUnscrambleString(text, true, random);
}
std::string Unscramble(const std::string& text) {
  fake::Random unused;
  return ScrambleUnscrambleString(text, false, unused);
}

TEST(Scrambler, KnownValuesRoundHalvesToEven) {
  // Key 0x80FF: masks 0x80 at position 1 (16511.5 -> 16512), 0x40 at position 2
  // (8255.75 -> 8256); a right shift would give 0x7F and 0x3F.
  fake::Random random;
  random.draws = {33023 / 65536.0, 10 / 16.0, 5 / 16.0, 0.0, 15 / 16.0, 0.0};
  EXPECT_EQ(Scramble("AB", random), "AC15002F80FF");
  EXPECT_EQ(random.seeds, 1);
  EXPECT_EQ(Unscramble("AC15002F80FF"), "AB");

  // Key 0x0A05: 2565 / 2 = 1282.5 goes down to the even 1282 (mask 0x02, not 0x03),
  // 2565 / 4 = 641.25 -> 641 (mask 0x81).
  random = fake::Random();
  random.draws = {2565 / 65536.0, 0.0};
  EXPECT_EQ(Scramble("AB", random), "04300C300A05");
  EXPECT_EQ(Unscramble("04300C300A05"), "AB");

  // Position 8 uses the key itself (2^0): tab 0x09 XOR 0xFF.
  random = fake::Random();
  random.draws = {255 / 65536.0, 0.0};
  const std::string scrambled = Scramble("1234567\t", random);
  EXPECT_EQ(scrambled.substr(28, 8), "0F6000FF");
  EXPECT_EQ(Unscramble(scrambled), "1234567\t");
}

TEST(Scrambler, LayoutOfTheScrambledValue) {
  ScriptedRandom random;
  random.key = 0xBEEF;
  random.nibbles = {0x1, 0x2, 0xE, 0xD, 0x0, 0xF, 0x7, 0x8};
  const std::string text = "user\tpa\xC3\xA4";  // "user<tab>pä": 8 characters
  const std::string scrambled = Scramble(text, random);
  ASSERT_EQ(scrambled.size(), 4u * (8 + 1));
  for (char ch : scrambled) EXPECT_TRUE(IsUpperHex(ch)) << scrambled;
  EXPECT_EQ(scrambled.substr(32), "BEEF");
  for (std::size_t g = 0; g < 8; ++g) {
    // Random r1 in the top digit, r2 in the bottom one; r1 drawn first.
    EXPECT_EQ(HexDigit(scrambled[4 * g]), static_cast<int>(random.nibbles[(2 * g) % 8])) << g;
    EXPECT_EQ(HexDigit(scrambled[4 * g + 3]), static_cast<int>(random.nibbles[(2 * g + 1) % 8]))
        << g;
  }
  EXPECT_EQ(random.seeds, 1);
  EXPECT_EQ(Unscramble(scrambled), text);
}

TEST(Scrambler, EveryKeyRoundTripsAtEveryPositionClass) {
  // All 65536 keys; per key eight characters (one per position class) whose bytes move with
  // the key, so that every byte meets every position class under 256 different keys.
  ScriptedRandom random;
  random.nibbles = {3, 12, 0, 15, 9};
  std::string bytes(8, '\0');
  for (unsigned key = 0; key < 65536; ++key) {
    random.key = key;
    for (unsigned i = 0; i < bytes.size(); ++i) {
      bytes[i] = static_cast<char>((key + (key >> 8) * 7 + i * 37) & 0xFF);
    }
    const std::string text = FromCp1252(bytes);
    const std::string scrambled = Scramble(text, random);
    ASSERT_EQ(scrambled.size(), 4u * 9) << key;
    ASSERT_EQ(Unscramble(scrambled), text) << "key " << key;
  }
}

TEST(Scrambler, EveryByteRoundTripsAtEveryPositionUnderManyKeys) {
  // A text of all 256 bytes, each byte at eight consecutive positions (all position classes),
  // under the keys at the edges and a spread of keys with and without the top bit.
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes.append(8, static_cast<char>(b));
  const std::string text = FromCp1252(bytes);
  std::set<unsigned> keys = {0x0000, 0x0001, 0x00FF, 0x0100, 0x7FFF, 0x8000, 0x8001,
                             0x80FF, 0xFF00, 0xFFFE, 0xFFFF, 0x5555, 0xAAAA};
  for (unsigned bit = 0; bit < 16; ++bit) {
    keys.insert((1u << bit) - 1);
    keys.insert(1u << bit);
    keys.insert(((1u << bit) + 1) & 0xFFFF);
  }
  for (unsigned key = 0x8000; key < 0x10000; key += 257) keys.insert(key);
  for (unsigned key = 3; key < 0x8000; key += 331) keys.insert(key);
  ScriptedRandom random;
  random.nibbles = {15, 0, 8, 7};
  for (const unsigned key : keys) {
    random.key = key;
    const std::string scrambled = Scramble(text, random);
    ASSERT_EQ(scrambled.size(), 4u * (2048 + 1)) << key;
    ASSERT_EQ(Unscramble(scrambled), text) << "key " << key;
  }
}

TEST(Scrambler, EmptyAndShortValues) {
  ScriptedRandom random;
  random.key = 0x1234;
  EXPECT_EQ(Scramble("", random), "1234");
  fake::Random fakeRandom;
  fakeRandom.draws = {0.999999};
  EXPECT_EQ(Scramble("", fakeRandom), "FFFF");
  for (const char* shortText : {"", "1", "12", "123", "1234", "ZZZZ", "ä€ö"}) {
    EXPECT_EQ(Unscramble(shortText), "") << shortText;
  }
}

TEST(Scrambler, KeysWithTheTopBitSet) {
  ScriptedRandom random;
  const std::string login = "ftp.example.org\tbenutzer\tGeheim!42\t/htdocs";
  for (unsigned key : {0x8000u, 0x9ABCu, 0xC001u, 0xFFFFu}) {
    random.key = key;
    const std::string scrambled = Scramble(login, random);
    EXPECT_GE(HexDigit(scrambled[scrambled.size() - 4]), 8) << scrambled;
    EXPECT_EQ(Unscramble(scrambled), login) << key;
  }
}

TEST(Scrambler, TwoScramblingsDifferAndBothComeBack) {
  const std::string login = "ftp.example.org\tbenutzer\tGeheim!42\t";
  StdRandom random;
  const std::string first = Scramble(login, random);
  const std::string second = Scramble(login, random);
  EXPECT_NE(first, second);
  EXPECT_EQ(Unscramble(first), login);
  EXPECT_EQ(Unscramble(second), login);

  StdRandom other;
  const std::string third = Scramble(login, other);
  EXPECT_NE(third, first);
  EXPECT_EQ(Unscramble(third), login);
}

TEST(Scrambler, StdRandomDrawsFractionsBelowOne) {
  StdRandom random;
  random.Randomize();
  std::set<double> seen;
  for (int i = 0; i < 1000; ++i) {
    const double v = random.Rnd();
    ASSERT_GE(v, 0.0);
    ASSERT_LT(v, 1.0);
    seen.insert(v);
  }
  EXPECT_GT(seen.size(), 990u);
}

TEST(Scrambler, CharactersOutsideTheCodePageBecomeQuestionMarks) {
  ScriptedRandom random;
  random.key = 0x4242;
  EXPECT_EQ(Unscramble(Scramble("ałb日", random)), "a?b?");
  EXPECT_EQ(Unscramble(Scramble("€ÿŠ", random)), "€ÿŠ");
}

TEST(Scrambler, DamagedGroupsCountByTheirLeadingHexDigits) {
  const std::pair<std::string, std::string> cases[] = {
      {"00000000", std::string(1, '\0')},
      {"04300C300A05", "AB"},
      {"04300c300a05", "AB"},       // lower-case digits read as well
      {"0430ZZZZ0A05", "A\u0081"},  // ZZZZ reads as 0: 0 XOR mask 0x81
      {"04G00A05", "\x02"},         // "04G0" reads as 0x04: middle byte 0, XOR mask 0x02
      {"0430ZZZZ", "C"},            // a damaged key reads as 0: mask 0
      // Nine characters: groups "0430" and " 0A0", which overlaps the key; " 0A0" reads as 0.
      {"0430 0A05", "A\u0081"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(Unscramble(in), out) << in;
}

TEST(Scrambler, OddLengthsAndForeignCharactersNeverFail) {
  // Random damaged values: the result is well-formed text with one character per group that
  // starts at least four characters before the end, and the same on every call.
  std::mt19937 gen(20240611);
  const std::vector<std::string> pieces = {"0",
                                           "7",
                                           "9",
                                           "A",
                                           "F",
                                           "a",
                                           "f",
                                           "G",
                                           "Z",
                                           " ",
                                           "\t",
                                           "%",
                                           "\xC3\xA4",
                                           "\xE2\x82\xAC",
                                           "\xFF",
                                           "\xC3",
                                           std::string(1, '\0')};
  std::uniform_int_distribution<std::size_t> length(0, 40), piece(0, pieces.size() - 1);
  for (int round = 0; round < 3000; ++round) {
    std::string damaged;
    const std::size_t n = length(gen);
    for (std::size_t i = 0; i < n; ++i) damaged += pieces[piece(gen)];
    const std::string plain = Unscramble(damaged);
    const std::size_t chars = DecodeUtf8(damaged).size();
    const std::size_t groups = chars <= 4 ? 0 : (chars - 5) / 4 + 1;
    ASSERT_TRUE(IsValidUtf8(plain)) << damaged;
    ASSERT_EQ(DecodeUtf8(plain).size(), groups) << damaged;
    ASSERT_EQ(Unscramble(damaged), plain) << damaged;
  }
}

}  // namespace
}  // namespace zk
