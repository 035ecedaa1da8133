// The publisher's settings: the scrambled login, the three option values with their rounding
// rule, the echo host, and what a damaged store gives.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "PublisherFakes.h"
#include "ZKSAMMLUNG2DIVFU/Scrambler.h"
#include "runtime/Maker.h"

namespace telvira::test {
namespace {

std::vector<std::string> Fields(Main& m) {
  return {m.FtpTB[0].Text(), m.FtpTB[1].Text(), m.FtpTB[2].Text(), m.FtpTB[3].Text()};
}

TEST(Settings, RoundTripTrimsTheFieldsAndKeepsTheOptions) {
  MainRig first;
  first.m().Form_Load();
  first.m().FtpTB[0].SetText("  ftp.example.org ");
  first.m().FtpTB[1].SetText(" htdocs/call ");
  first.m().FtpTB[2].SetText("hans");
  first.m().FtpTB[3].SetText(" geheim 123 ");
  first.m().UpdateTypOpt.Select(1);
  first.m().AccessTypOpt.Select(0);
  first.m().LinkTypOpt.Select(1);
  first.m().SettingsLoadSave(0);

  EXPECT_EQ(first.settings.Stored("LinkType"), "1");
  EXPECT_EQ(first.settings.Stored("AccessType"), "0");
  EXPECT_EQ(first.settings.Stored("UpdateType"), "1");
  EXPECT_FALSE(first.settings.Stored("EchoHost").has_value());
  // The login is stored scrambled: groups of four hex digits, one per character plus the key.
  const std::string plain = "ftp.example.org\thtdocs/call\thans\tgeheim 123\t";
  const std::string stored = first.settings.Stored("FTP").value_or("");
  EXPECT_TRUE(std::regex_match(stored, std::regex("([0-9A-F]{4})+"))) << stored;
  EXPECT_EQ(stored.size(), 4 * (plain.size() + 1));
  EXPECT_EQ(stored.find("geheim"), std::string::npos);
  zk::fake::Random rnd;
  EXPECT_EQ(zk::ScrambleUnscrambleString(stored, false, rnd), plain);
  // The window keeps the blanks until the next start.
  EXPECT_EQ(first.m().FtpTB[0].Text(), "  ftp.example.org ");

  MainRig second;
  second.settings.values = first.settings.values;
  second.m().Form_Load();
  EXPECT_EQ(Fields(second.m()),
            (std::vector<std::string>{"ftp.example.org", "htdocs/call", "hans", "geheim 123"}));
  EXPECT_TRUE(second.m().UpdateTypOpt.Value(1));
  EXPECT_TRUE(second.m().AccessTypOpt.Value(0));
  EXPECT_TRUE(second.m().LinkTypOpt.Value(1));
}

TEST(Settings, NonAsciiLoginSurvivesTheRoundTrip) {
  MainRig first;
  first.m().Form_Load();
  first.m().FtpTB[0].SetText("ftp.müller.example");
  first.m().FtpTB[3].SetText("Paßwort€");
  first.m().SettingsLoadSave(0);
  MainRig second;
  second.settings.values = first.settings.values;
  second.m().Form_Load();
  EXPECT_EQ(Fields(second.m()),
            (std::vector<std::string>{"ftp.müller.example", "", "", "Paßwort€"}));
}

TEST(Settings, FirstStartGivesEmptyFieldsAndFirstOptions) {
  MainRig rig;
  for (auto& field : rig.m().FtpTB) field.SetText("old");
  rig.m().UpdateTypOpt.Select(1);
  rig.m().AccessTypOpt.Select(1);
  rig.m().LinkTypOpt.Select(1);
  rig.m().SettingsLoadSave(1);
  EXPECT_EQ(Fields(rig.m()), (std::vector<std::string>{"", "", "", ""}));
  EXPECT_EQ(rig.m().UpdateTypOpt.Selected(), 0);
  EXPECT_EQ(rig.m().AccessTypOpt.Selected(), 0);
  EXPECT_EQ(rig.m().LinkTypOpt.Selected(), 0);
  EXPECT_EQ(rig.m().EchoHost(), zk::maker::kEchoHost);
}

TEST(Settings, OptionValuesAreRoundedAndTheLowestBitChooses) {
  const std::vector<std::pair<std::string, int>> values{
      {"0", 0},   {"1", 1},   {"2", 0},           {"3", 1}, {"2.5", 0}, {"3.5", 0}, {"1.5", 0},
      {"0.5", 0}, {"0.6", 1}, {"abc", 0},         {"", 0},  {"-1", 1},  {" 1", 1},  {"1abc", 1},
      {"7", 1},   {"1e1", 0}, {"99999999999", 1},
  };
  for (const char* key : {"LinkType", "AccessType", "UpdateType"}) {
    for (const auto& [value, option] : values) {
      SCOPED_TRACE(std::string(key) + " = '" + value + "'");
      MainRig rig;
      rig.settings.Set(key, value);
      rig.m().SettingsLoadSave(1);
      const std::string k = key;
      EXPECT_EQ(rig.m().LinkTypOpt.Selected(), k == "LinkType" ? option : 0);
      EXPECT_EQ(rig.m().AccessTypOpt.Selected(), k == "AccessType" ? option : 0);
      EXPECT_EQ(rig.m().UpdateTypOpt.Selected(), k == "UpdateType" ? option : 0);
    }
  }
}

TEST(Settings, DamagedLoginEmptiesAllFourFieldsAndLeavesTheOptionsAlone) {
  zk::fake::Random rnd;
  const std::vector<std::pair<std::string, std::string>> cases{
      {"too short", "XYZ"},
      {"not hex", "GGGGGGGGGGGG"},
      {"three fields", zk::ScrambleUnscrambleString("a\tb\tc", true, rnd)},
      {"plain text", "ftp.example.org\t\thans\tgeheim\t"},
  };
  for (const auto& [name, stored] : cases) {
    SCOPED_TRACE(name);
    MainRig rig;
    for (auto& field : rig.m().FtpTB) field.SetText("old");
    rig.settings.Set("FTP", stored);
    rig.settings.Set("LinkType", "1");
    rig.m().SettingsLoadSave(1);
    EXPECT_EQ(Fields(rig.m()), (std::vector<std::string>{"", "", "", ""}));
    EXPECT_TRUE(rig.m().LinkTypOpt.Value(1));
  }
}

TEST(Settings, LoginWithMoreThanFourPartsUsesTheFirstFour) {
  struct Case {
    std::string plain;
    std::vector<std::string> fields;
  };
  const std::vector<Case> cases{
      {"a\tb\tc\td", {"a", "b", "c", "d"}},  // no closing TAB: four parts all the same
      {"a\tb\tc\td\te\tf\t", {"a", "b", "c", "d"}},
      {"\t\t\t\t", {"", "", "", ""}},
  };
  for (const auto& c : cases) {
    MainRig rig;
    zk::fake::Random rnd;
    rig.settings.Set("FTP", zk::ScrambleUnscrambleString(c.plain, true, rnd));
    rig.m().SettingsLoadSave(1);
    EXPECT_EQ(Fields(rig.m()), c.fields);
  }
}

TEST(Settings, TabInsideAFieldShiftsTheFieldsAtTheNextLoad) {
  MainRig first;
  first.m().FtpTB[0].SetText("ftp\tx");
  first.m().FtpTB[1].SetText("dir");
  first.m().FtpTB[2].SetText("user");
  first.m().FtpTB[3].SetText("pw");
  first.m().SettingsLoadSave(0);
  MainRig second;
  second.settings.values = first.settings.values;
  second.m().SettingsLoadSave(1);
  EXPECT_EQ(Fields(second.m()), (std::vector<std::string>{"ftp", "x", "dir", "user"}));
}

TEST(Settings, OtherModesDoNothing) {
  for (int mode : {2, -1, 100}) {
    MainRig rig;
    rig.StoreLogin(kServer);
    rig.settings.Set("LinkType", "1");
    rig.m().FtpTB[0].SetText("typed");
    const auto values = rig.settings.values;
    rig.m().SettingsLoadSave(mode);
    EXPECT_EQ(rig.settings.values, values);
    EXPECT_EQ(rig.settings.writes, 0);
    EXPECT_EQ(rig.m().FtpTB[0].Text(), "typed");
    EXPECT_TRUE(rig.m().LinkTypOpt.Value(0));
  }
}

TEST(Settings, EchoHostIsReadAtLoadAndNeverWritten) {
  MainRig rig;
  rig.settings.Set("EchoHost", "echo.my-space.example");
  rig.Start(0, 1);
  EXPECT_EQ(rig.m().EchoHost(), "echo.my-space.example");
  rig.messageBox.answers = {zk::kAnswerCancel};
  rig.window.RequestClose(zk::kUnloadSessionEnd);
  EXPECT_EQ(rig.settings.Stored("EchoHost"), "echo.my-space.example");
  EXPECT_EQ(rig.settings.writes, 4);
}

TEST(Settings, ChangesAreStoredOnlyAtTheEnd) {
  MainRig rig;
  rig.Start();
  rig.m().LinkTypOpt.Select(1);
  rig.m().FtpTB[2].SetText("new user");
  rig.Ticks(60);
  EXPECT_EQ(rig.settings.writes, 0);
  rig.messageBox.answers = {zk::kAnswerCancel};
  rig.window.RequestClose(zk::kUnloadSessionEnd);
  EXPECT_EQ(rig.settings.Stored("LinkType"), "1");
  MainRig next;
  next.settings.values = rig.settings.values;
  next.m().Form_Load();
  EXPECT_EQ(next.m().FtpTB[2].Text(), "new user");
}

}  // namespace
}  // namespace telvira::test
