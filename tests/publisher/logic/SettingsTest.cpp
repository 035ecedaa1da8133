// The publisher's settings: the scrambled login, the three option values with their rounding
// rule, the echo host, and what a damaged store gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "PublisherFakes.h"
#include "ZKSAMMLUNG2DIVFU/Scrambler.h"
#include "runtime/Maker.h"

namespace telvira::test {
namespace {

// Tests of how Main stores and reads its settings. SettingsLoadSave(0) writes the store and
// SettingsLoadSave(1) reads it; Form_Load and closing the window reach the same code. Each round
// trip copies one rig's settings.values into a fresh rig, so the second rig reads exactly what the
// first one wrote. The stored login is turned back into plain text with
// ScrambleUnscrambleString(…, false, rnd), so the tests can check its TAB-separated parts as well
// as the FtpTB fields and the three option groups.
std::vector<std::string> Fields(Main& m) {
  return {m.FtpTB[0].Text(), m.FtpTB[1].Text(), m.FtpTB[2].Text(), m.FtpTB[3].Text()};
}

// Blanks typed around the fields are gone in the stored text but stay in the window, so trimming
// happens when storing, not when typing.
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
  // The plain text has 44 characters (15+1+11+1+4+1+10+1), so 45 groups of four digits give 180
  // characters; the extra group is the key.
  EXPECT_EQ(stored.size(), 4 * (plain.size() + 1));
  EXPECT_EQ(stored.find("geheim"), std::string::npos);
  zk::fake::Random rnd;
  EXPECT_EQ(zk::ScrambleUnscrambleString(stored, false, rnd), plain);
  // The window keeps the blanks until the next start.
  EXPECT_EQ(first.m().FtpTB[0].Text(), "  ftp.example.org ");

