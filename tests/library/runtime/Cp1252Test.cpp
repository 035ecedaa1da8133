#include <gtest/gtest.h>

#include "runtime/Cp1252.h"

namespace zk {
namespace {

TEST(Cp1252, EveryByteSurvivesTheRoundTrip) {
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    const std::string utf8 = FromCp1252(byte);
    EXPECT_TRUE(IsValidUtf8(utf8)) << b;
    EXPECT_EQ(ToCp1252(utf8), byte) << "byte " << b;
  }
}

TEST(Cp1252, GermanTextAndTheSpecialRange) {
  EXPECT_EQ(ToCp1252("Einwahl prüfen – ÄÖÜß €"), "Einwahl pr\xFC" "fen \x96 \xC4\xD6\xDC\xDF \x80");
  EXPECT_EQ(FromCp1252("\x80\x9F\xE4"), "€Ÿä");
}

TEST(Cp1252, UnrepresentableAndMalformedBecomeQuestionMarks) {
  EXPECT_EQ(ToCp1252("a\u4E2Db"), "a?b");     // CJK character
  EXPECT_EQ(ToCp1252("x\U0001F600y"), "x?y");  // emoji, four UTF-8 bytes, one '?'
  EXPECT_EQ(ToCp1252("a\xC3"), "a?");          // truncated sequence
  EXPECT_EQ(ToCp1252("\xFF\xFE"), "??");       // bytes that never start UTF-8
  EXPECT_EQ(ToCp1252("\xC0\xAF"), "??");       // overlong encoding of '/'
}

TEST(Cp1252, Utf8Validity) {
  EXPECT_TRUE(IsValidUtf8("plain ASCII"));
  EXPECT_TRUE(IsValidUtf8("\xEF\xBF\xBD"));  // U+FFFD itself
  EXPECT_FALSE(IsValidUtf8("\xE4" "ber"));   // Windows-1252 'ä'
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));  // UTF-16 surrogate
}

}  // namespace
}  // namespace zk
