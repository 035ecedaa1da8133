/*
 * Tests the Reg* functions, which keep registry values in one text store file named by the running
 * program's folders.registryFile. The fixture installs a fake application holding that path. Each
 * call reads or writes the store afresh, so bytes written straight into the store steer later
 * calls. The store uses the registry editor's export form: a first comment line, then blocks
 * headed [HIVE\key] with one "name"=data line per value. The tests cover data forms and types,
 * case-insensitive lookup, order, damage, failed writes, file modes and concurrent writers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StoreTestSupport.h"
#include "ZKSAMMLUNG/Registry.h"
#include "fakes/Fakes.h"
#include "runtime/Cp1252.h"

namespace zk {
namespace {

using namespace std::string_literals;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

const std::string kRun = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::string kShellFolders =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// The running program's registry file lies in a temporary folder.
class RegistryTest : public ::testing::Test {
 protected:
  // store_ lies in folders that do not exist yet, so writes must create them. Members are built in
  // declaration order, which puts dir_ before store_ and app_ before scopedApp_.
  RegistryTest() : store_(dir_.File("config/Brisolde/registry.reg")), scopedApp_(app_) {
    app_.folders.registryFile = store_;
  }

  std::string Store() const { return ReadBytes(store_).value_or("<none>"); }
  // The store's text without its first (comment) line.
  std::string Body() const {
    const std::string text = Store();
    // Without a line break, find gives npos, and npos + 1 wraps to 0, so the whole text is
    // returned.
    return text.substr(text.find('\n') + 1);
  }

  TempDir dir_;
  std::string store_;
  fake::Application app_;
  fake::ScopedApp scopedApp_;
};

// What a value's type and data become in the store and what reading gives back.
TEST_F(RegistryTest, ValuesKeepTheirBytesAndTypesStringTypesOneNul) {
  // String types are quoted text implying one terminating NUL, so "abc" is four bytes. Characters
  // Windows-1252 lacks become "?", and quotes, line breaks and NULs are escaped. Other types are
  // hex lists with the type in hex, as hex(b) for 11. Expand and multi-string data get one NUL
  // appended. Data is converted to Windows-1252 first, so the five-byte dword case becomes four
  // bytes, read little-endian as ff030201. Any other length falls back to hex(4).
  struct Case {
    std::uint32_t type;
    std::string data;
    std::string line;  // the value's line in the store
    std::string readBack;
  };
  const std::vector<Case> cases = {
      {kRegSz, "abc", R"("v"="abc")", "abc"},  // four bytes: a b c NUL
      {kRegSz, "", R"("v"="")", ""},           // one NUL byte
      {kRegSz, "C:\\Programme\\Mein Ordner\\Hostorix.exe /AUTOSTART",
       R"("v"="C:\\Programme\\Mein Ordner\\Hostorix.exe /AUTOSTART")",
       "C:\\Programme\\Mein Ordner\\Hostorix.exe /AUTOSTART"},
      {kRegSz, "Grüße € Œ", R"("v"="Grüße € Œ")", "Grüße € Œ"},
      {kRegSz, "Ω≠", R"("v"="??")", "??"},  // characters Windows-1252 lacks
      {kRegSz, "a\"b\nc\0d"s, R"("v"="a\"b\x0ac\x00d")", "a\"b\nc\0d"s},
      {kRegExpandSz, "%HOME%", "\"v\"=hex(2):25,48,4f,4d,45,25,00", "%HOME%"},
      {kRegMultiSz, "a\0bc\0"s, "\"v\"=hex(7):61,00,62,63,00,00", "a\0bc\0"s},
      {kRegDword, "\x0a\0\0\0"s, "\"v\"=dword:0000000a", "\x0a\0\0\0"s},
      {kRegDword, "\x01\x02\x03\xc3\xbf"s, "\"v\"=dword:ff030201", "\x01\x02\x03\xc3\xbf"s},
      {kRegDword, "ab", "\"v\"=hex(4):61,62", "ab"},
      {kRegBinary, "\x01€", "\"v\"=hex:01,80", "\x01€"},
      {kRegBinary, "", "\"v\"=hex:", ""},
      {0, "x", "\"v\"=hex(0):78", "x"},
      {11, "12345678", "\"v\"=hex(b):31,32,33,34,35,36,37,38", "12345678"},
  };
  for (const auto& c : cases) {
    // Each case writes the same name, so the body holds just that one line.
    RegWriteValue(kHkeyCurrentUser, "Test", "v", c.data, c.type);
    EXPECT_EQ(Body(), "\n[HKEY_CURRENT_USER\\Test]\n" + c.line + "\n") << c.line;
    EXPECT_EQ(RegReadString(kHkeyCurrentUser, "Test", "v"), c.readBack) << c.line;
    EXPECT_TRUE(RegValueExists(kHkeyCurrentUser, "Test", "v")) << c.line;
  }
}

// Every byte in a key path, a value name and data survives the text form.
TEST_F(RegistryTest, EveryByteSurvivesTheStoreFile) {
  // All 256 byte values, read as Windows-1252 and turned into UTF-8, serve as key part, value name
  // and data for three types. The same name makes the last type replace the others.
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  const std::string text = FromCp1252(bytes);
  const std::string key = "Alle\\" + text;
  for (std::uint32_t type : {kRegSz, kRegBinary, kRegMultiSz}) {
    RegWriteValue(kHkeyLocalMachine, key, text, text, type);
    EXPECT_EQ(RegReadString(kHkeyLocalMachine, key, text), text) << type;
  }
  // The four line breaks are the comment line, the blank line, the header and the one value line.
  const std::string file = Store();
  EXPECT_TRUE(IsValidUtf8(file));
  // Line breaks and NULs are escaped, so the value stays on one line.
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 4);
}

// A value is found only under its exact hive, full key path and name. A parent key, a longer key,
// another hive or hive 0 all miss.
TEST_F(RegistryTest, MissingKeyOrValueGivesEmptyResults) {
  RegWriteValue(kHkeyCurrentUser, kRun, "Telvira", "/opt/Telvira /AUTOSTART", kRegSz);
  struct Case {
    std::uint32_t hive;
    std::string key;
    std::string name;
  };
  const std::vector<Case> cases = {
      {kHkeyCurrentUser, kShellFolders, "Startup"},  // key missing
      {kHkeyCurrentUser, kRun, "Hostorix"},          // value missing
      {kHkeyCurrentUser, kRun + "Once", "Telvira"},
      {kHkeyCurrentUser, "SOFTWARE\\Microsoft", "Telvira"},  // a parent is not the key
      {kHkeyLocalMachine, kRun, "Telvira"},                  // other hive
      {0x80000003u, kRun, "Telvira"},
      {0, kRun, "Telvira"},  // no hive at all
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RegReadString(c.hive, c.key, c.name), "") << c.key << " " << c.name;
    EXPECT_FALSE(RegValueExists(c.hive, c.key, c.name)) << c.key << " " << c.name;
  }
}

// With no store, reads find nothing, and neither a removal nor a write under a non-hive number
// creates the store or its folders.
TEST_F(RegistryTest, WithoutAStoreFileNothingIsFoundAndNothingCreated) {
  EXPECT_EQ(RegReadString(kHkeyCurrentUser, kShellFolders, "Startup"), "");
  EXPECT_FALSE(RegValueExists(kHkeyCurrentUser, kRun, "Hostorix"));
  RegRemoveValue(kHkeyCurrentUser, kRun, "Hostorix");
  RegWriteValue(0x12345678u, kRun, "Hostorix", "x", kRegSz);  // not a hive
  EXPECT_EQ(test::Listing(dir_.path()), std::vector<std::string>{});
}

// Case is ignored, also for Ü, but everything else must match. Ü written as U, a trailing
// backslash, the last key part moved into the name, and a trailing space in the name all miss.
TEST_F(RegistryTest, KeyPathsAndValueNamesIgnoreCase) {
  RegWriteValue(kHkeyCurrentUser, "SOFTWARE\\Übung\\Run", "Telvira", "eins", kRegSz);
  struct Case {
    std::string key;
    std::string name;
    bool found;
  };
  const std::vector<Case> cases = {
      {"SOFTWARE\\Übung\\Run", "Telvira", true},    {"software\\übung\\RUN", "TELVIRA", true},
      {"Software\\ÜBUNG\\run", "telvira", true},    {"SOFTWARE\\Ubung\\Run", "Telvira", false},
      {"SOFTWARE\\Übung\\Run\\", "Telvira", false}, {"SOFTWARE\\Übung", "Run\\Telvira", false},
      {"SOFTWARE\\Übung\\Run", "Telvira ", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RegValueExists(kHkeyCurrentUser, c.key, c.name), c.found) << c.key << c.name;
    EXPECT_EQ(RegReadString(kHkeyCurrentUser, c.key, c.name), c.found ? "eins" : "")
        << c.key << c.name;
  }
  // Writing under another spelling replaces the value and keeps the first spelling.
  RegWriteValue(kHkeyCurrentUser, "software\\ÜBUNG\\run", "TELVIRA", "zwei", kRegSz);
  // Header and name keep their first spelling; only the data changes.
  EXPECT_EQ(Body(), "\n[HKEY_CURRENT_USER\\SOFTWARE\\Übung\\Run]\n\"Telvira\"=\"zwei\"\n");
}

// Keys follow in order of first writing, each after a blank line, and their values keep the same
// order. The same path under another hive is its own block, and the empty name is written as @.
TEST_F(RegistryTest, HivesKeyAndValuesAreKeptApartAndInOrder) {
  RegWriteValue(kHkeyCurrentUser, kRun, "Telvira", "/opt/Telvira /AUTOSTART", kRegSz);
  RegWriteValue(kHkeyLocalMachine, kRun, "Telvira", "/usr/bin/Telvira /AUTOSTART", kRegSz);
  RegWriteValue(kHkeyCurrentUser, kRun, "Hostorix", "/opt/Hostorix /AUTOSTART", kRegSz);
  RegWriteValue(kHkeyCurrentUser, kShellFolders, "Startup", "/home/u/Autostart", kRegSz);
  RegWriteValue(kHkeyCurrentUser, kRun, "", "unbenannt", kRegSz);
  EXPECT_EQ(Body(), "\n[HKEY_CURRENT_USER\\" + kRun +
                        "]\n"
                        "\"Telvira\"=\"/opt/Telvira /AUTOSTART\"\n"
                        "\"Hostorix\"=\"/opt/Hostorix /AUTOSTART\"\n"
                        "@=\"unbenannt\"\n"
                        "\n[HKEY_LOCAL_MACHINE\\" +
                        kRun +
                        "]\n"
                        "\"Telvira\"=\"/usr/bin/Telvira /AUTOSTART\"\n"
                        "\n[HKEY_CURRENT_USER\\" +
                        kShellFolders +
                        "]\n"
                        "\"Startup\"=\"/home/u/Autostart\"\n");
  EXPECT_EQ(RegReadString(kHkeyLocalMachine, kRun, "Telvira"), "/usr/bin/Telvira /AUTOSTART");
  EXPECT_EQ(RegReadString(kHkeyCurrentUser, kRun, ""), "unbenannt");
  // A new type replaces the old one.
  RegWriteValue(kHkeyCurrentUser, kRun, "Hostorix", "\x05\0\0\0"s, kRegDword);
  EXPECT_NE(Store().find("\"Hostorix\"=dword:00000005\n"), std::string::npos);
}

// Removal matches the name without regard to case and leaves other names and hives alone. A
// removed value can be written again.
TEST_F(RegistryTest, RemovingTakesOnlyThatValue) {
  RegWriteValue(kHkeyCurrentUser, kRun, "Telvira", "t", kRegSz);
  RegWriteValue(kHkeyCurrentUser, kRun, "Hostorix", "h", kRegSz);
  RegWriteValue(kHkeyLocalMachine, kRun, "Hostorix", "m", kRegSz);
  RegRemoveValue(kHkeyCurrentUser, kRun, "HOSTORIX");
  EXPECT_FALSE(RegValueExists(kHkeyCurrentUser, kRun, "Hostorix"));
  EXPECT_EQ(RegReadString(kHkeyCurrentUser, kRun, "Telvira"), "t");
  EXPECT_EQ(RegReadString(kHkeyLocalMachine, kRun, "Hostorix"), "m");
  RegRemoveValue(kHkeyCurrentUser, kRun, "Telvira");
  EXPECT_FALSE(RegValueExists(kHkeyCurrentUser, kRun, "Telvira"));
  RegWriteValue(kHkeyCurrentUser, kRun, "Telvira", "wieder", kRegSz);
  EXPECT_EQ(RegReadString(kHkeyCurrentUser, kRun, "Telvira"), "wieder");
}

TEST_F(RegistryTest, RemovingAMissingValueDoesNotTouchTheFile) {
  RegWriteValue(kHkeyCurrentUser, kRun, "Telvira", "t", kRegSz);
  const std::string before = Store();
  // The inode shows whether a call replaced the store with a new file, which equal bytes alone
  // would not reveal.
  const ino_t inode = test::InodeOf(store_);
  struct Case {
    std::uint32_t hive;
    std::string key;
    std::string name;
  };
  for (const Case& c : std::vector<Case>{{kHkeyCurrentUser, kRun, "Hostorix"},
                                         {kHkeyCurrentUser, kShellFolders, "Telvira"},
                                         {kHkeyLocalMachine, kRun, "Telvira"}}) {
    RegRemoveValue(c.hive, c.key, c.name);
    EXPECT_EQ(Store(), before) << c.key << " " << c.name;
    EXPECT_EQ(test::InodeOf(store_), inode) << "rewritten for " << c.key << " " << c.name;
  }
  // Writing the same value again does not rewrite the file either.
  RegWriteValue(kHkeyCurrentUser, kRun, "telvira", "t", kRegSz);
  // Writing the same data under another case of the name counts as no change.
  EXPECT_EQ(test::InodeOf(store_), inode);
}

// Under umask 022, the store is still expected at 0600 and both folders created for it at 0700.
TEST_F(RegistryTest, TheStoreIsPrivateToItsUser) {
  const test::ScopedUmask mask(022);
  RegWriteValue(kHkeyCurrentUser, kRun, "Telvira", "t", kRegSz);
  EXPECT_EQ(test::ModeOf(store_), 0600u);
  EXPECT_EQ(test::ModeOf(dir_.File("config/Brisolde")), 0700u);
  EXPECT_EQ(test::ModeOf(dir_.File("config")), 0700u);
}

// The store is the running program's registry file; a program without one (no home folder)
// neither reads nor writes a store anywhere.
TEST_F(RegistryTest, TheStoreIsTheProgramsRegistryFileWithoutOneNothingIsKept) {
  // RegistryFilePath follows app_.folders.registryFile at each call. While it is empty, reads find
  // nothing and writes go nowhere. Once it is restored, the store is unchanged and lacks the value
  // written meanwhile.
  EXPECT_EQ(RegistryFilePath(), store_);
  RegWriteValue(kHkeyCurrentUser, kRun, "Telvira", "t", kRegSz);
  const std::string before = Store();
  ASSERT_NE(before, "<none>");

  app_.folders.registryFile.clear();
  EXPECT_EQ(RegistryFilePath(), "");
  EXPECT_FALSE(RegValueExists(kHkeyCurrentUser, kRun, "Telvira"));
  EXPECT_EQ(RegReadString(kHkeyCurrentUser, kRun, "Telvira"), "");
  RegWriteValue(kHkeyCurrentUser, kRun, "Hostorix", "h", kRegSz);
  RegRemoveValue(kHkeyCurrentUser, kRun, "Telvira");
  EXPECT_EQ(RegReadString(kHkeyCurrentUser, kRun, "Hostorix"), "");

  app_.folders.registryFile = store_;
  EXPECT_EQ(Store(), before);
  EXPECT_EQ(RegReadString(kHkeyCurrentUser, kRun, "Telvira"), "t");
  EXPECT_FALSE(RegValueExists(kHkeyCurrentUser, kRun, "Hostorix"));
}

// A store written by hand or by the registry editor's export.
TEST_F(RegistryTest, ReadsAnEditorExport) {
  ::mkdir(dir_.File("config").c_str(), 0700);
  ::mkdir(dir_.File("config/Brisolde").c_str(), 0700);
  // Traces accepted export details: a byte-order mark, CR LF, a lowercase hive, @, a hex list
  // continued by a trailing backslash, spaces around "=" and a one-digit dword. A repeated header
  // joins the first block, and the later Zahl wins as four little-endian bytes. The multi-string's
  // final terminating NUL is dropped on reading.
  WriteBytes(store_,
             "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n"
             "\r\n"
             "[hkey_current_user\\Software\\Test]\r\n"
             "@=\"Standard\"\r\n"
             "\"Liste\"=hex(7):61,00,\\\r\n"
             "  62,00,00\r\n"
             "\"Pfad\" = \"C:\\\\Temp\\\\\"\r\n"
             "\"Zahl\"=dword:1\r\n"
             "[HKEY_CURRENT_USER\\Software\\Test]\r\n"
             "\"Später\"=\"gleicher Schlüssel\"\r\n"
             "\"Zahl\"=dword:2\r\n");
  EXPECT_EQ(RegReadString(kHkeyCurrentUser, "Software\\Test", ""), "Standard");
  EXPECT_EQ(RegReadString(kHkeyCurrentUser, "Software\\Test", "Liste"), "a\0b\0"s);
  EXPECT_EQ(RegReadString(kHkeyCurrentUser, "Software\\Test", "Pfad"), "C:\\Temp\\");
  EXPECT_EQ(RegReadString(kHkeyCurrentUser, "Software\\Test", "Zahl"), "\x02\0\0\0"s);
  EXPECT_EQ(RegReadString(kHkeyCurrentUser, "Software\\Test", "später"), "gleicher Schlüssel");
}

// Bytes that are not valid UTF-8 make the store read as Windows-1252, so UTF-8 arguments match
// single-byte names and data.
TEST_F(RegistryTest, AStoreInWindows1252IsReadAsSuch) {
  ::mkdir(dir_.File("config").c_str(), 0700);
  ::mkdir(dir_.File("config/Brisolde").c_str(), 0700);
  WriteBytes(store_,
             "[HKEY_CURRENT_USER\\Gr\xFC\xDF"
             "e]\n\"W\xE4hrung\"=\"\x80\"\n");
  EXPECT_EQ(RegReadString(kHkeyCurrentUser, "Grüße", "Währung"), "€");
}

// Damaged lines are skipped, the rest is read, and reading leaves the file as it was.
TEST_F(RegistryTest, ADamagedStoreReadsWhatParsesAndIsNotChangedByReading) {
  ::mkdir(dir_.File("config").c_str(), 0700);
  ::mkdir(dir_.File("config/Brisolde").c_str(), 0700);
  const std::string good = "[HKEY_CURRENT_USER\\Gut]\n\"a\"=\"eins\"\n";
  struct Case {
    const char* name;
    std::string damage;
    std::string value;          // name of a value in the damaged part that must not appear
    bool alsoAfterGood = true;  // the damage is one also after a good key
  };
  // "Value before any key" is not tried after the good block, where it would belong to Gut and be
  // valid.
  const std::vector<Case> cases = {
      {"value before any key", "\"x\"=\"1\"\n", "x", false},
      {"unknown hive", "[HKEY_NIRGENDWO\\Gut]\n\"x\"=\"1\"\n", "x"},
      {"header without bracket", "[HKEY_CURRENT_USER\\Gut\n\"x\"=\"1\"\n", "x"},
      {"open quote", "[HKEY_CURRENT_USER\\Gut]\n\"x\"=\"1\n", "x"},
      {"unknown escape", "[HKEY_CURRENT_USER\\Gut]\n\"x\"=\"\\q\"\n", "x"},
      {"text after quote", "[HKEY_CURRENT_USER\\Gut]\n\"x\"=\"1\"2\n", "x"},
      {"no equals sign", "[HKEY_CURRENT_USER\\Gut]\n\"x\" \"1\"\n", "x"},
      {"nine digit dword", "[HKEY_CURRENT_USER\\Gut]\n\"x\"=dword:123456789\n", "x"},
      {"cut hex", "[HKEY_CURRENT_USER\\Gut]\n\"x\"=hex(1):61,6\n", "x"},
      {"hex without type end", "[HKEY_CURRENT_USER\\Gut]\n\"x\"=hex(1:61\n", "x"},
      {"hex continued past the end", "[HKEY_CURRENT_USER\\Gut]\n\"x\"=hex:61,\\", "x"},
      {"unknown data form", "[HKEY_CURRENT_USER\\Gut]\n\"x\"=qword:1\n", "x"},
      {"binary garbage", "\0\x01\xff\xfe[\x80]\"\\\n\r\n\0\"x\"=\0\n"s, "x"},
      {"only a bracket", "[\n]\n[]\n", "x"},
      {"very long line", std::string(200000, '['), "x"},
  };
  for (const auto& c : cases) {
    // The blank line keeps damage from running into the good header.
    std::vector<std::string> texts = {c.damage + "\n" + good};
    if (c.alsoAfterGood) texts.push_back(good + c.damage);
    for (const std::string& text : texts) {
      WriteBytes(store_, text);
      EXPECT_EQ(RegReadString(kHkeyCurrentUser, "Gut", "a"), "eins") << c.name;
      EXPECT_FALSE(RegValueExists(kHkeyCurrentUser, "Gut", c.value)) << c.name;
      EXPECT_EQ(RegReadString(kHkeyCurrentUser, "Gut", c.value), "") << c.name;
      EXPECT_EQ(Store(), text) << c.name;
    }
  }
}

// Cutting a store anywhere never crashes a reader, and every complete line still reads.
TEST_F(RegistryTest, AStoreCutAtAnyPointStillReadsItsCompleteLines) {
  RegWriteValue(kHkeyCurrentUser, "A", "s", "Text mit \"Zeichen\" und Ü", kRegSz);
  RegWriteValue(kHkeyCurrentUser, "A", "d", "\x01\x02\x03\x04", kRegDword);
  RegWriteValue(kHkeyLocalMachine, "B\\C", "m", "x\0y\0"s, kRegMultiSz);
  const std::string full = Store();
  struct Expected {
    std::uint32_t hive;
    std::string key, name, data, line;
  };
  const std::vector<Expected> values = {
      {kHkeyCurrentUser, "A", "s", "Text mit \"Zeichen\" und Ü",
       R"("s"="Text mit \"Zeichen\" und Ü")"},
      {kHkeyCurrentUser, "A", "d", "\x01\x02\x03\x04", "\"d\"=dword:04030201"},
      {kHkeyLocalMachine, "B\\C", "m", "x\0y\0"s, "\"m\"=hex(7):78,00,79,00,00"},
  };
  for (std::size_t cut = 0; cut <= full.size(); ++cut) {
    const std::string part = full.substr(0, cut);
    WriteBytes(store_, part);
    for (const auto& v : values) {
      const std::string value = RegReadString(v.hive, v.key, v.name);
      // Only values whose whole line and line break lie inside the cut are checked. Cut lines may
      // read any way, as long as reading does not crash.
      if (part.find(v.line + "\n") != std::string::npos) {
        EXPECT_EQ(value, v.data) << "cut at " << cut;
      }
    }
  }
}

// The first write after damage keeps what parsed and a copy of the damaged file.
TEST_F(RegistryTest, AWriteAfterDamageKeepsWhatParsedAndACopy) {
  ::mkdir(dir_.File("config").c_str(), 0700);
  ::mkdir(dir_.File("config/Brisolde").c_str(), 0700);
  // The first block has one good value, a cut hex line and a line of control bytes; the second
  // block is sound.
  const std::string damaged =
      "[HKEY_CURRENT_USER\\" + kRun +
      "]\n\"Telvira\"=\"/opt/Telvira /AUTOSTART\"\n\"kaputt\"=hex(1):6\n\x01\x02\n"
      "[HKEY_LOCAL_MACHINE\\X]\n\"y\"=dword:00000001\n";
  WriteBytes(store_, damaged);
  // The first write copies the damaged text to the store path plus ".corrupt" and keeps only what
  // parsed, plus the new value.
  RegWriteValue(kHkeyCurrentUser, kRun, "Hostorix", "/opt/Hostorix /AUTOSTART", kRegSz);
  EXPECT_EQ(ReadBytes(store_ + ".corrupt"), damaged);
  EXPECT_EQ(Body(), "\n[HKEY_CURRENT_USER\\" + kRun +
                        "]\n\"Telvira\"=\"/opt/Telvira /AUTOSTART\"\n"
                        "\"Hostorix\"=\"/opt/Hostorix /AUTOSTART\"\n"
                        "\n[HKEY_LOCAL_MACHINE\\X]\n\"y\"=dword:00000001\n");
  // The store is sound again: the next write keeps the copy as it was.
  WriteBytes(store_ + ".corrupt", "alt");
  // With the store sound again, the copy, set to "alt" above, stays untouched.
  RegWriteValue(kHkeyCurrentUser, kRun, "Hostorix", "neu", kRegSz);
  EXPECT_EQ(ReadBytes(store_ + ".corrupt"), "alt");
}

// With a folder at the store path, writes and removals leave it an empty folder, and reads find
// nothing.
TEST_F(RegistryTest, AStorePathThatIsAFolderIsNeitherReadNorDamaged) {
  ::mkdir(dir_.File("config").c_str(), 0700);
  ::mkdir(dir_.File("config/Brisolde").c_str(), 0700);
  ::mkdir(store_.c_str(), 0700);
  RegWriteValue(kHkeyCurrentUser, kRun, "Telvira", "t", kRegSz);
  EXPECT_FALSE(RegValueExists(kHkeyCurrentUser, kRun, "Telvira"));
  RegRemoveValue(kHkeyCurrentUser, kRun, "Telvira");
  EXPECT_EQ(test::Listing(store_), std::vector<std::string>{});
}

// The limit leaves 100 bytes of room, too few for 5000. Whether the write fails or SIGXFSZ kills
// the child, the store keeps its bytes.
TEST_F(RegistryTest, AWriteBeyondTheFileSizeLimitLeavesTheStoreIntact) {
  RegWriteValue(kHkeyCurrentUser, kRun, "Telvira", "/opt/Telvira /AUTOSTART", kRegSz);
  const std::string before = Store();
  for (bool killed : {false, true}) {
    const int outcome = test::RunInChild([&] {
      if (!test::LimitFileSize(before.size() + 100, killed)) return 91;
      RegWriteValue(kHkeyCurrentUser, kRun, "Hostorix", std::string(5000, 'h'), kRegSz);
      return 0;
    });
    EXPECT_EQ(outcome, killed ? 1000 + SIGXFSZ : 0);
    EXPECT_EQ(Store(), before) << (killed ? "killed" : "write failed");
  }
}

TEST_F(RegistryTest, AStoreInAReadOnlyFolderStaysAsItWas) {
  RegWriteValue(kHkeyCurrentUser, kRun, "Telvira", "t", kRegSz);
  const std::string before = Store();
  ::chmod(store_.c_str(), 0666);
  ::chmod(dir_.File("config/Brisolde").c_str(), 0555);
  ::chmod(dir_.File("config").c_str(), 0755);
  // The store is writable by all, but its folder is read-only. The unprivileged child returns 1
  // unless "t" is still read after the write and the removal.
  const int outcome = test::RunInChild([&] {
    if (!test::ActAsUnprivilegedUser()) return 90;
    RegWriteValue(kHkeyCurrentUser, kRun, "Hostorix", "h", kRegSz);
    RegRemoveValue(kHkeyCurrentUser, kRun, "Telvira");
    return RegReadString(kHkeyCurrentUser, kRun, "Telvira") == "t" ? 0 : 1;
  });
  EXPECT_EQ(outcome, 0);
  EXPECT_EQ(Store(), before);
}

// Two programs writing values of the same key at the same time lose none.
TEST_F(RegistryTest, ConcurrentWritersLoseNoValue) {
  constexpr int kValues = 60;
  const auto writer = [&](const std::string& prefix, std::uint32_t hive) {
    // prefix and hive are copied into the closure because writer's parameters end when writer
    // returns.
    return [&, prefix, hive] {
      for (int i = 0; i < kValues; ++i) {
        RegWriteValue(hive, kRun, prefix + std::to_string(i), prefix + " " + std::to_string(i),
                      kRegSz);
      }
      return 0;
    };
  };
  // Three children write 60 values each at once: two into the same CURRENT_USER key, one under
  // LOCAL_MACHINE.
  EXPECT_EQ(test::RunInChildren({writer("Telvira", kHkeyCurrentUser),
                                 writer("Hostorix", kHkeyCurrentUser),
                                 writer("Maschine", kHkeyLocalMachine)}),
            (std::vector<int>{0, 0, 0}));
  for (const auto& [prefix, hive] :
       std::vector<std::pair<std::string, std::uint32_t>>{{"Telvira", kHkeyCurrentUser},
                                                          {"Hostorix", kHkeyCurrentUser},
                                                          {"Maschine", kHkeyLocalMachine}}) {
    for (int i = 0; i < kValues; ++i) {
      EXPECT_EQ(RegReadString(hive, kRun, prefix + std::to_string(i)),
                prefix + " " + std::to_string(i));
    }
  }
}

}  // namespace
}  // namespace zk