  MainRig second;
  // Only the values are copied, so the second rig starts with no typed text and takes everything
  // from the store.
  second.settings.values = first.settings.values;
  second.m().Form_Load();
  EXPECT_EQ(Fields(second.m()),
            (std::vector<std::string>{"ftp.example.org", "htdocs/call", "hans", "geheim 123"}));
  EXPECT_TRUE(second.m().UpdateTypOpt.Value(1));
  EXPECT_TRUE(second.m().AccessTypOpt.Value(0));
  EXPECT_TRUE(second.m().LinkTypOpt.Value(1));
}

// No assertion on the stored form here, only that umlauts, ß and € come back unchanged in the
// fields.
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

// Reading from an empty store overwrites the "old" fields and sets every option group back to
// index 0, and the echo host falls back to the maker default.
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

// The expected values fit rounding half to even followed by the lowest bit: 2.5 rounds to 2 and
// 3.5 to 4, so both give 0, while 0.6 rounds to 1 and gives 1. Text that is not a number gives 0,
// and "1abc" is read as 1.
TEST(Settings, OptionValuesAreRoundedAndTheLowestBitChooses) {
  const std::vector<std::pair<std::string, int>> values{
      {"0", 0},   {"1", 1},   {"2", 0},           {"3", 1}, {"2.5", 0}, {"3.5", 0}, {"1.5", 0},
      {"0.5", 0}, {"0.6", 1}, {"abc", 0},         {"", 0},  {"-1", 1},  {" 1", 1},  {"1abc", 1},
      {"7", 1},   {"1e1", 0}, {"99999999999", 1},
  };
  // Only one key is set at a time, so the other two option groups must stay at index 0.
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

// Four ways a login can be damaged: too short, not hex, too few parts, or never scrambled.
TEST(Settings, DamagedLoginEmptiesAllFourFieldsAndLeavesTheOptionsAlone) {
  zk::fake::Random rnd;
  const std::vector<std::pair<std::string, std::string>> cases{
      {"too short", "XYZ"},
      {"not hex", "GGGGGGGGGGGG"},
      {"three fields", zk::ScrambleUnscrambleString("a\tb\tc", true, rnd)},
      {"plain text", "ftp.example.org\t\thans\tgeheim\t"},
  };
  // Each case starts with "old" in every field, so the check shows that loading clears the fields
  // rather than leaving them as they were.
  for (const auto& [name, stored] : cases) {
    SCOPED_TRACE(name);
    MainRig rig;
    for (auto& field : rig.m().FtpTB) field.SetText("old");
    rig.settings.Set("FTP", stored);
    rig.settings.Set("LinkType", "1");
    rig.m().SettingsLoadSave(1);
    EXPECT_EQ(Fields(rig.m()), (std::vector<std::string>{"", "", "", ""}));
    // LinkType is set alongside each broken login to show that a bad login does not stop the
    // option values from loading.
    EXPECT_TRUE(rig.m().LinkTypOpt.Value(1));
  }
}

TEST(Settings, LoginWithMoreThanFourPartsUsesTheFirstFour) {
  struct Case {
    std::string plain;
    std::vector<std::string> fields;
  };
  // The last case has four empty parts, which must give four empty fields and not count as damage.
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

// SetText removes TABs at once and says so in the status bar. That keeps the stored login at
// exactly four TAB-ended parts, so the fields cannot shift.
TEST(Settings, ATabNeverEntersAFieldAndSoNeverShiftsThem) {
  MainRig first;
  first.m().FtpTB[0].SetText("ftp\tx");
  first.m().FtpTB[1].SetText("dir");
  first.m().FtpTB[2].SetText("\tuser\t");
  first.m().FtpTB[3].SetText("p\tw");
  EXPECT_EQ(Fields(first.m()), (std::vector<std::string>{"ftpx", "dir", "user", "pw"}));
  EXPECT_EQ(first.statusBar.StatusText(),
            "Tabulatorzeichen sind in den FTP-Angaben nicht erlaubt und wurden entfernt.");
  first.m().SettingsLoadSave(0);
  zk::fake::Random rnd;
  EXPECT_EQ(zk::ScrambleUnscrambleString(first.settings.Stored("FTP").value_or(""), false, rnd),
            "ftpx\tdir\tuser\tpw\t");
  MainRig second;
  second.settings.values = first.settings.values;
  second.m().SettingsLoadSave(1);
  EXPECT_EQ(Fields(second.m()), (std::vector<std::string>{"ftpx", "dir", "user", "pw"}));
}

// The three logins carry characters outside Windows-1252: Polish, Cyrillic, Chinese and an emoji.
TEST(Settings, ALoginBeyondWindows1252ComesBackExactly) {
  const std::vector<std::vector<std::string>> logins{
      {"ftp.example.org", "", "hans", "hasło-пароль"},
      {"ftp.example.org", "домашняя страница", "Łukasz", "zażółć"},
      {"ftp.example.org", "dir with  blanks", "用户", "🔑 % + ~"},
  };
  for (const auto& login : logins) {
    SCOPED_TRACE(login[3]);
    MainRig first;
    for (std::size_t i = 0; i < 4; ++i) first.m().FtpTB[i].SetText(login[i]);
    first.m().SettingsLoadSave(0);
    // An earlier version reads the first four parts, with "?" where the code page has no
    // character, and ignores what follows.
    zk::fake::Random rnd;
    // Besides the four parts, such a login is stored with a fifth part, hence five TABs. The
    // password does not appear literally in the plain text.
    const std::string plain =
        zk::ScrambleUnscrambleString(first.settings.Stored("FTP").value_or(""), false, rnd);
    EXPECT_EQ(plain.substr(0, login[0].size() + 1), login[0] + "\t");
    EXPECT_EQ(std::count(plain.begin(), plain.end(), '\t'), 5);
    EXPECT_EQ(plain.find(login[3]), std::string::npos);

    MainRig second;
    second.settings.values = first.settings.values;
    second.m().SettingsLoadSave(1);
    EXPECT_EQ(Fields(second.m()), login);
  }
}

// Each damaged fifth part is ignored, and the four plain parts are used as stored, with the "?"
// kept as it stands.
TEST(Settings, ADamagedUnicodePartFallsBackToTheFourParts) {
  for (const std::string fifth :
       {"UTF8 a b c", "UTF8 a b c %G1", "UTF8 a b c %FF", "UTF9 a b c d"}) {
    SCOPED_TRACE(fifth);
    MainRig rig;
    zk::fake::Random rnd;
    rig.settings.Set("FTP",
                     zk::ScrambleUnscrambleString("s\td\tu\tp?\t" + fifth + "\t", true, rnd));
    rig.m().SettingsLoadSave(1);
    EXPECT_EQ(Fields(rig.m()), (std::vector<std::string>{"s", "d", "u", "p?"}));
  }
}

// A scheme typed into the server field is taken out of the field and chooses the drop-down entry.
// Only ftps and sftp are put back in front of the stored server, in lower case, and the port stays
// in place.
TEST(Settings, TheTransportIsTheSchemeBeforeTheStoredServer) {
  struct Case {
    std::string typed;   // into the server field
    int listIndex;       // what the drop-down shows then
    std::string shown;   // what the field shows then
    std::string stored;  // the server part of the stored login
  };
  const std::vector<Case> cases{
      {"ftp.example.org", 0, "ftp.example.org", "ftp.example.org"},
      {"ftp://ftp.example.org", 0, "ftp.example.org", "ftp.example.org"},
      {"FTPS://ftp.example.org:2121", 1, "ftp.example.org:2121", "ftps://ftp.example.org:2121"},
      {"sftp://ssh.example.org", 2, "ssh.example.org", "sftp://ssh.example.org"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    MainRig first;
    first.m().FtpTB[0].SetText(c.typed);
    EXPECT_EQ(first.m().FtpTransportLst.ListIndex(), c.listIndex);
    EXPECT_EQ(first.m().FtpTB[0].Text(), c.shown);
    first.m().SettingsLoadSave(0);
    zk::fake::Random rnd;
    const std::string plain =
        zk::ScrambleUnscrambleString(first.settings.Stored("FTP").value_or(""), false, rnd);
    EXPECT_EQ(plain.substr(0, plain.find('\t')), c.stored);

    MainRig second;
    second.settings.values = first.settings.values;
    second.m().SettingsLoadSave(1);
    EXPECT_EQ(second.m().FtpTransportLst.ListIndex(), c.listIndex);
    EXPECT_EQ(second.m().FtpTB[0].Text(), c.shown);
  }
  // Chosen in the drop-down.
  MainRig rig;
  rig.m().FtpTB[0].SetText("ssh.example.org");
  rig.m().FtpTransportLst.SetListIndex(2);
  EXPECT_EQ(rig.m().FtpServerWithScheme(), "sftp://ssh.example.org");
  EXPECT_EQ(rig.m().SelectedTransport(), FtpTransport::kSftp);
}

// EchoUrl is trimmed when read, and the CaFile setting is passed straight on to the transfer port.
TEST(Settings, EchoUrlAndCaFileAreReadAndStoredLikeTheChoices) {
  MainRig first;
  first.settings.Set("EchoUrl", " https://echo.example.org/ip ");
  first.settings.Set("CaFile", "/etc/my-ca.pem");
  first.m().SettingsLoadSave(1);
  EXPECT_EQ(first.m().EchoUrl(), "https://echo.example.org/ip");
  EXPECT_EQ(first.m().CaFile(), "/etc/my-ca.pem");
  EXPECT_EQ(first.inet.caFile, "/etc/my-ca.pem");
  first.m().SetCaFile("/home/hans/other.pem");
  // An http address with a port and a query is accepted and stored as given.
  EXPECT_TRUE(first.m().SetEchoUrl("http://10.1.2.3:8080/?x=1"));
  first.m().SettingsLoadSave(0);
  EXPECT_EQ(first.settings.Stored("EchoUrl"), "http://10.1.2.3:8080/?x=1");
  EXPECT_EQ(first.settings.Stored("CaFile"), "/home/hans/other.pem");

  // An address that is none is not used, and the status says so.
  MainRig second;
  second.settings.Set("EchoUrl", "ftp://echo.example.org/");
  second.m().SettingsLoadSave(1);
  EXPECT_EQ(second.m().EchoUrl(), "");
  EXPECT_NE(second.statusBar.StatusText().find("EchoUrl"), std::string::npos);
}

// Any mode other than 0 or 1 neither writes the store nor reads it. LinkTypOpt therefore stays at
// index 0 although the store holds "1".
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

// Closing at session end, with Cancel as the queued answer, still stores the settings. EchoHost
// keeps the value it was read with only because it is never written.
TEST(Settings, EchoHostIsReadAtLoadAndNeverWritten) {
  MainRig rig;
  rig.settings.Set("EchoHost", "echo.my-space.example");
  rig.Start(0, 1);
  EXPECT_EQ(rig.m().EchoHost(), "echo.my-space.example");
  rig.messageBox.answers = {zk::kAnswerCancel};
  rig.window.RequestClose(zk::kUnloadSessionEnd);
  EXPECT_EQ(rig.settings.Stored("EchoHost"), "echo.my-space.example");
  EXPECT_EQ(rig.settings.writes, 6);  // the login, the three choices, EchoUrl and CaFile
}

// Sixty ticks after changes still leave the store untouched. Only the close writes it, and a fresh
// rig then sees the new user.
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
