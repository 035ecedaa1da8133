/*
 * Checks VersionString, which formats an AppVersion of major, minor and revision in the style
 * picked by a flags word. Bit 0 chooses bare text over the " (V...)" form, and bit 8 chooses the
 * short form with a revision letter over the full three numbers. Any of bits 1 to 7 gives empty
 * text, and bits above 8 are ignored. The overload without a version reads the installed
 * application's version.
 */
#include <gtest/gtest.h>

#include "ZKSAMMLUNG2DIVFU/Version.h"
#include "fakes/Fakes.h"

namespace zk {
namespace {

constexpr AppVersion kTelvira{1, 99, 7};
constexpr AppVersion kHostorix{1, 0, 11};

TEST(VersionString, FourStylesOfBothPrograms) {
  struct Case {
    std::uint32_t flags;
    const char* telvira;
    const char* hostorix;
  };
  const Case cases[] = {
      {0x000, " (V1.99.7)", " (V1.0.11)"},
      {0x001, "1.99.7", "1.0.11"},
      {0x100, " (V1.99)", " (V1.0)"},
      {0x101, "1.99", "1.0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VersionString(c.flags, kTelvira), c.telvira) << c.flags;
    EXPECT_EQ(VersionString(c.flags, kHostorix), c.hostorix) << c.flags;
  }
}

TEST(VersionString, OtherStylesGiveEmptyText) {
  // Each of these sets at least one of bits 1 to 7, so none of them is a known style.
  for (std::uint32_t flags : {0x002u, 0x0FFu, 0x102u, 0x180u, 0x1FFu}) {
    EXPECT_EQ(VersionString(flags, kTelvira), "") << flags;
  }
}

TEST(VersionString, BitsAboveEightAreIgnored) {
  EXPECT_EQ(VersionString(0x201, kTelvira), "1.99.7");
  // 0xFFFF0000 keeps the low nine bits clear, so it acts like 0: the long, wrapped form.
  EXPECT_EQ(VersionString(0xFFFF0000u, kTelvira), " (V1.99.7)");
  EXPECT_EQ(VersionString(0x80000101u, kHostorix), "1.0");
}

TEST(VersionString, RevisionLetterAtItsBoundaries) {
  // 96 + revision / 100, halves to the even number.
  const std::pair<int, const char*> cases[] = {
      {0, "1.2"},    {99, "1.2"},    {100, "1.2a"},  {149, "1.2a"}, {150, "1.2b"},
      {250, "1.2b"}, {251, "1.2c"},  {349, "1.2c"},  {350, "1.2d"}, {450, "1.2d"},
      {451, "1.2e"}, {2549, "1.2y"}, {2550, "1.2z"}, {-5, "1.2"},
  };
  for (const auto& [revision, expected] : cases) {
    EXPECT_EQ(VersionString(0x101, AppVersion{1, 2, revision}), expected) << revision;
  }
  EXPECT_EQ(VersionString(0x100, AppVersion{2, 0, 100}), " (V2.0a)");
}

TEST(VersionString, LongFormShowsAnyRevision) {
  EXPECT_EQ(VersionString(1, AppVersion{10, 20, 1234}), "10.20.1234");
  EXPECT_EQ(VersionString(1, AppVersion{0, 0, 0}), "0.0.0");
}

TEST(VersionString, RevisionsBeyondTheLettersGiveOneCharacter) {
  // 96 + 32767 / 100 = 424: one character beyond the alphabet, never broken text.
  EXPECT_EQ(VersionString(0x101, AppVersion{1, 0, 32767}), "1.0\u01A8");
}

TEST(VersionString, UsesTheRunningProgramsVersion) {
  fake::Application app;
  app.version = kHostorix;
  fake::ScopedApp scoped(app);
  // VersionString(0) has no version argument, so it must take the fake's version 1.0.11.
  EXPECT_EQ(VersionString(0), " (V1.0.11)");
  EXPECT_EQ(VersionString(0x100), " (V1.0)");
}

}  // namespace
}  // namespace zk
