/*
 * Tests the ini-file functions on real files in a temporary folder. Reading and writing share one
 * current file: a call that names a path makes it current, and a call with an empty path uses the
 * file made current last. The tests cover how keys are matched, that a write keeps every byte it
 * does not change, that the encoding follows the file, the 32766-character cap on results, and
 * that damaged files, failed writes and concurrent writers lose nothing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StoreTestSupport.h"
#include "ZKSAMMLUNG/Profile.h"
#include "runtime/Cp1252.h"

namespace zk {
namespace {

using namespace std::string_literals;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

class ProfileTest : public ::testing::Test {
 protected:
  // The file is named here but not created. The shared current file is cleared here and again in
  // the destructor, so one test's last file never becomes the next test's default.
  ProfileTest() : ini_(dir_.File("Hostorix.ini")) { ResetCurrentIniFile(); }
  ~ProfileTest() override { ResetCurrentIniFile(); }

  std::string Ini() const { return ReadBytes(ini_).value_or("<none>"); }

  TempDir dir_;
  std::string ini_;
};

// A settings file as a user may leave it: comments, blanks, CR LF, other sections, lines that
// are no keys, Windows-1252 text.
const std::string kEdited =
    "; Einstellungen von Hostorix\r\n"
    "vor=allen Abschnitten\r\n"
    "[Options]\r\n"
    "Interval = 30\r\n"
    "  Server=  www.example.org  \r\n"
    "NoteAll=\r\n"
    "; Kommentar=kein Schlüssel\r\n"
    "ohne Gleichheitszeichen\r\n"
    "Interval=doppelt\r\n"
    "\r\n"
    "[ Andere ]\r\n"
    "Interval=99\r\n"
    "Gr\xFC\xDF"
    "e=Sch\xF6n \x80\r\n"
    "[Leer]";

// Matching ignores case, also for Ü, but "GRÜSSE" does not find the ß spelling. Spaces around
// keys, values and inside brackets are trimmed, so "[ Andere ]" answers to "Andere". Semicolon
// lines, lines without "=" and lines before the first header are never keys.
TEST_F(ProfileTest, ReadsValuesAsTheProfileFunctionsDo) {
  WriteBytes(ini_, kEdited);
  struct Case {
    std::string section, key, defaultValue, expected;
  };
  const std::vector<Case> cases = {
      {"Options", "Interval", "-1", "30"},  // the first of two keys counts
      {"OPTIONS", "interval", "-1", "30"},    {"Options", "Server", "", "www.example.org"},
      {"Options", "NoteAll", "-1", ""},  // present and empty: not the default
      {"Options", "Fehlt", "-1", "-1"},       {"Options", "Fehlt", "", ""},
      {"Options", "; Kommentar", "-1", "-1"}, {"Options", "ohne Gleichheitszeichen", "-1", "-1"},
      {"Options", "vor", "-1", "-1"},  // lines before any section belong to none
      {"Andere", "Interval", "-1", "99"},     {"andere", "GRÜSSE", "-1", "-1"},
      {"andere", "GRÜßE", "-1", "Schön €"},   {"Leer", "Interval", "-1", "-1"},
      {"Fehlt", "Interval", "-1", "-1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadIniValue(c.section, c.key, c.defaultValue, ini_), c.expected)
        << c.section << "/" << c.key;
  }
  EXPECT_EQ(Ini(), kEdited);  // reading never changes the file
  EXPECT_EQ(test::Listing(dir_.path()), std::vector<std::string>{"Hostorix.ini"});
}

// Every kind of missing file gives the default and creates nothing, not even the missing
// subfolder.
TEST_F(ProfileTest, AMissingFileOrNoFileGivesTheDefault) {
  EXPECT_EQ(ReadIniValue("Options", "Interval", "-1", ""), "-1");  // no current file yet
  EXPECT_EQ(CurrentIniFile(), "");
  EXPECT_EQ(ReadIniValue("Options", "Interval", "-1", ini_), "-1");
  EXPECT_EQ(ReadIniValue("Options", "Interval", "", dir_.File("fehlt/Hostorix.ini")), "");
  EXPECT_EQ(ReadIniValue("Options", "Interval", "-1", dir_.path()), "-1");  // a folder
  EXPECT_EQ(test::Listing(dir_.path()), std::vector<std::string>{});
}

TEST_F(ProfileTest, ANamedFileBecomesTheCurrentOneForLaterCalls) {
  const std::string other = dir_.File("other.ini");
  // The read finds no file, yet it makes ini_ current. The empty-path write below therefore
  // creates ini_, with LF line ends.
  EXPECT_EQ(ReadIniValue("Options", "Interval", "-1", ini_), "-1");
  EXPECT_EQ(CurrentIniFile(), ini_);
  WriteIniValue("Options", "Server", "www.example.org", "");
  EXPECT_EQ(Ini(), "[Options]\nServer=www.example.org\n");
  EXPECT_EQ(ReadIniValue("Options", "Server", "", ""), "www.example.org");

  WriteIniValue("Options", "Server", "anderer", other);
  EXPECT_EQ(CurrentIniFile(), other);
  EXPECT_EQ(ReadIniValue("Options", "Server", "", ""), "anderer");
  EXPECT_EQ(ReadIniValue("Options", "Server", "", ini_), "www.example.org");
  EXPECT_EQ(ReadIniValue("Options", "Server", "", ""), "www.example.org");
}

// Each write changes one line or adds lines at one place; every other byte stays.
TEST_F(ProfileTest, WritingKeepsEveryOtherLine) {
  // Each case starts from fresh kEdited and expects it with the first "before" replaced by
  // "after". Text up to the "=" keeps its spaces and spelling, and the rest becomes the value with
  // trailing spaces gone. Added lines use the file's CR LF ends. "Größe" differs from the stored
  // key by a vowel, so it is added.
  struct Case {
    std::string section, key, value;
    std::string before, after;  // the changed part of kEdited
  };
  const std::vector<Case> cases = {
      {"Options", "Interval", "60", "Interval = 30\r\n", "Interval = 60\r\n"},
      {"OPTIONS", "server", "neu.example.org", "  Server=  www.example.org  \r\n",
       "  Server=  neu.example.org\r\n"},
      {"Options", "NoteAll", "-1", "NoteAll=\r\n", "NoteAll=-1\r\n"},
      {"Options", "Interval", "", "Interval = 30\r\n", "Interval = \r\n"},
      // A new key goes after the section's last line that is not blank.
      {"Options", "Neu", "1", "Interval=doppelt\r\n\r\n", "Interval=doppelt\r\nNeu=1\r\n\r\n"},
      {"andere", "Größe", "Ä", "Sch\xF6n \x80\r\n",
       "Sch\xF6n \x80\r\nGr\xF6\xDF"
       "e=\xC4\r\n"},
      {"Leer", "Interval", "5", "[Leer]", "[Leer]\r\nInterval=5\r\n"},
      // A new section goes at the end, after a blank line.
      {"Neu", "Key", "Wert", "[Leer]", "[Leer]\r\n\r\n[Neu]\r\nKey=Wert\r\n"},
  };
  for (const auto& c : cases) {
    WriteBytes(ini_, kEdited);
    WriteIniValue(c.section, c.key, c.value, ini_);
    std::string expected = kEdited;
    // Without this guard, a mistyped "before" would make find return npos, and replace would throw
    // instead of naming the case.
    ASSERT_NE(expected.find(c.before), std::string::npos) << c.before;
    expected.replace(expected.find(c.before), c.before.size(), c.after);
    EXPECT_EQ(Ini(), expected) << c.section << "/" << c.key;
    EXPECT_EQ(ReadIniValue(c.section, c.key, "-", ""), c.value) << c.section << "/" << c.key;
  }
}

TEST_F(ProfileTest, WritingCreatesFileSectionAndKey) {
  const test::ScopedUmask mask(022);
  WriteIniValue("Options", "Interval", "30", ini_);
  WriteIniValue("Options", "Server", "", "");
  WriteIniValue("Options", "NoteAll", "0", "");
  WriteIniValue("Fenster", "Links", "1200", "");
  WriteIniValue("options", "INTERVAL", "60", "");
  // The first write creates the file with LF ends, and later keys follow in order. A new section
  // comes after a blank line, and "options"/"INTERVAL" updates the key under its first spelling.
  EXPECT_EQ(Ini(), "[Options]\nInterval=60\nServer=\nNoteAll=0\n\n[Fenster]\nLinks=1200\n");
  EXPECT_EQ(test::ModeOf(ini_), 0644u);
  EXPECT_EQ(ReadIniValue("Options", "Server", "-1", ""), "");
}

TEST_F(ProfileTest, AFileWithoutALastLineEndGetsOne) {
  WriteBytes(ini_, "[Options]\nInterval=30");
  // The missing final LF is added first, so the new key does not join the line with 30.
  WriteIniValue("Options", "Server", "x", ini_);
  EXPECT_EQ(Ini(), "[Options]\nInterval=30\nServer=x\n");
}

// Text becomes Windows-1252 bytes, except in a file that a user keeps in UTF-8.
TEST_F(ProfileTest, EncodingFollowsTheFile) {
  // A new file gets one Windows-1252 byte for each non-ASCII character, and reading turns them
  // back into UTF-8.
  WriteIniValue("Options", "Server", "www.bücher.de €", ini_);
  EXPECT_EQ(Ini(),
            "[Options]\nServer=www.b\xFC"
            "cher.de \x80\n");
  EXPECT_EQ(ReadIniValue("Options", "Server", "", ""), "www.bücher.de €");

  // Valid UTF-8 multi-byte text keeps the file in UTF-8, so the appended line is UTF-8 too.
  const std::string utf8 = "; Geändert von Jürgen\n[Options]\nServer=www.bücher.de\n";
  WriteBytes(ini_, utf8);
  EXPECT_EQ(ReadIniValue("Options", "Server", "", ""), "www.bücher.de");
  WriteIniValue("Options", "Name", "Jürgen", "");
  EXPECT_EQ(Ini(), utf8 + "Name=Jürgen\n");
  EXPECT_EQ(ReadIniValue("Options", "Server", "", ""), "www.bücher.de");

  // A byte-order mark stays, and the file stays UTF-8.
  WriteBytes(ini_, "\xEF\xBB\xBF[Options]\nServer=a\n");
  WriteIniValue("Options", "Server", "ö", "");
  EXPECT_EQ(Ini(), "\xEF\xBB\xBF[Options]\nServer=ö\n");
}

// Results are cut to 32766 characters: 40000 and 32767 both give 32766, while the file keeps the
// full value.
TEST_F(ProfileTest, LongValuesComeBackCutTo32766Characters) {
  struct Case {
    std::string value;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {std::string(40000, 'x'), std::string(32766, 'x')},
      {std::string(32767, 'y'), std::string(32766, 'y')},
      {std::string(32766, 'z'), std::string(32766, 'z')},
  };
  for (const auto& c : cases) {
    WriteIniValue("Options", "Server", c.value, ini_);
    EXPECT_EQ(ReadIniValue("Options", "Server", "", ""), c.expected) << c.value.size();
    EXPECT_NE(Ini().find(c.value), std::string::npos);  // the file holds it whole
  }
  // Characters, not bytes, in a UTF-8 file.
  std::string umlauts;
  // Each ä is two UTF-8 bytes, so the expected result is 65532 bytes.
  for (int i = 0; i < 32800; ++i) umlauts += "ä";
  WriteBytes(ini_, "[Options]\nServer=" + umlauts + "\n");
  EXPECT_EQ(ReadIniValue("Options", "Server", "", ""), umlauts.substr(0, 2 * 32766));
  // The default goes through the same buffer.
  EXPECT_EQ(ReadIniValue("Options", "Fehlt", std::string(33000, 'd'), ""), std::string(32766, 'd'));
}

// A line break in a name or value would split the line and forge other keys.
TEST_F(ProfileTest, LineBreaksCannotForgeKeys) {
  // Each CR or LF becomes a space, so "\r\n" gives two spaces. Names get the same treatment, which
  // is why no "Andere" section appears.
  WriteIniValue("Options", "Server", "a\n[Andere]\r\nInterval=1", ini_);
  WriteIniValue("Options\n[Andere]", "Key\nInterval", "2", "");
  EXPECT_EQ(ReadIniValue("Options", "Server", "", ""), "a [Andere]  Interval=1");
  EXPECT_EQ(ReadIniValue("Andere", "Interval", "-1", ""), "-1");
  EXPECT_EQ(ReadIniValue("Options [Andere]", "Key Interval", "-1", ""), "2");
  // A NUL ends the text, as for the platform's function.
  WriteIniValue("Options", "Nul", "vor\0nach"s, "");
  EXPECT_EQ(ReadIniValue("Options", "Nul", "", ""), "vor");
}

// A read may give the default, or "x" for the key behind 50000 spaces and tabs. The following
// write must be readable and only add bytes after the original ones.
TEST_F(ProfileTest, DamagedFilesNeverCrashAndKeepTheirBytes) {
  const std::vector<std::string> damaged = {
      "\0\0\0"s,
      "[Options\nInterval=30\n",
      "[]\n=\n==\n[\n]\n",
      "\xFF\xFE[\0O\0p\0t\0]\0"s,
      std::string(100000, '['),
      std::string(100000, '='),
      "[Options]\n" + std::string(50000, ' ') + "Server" + std::string(50000, '\t') + "=x",
  };
  for (const auto& bytes : damaged) {
    WriteBytes(ini_, bytes);
    const std::string read = ReadIniValue("Options", "Server", "-1", ini_);
    EXPECT_TRUE(read == "-1" || read == "x") << read;
    WriteIniValue("Options", "Interval", "60", "");
    EXPECT_EQ(ReadIniValue("Options", "Interval", "", ""), "60");
    const std::string after = Ini();
    EXPECT_EQ(after.substr(0, bytes.size()), bytes);  // nothing before the addition changed
  }
}

// A write that cannot be done is lost without notice and leaves the file as it was.
TEST_F(ProfileTest, AFailedWriteLeavesTheFileAsItWas) {
  // "unprivileged" makes permission bits apply, a sizeLimit of 0 means no limit, and "killed" asks
  // for SIGXFSZ to end the child.
  struct Case {
    const char* name;
    mode_t folderMode;
    mode_t fileMode;
    bool unprivileged;
    rlim_t sizeLimit;
    bool killed;
  };
  const std::vector<Case> cases = {
      {"read-only file", 0777, 0444, true, 0, false},
      {"read-only folder", 0555, 0666, true, 0, false},
      {"unreadable file", 0777, 0222, true, 0, false},
      {"file size limit", 0755, 0644, false, 200, false},
      {"killed at the file size limit", 0755, 0644, false, 200, true},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string folder = dir.File("prog");
    ::mkdir(folder.c_str(), 0755);
    const std::string ini = folder + "/Hostorix.ini";
    WriteBytes(ini, kEdited);
    ::chmod(ini.c_str(), c.fileMode);
    ::chmod(folder.c_str(), c.folderMode);
    // A child process keeps the privilege drop, the limit and any signal out of the test process.
    // 90 and 91 mark failed setup steps.
    const int outcome = test::RunInChild([&] {
      if (c.unprivileged && !test::ActAsUnprivilegedUser()) return 90;
      if (c.sizeLimit != 0 && !test::LimitFileSize(c.sizeLimit, c.killed)) return 91;
      WriteIniValue("Options", "Server", std::string(1000, 's'), ini);
      return 0;
    });
    // Failed writes return quietly, so the child returns 0 unless the signal kills it.
    EXPECT_EQ(outcome, c.killed ? 1000 + SIGXFSZ : 0) << c.name;
    ::chmod(ini.c_str(), 0644);
    EXPECT_EQ(ReadBytes(ini), kEdited) << c.name;
  }
  // A missing folder is not created.
  WriteIniValue("Options", "Server", "x", dir_.File("fehlt/Hostorix.ini"));
  EXPECT_EQ(test::Listing(dir_.path()), std::vector<std::string>{});
}

// Two programs writing keys of the same file at the same time lose none.
TEST_F(ProfileTest, ConcurrentWritersLoseNoKey) {
  WriteBytes(ini_, "; gemeinsam\n[Options]\nInterval=30\n");
  constexpr int kKeys = 60;
  // The inner closure copies section and prefix because writer's parameters end when writer
  // returns.
  const auto writer = [&](const std::string& section, const std::string& prefix) {
    return [&, section, prefix] {
      for (int i = 0; i < kKeys; ++i) {
        WriteIniValue(section, prefix + std::to_string(i), "Wert " + std::to_string(i), ini_);
      }
      return 0;
    };
  };
  // Three children write 60 keys each at once: two into Options, one into a section that does not
  // exist yet.
  EXPECT_EQ(
      test::RunInChildren({writer("Options", "a"), writer("Options", "b"), writer("Andere", "c")}),
      (std::vector<int>{0, 0, 0}));
  for (const auto& [section, prefix] : std::vector<std::pair<std::string, std::string>>{
           {"Options", "a"}, {"Options", "b"}, {"Andere", "c"}}) {
    for (int i = 0; i < kKeys; ++i) {
      EXPECT_EQ(ReadIniValue(section, prefix + std::to_string(i), "fehlt", ini_),
                "Wert " + std::to_string(i));
    }
  }
  EXPECT_EQ(ReadIniValue("Options", "Interval", "", ""), "30");
  const std::string text = Ini();
  // find equal to rfind means each header appears once, so no writer duplicated a section.
  EXPECT_EQ(text.find("[Options]"), text.rfind("[Options]"));  // one section each
  EXPECT_EQ(text.find("[Andere]"), text.rfind("[Andere]"));
}

}  // namespace
}  // namespace zk
