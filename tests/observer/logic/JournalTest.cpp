// The run's journal: its line format, the running program's journal with its lock, the start
// that turns the journals of runs that are gone into their RTF logs, and Form1 between them.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <process.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "Journal.h"
#include "JournalFile.h"
#include "ObserverFixture.h"
#include "RtfReader.h"

namespace hostorix::test {
namespace {

// kT2 is in the same minute as kT1. kT3 sits at the end of a year, so every two-digit field of the
// stamp is exercised.
const zk::DateTime kT1{2027, 1, 5, 3, 4, 5};
const zk::DateTime kT2{2027, 1, 5, 3, 4, 59};
const zk::DateTime kT3{2027, 12, 31, 23, 59, 58};

// Backslash, tab, CR and LF become two-character escapes. The other control bytes, including 0x00
// and 0x7F, become \x with two uppercase hex digits, and UTF-8 bytes pass unchanged. So an escaped
// text never holds a tab or a line break.
TEST(JournalFormat, TextsSurviveTheRoundTripAndNeverBreakALine) {
  const struct {
    std::string text;
    std::string escaped;
  } cases[] = {
      {"OK: www.ihr-server.example ist online.", "OK: www.ihr-server.example ist online."},
      {"", ""},
      {"a\tb", "a\\tb"},
      {"a\nb\r\n", "a\\nb\\r\\n"},
      {"C:\\pfad\\t", "C:\\\\pfad\\\\t"},
      {std::string("\0\x01\x1b[2J\x7f", 7), "\\x00\\x01\\x1B[2J\\x7F"},
      {"ä€\u4E2D \U0001F600", "ä€\u4E2D \U0001F600"},  // UTF-8 as it is
      {"\\x41", "\\\\x41"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.escaped);
    EXPECT_EQ(EscapeJournalText(c.text), c.escaped);
    std::string back;
    ASSERT_TRUE(UnescapeJournalText(c.escaped, back));
    EXPECT_EQ(back, c.text);
    const std::string line = JournalLogLine(kT1, kColourRed, c.text);
    // The only newline of a log line is its last byte, whatever the text held.
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    // Exactly two tabs, which separate the time, the colour and the text.
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 2);
  }
  // Each is rejected: a lone trailing backslash, an unknown escape, \x with fewer than two hex
  // digits or non-hex digits, and a raw tab.
  for (const char* bad : {"\\", "a\\q", "\\x4", "\\xZZ", "a\tb"}) {
    std::string back;
    EXPECT_FALSE(UnescapeJournalText(bad, back)) << bad;
  }
}

TEST(JournalFormat, LinesHoldTimeColourAsRgbAndText) {
  // Header fields: the marker, format version 1, the process id and the escaped save folder.
  EXPECT_EQ(JournalHeaderLine(4711, "/home/a\tb"), "Hostorix-Journal\t1\t4711\t/home/a\\tb\n");
  EXPECT_EQ(JournalLogLine(kT1, kColourBlue, "OK"), "20270105030405\t0000FF\tOK\n");
  EXPECT_EQ(JournalLogLine(kT3, kColourRed, "x"), "20271231235958\tFF0000\tx\n");
  // The colour keeps red in its lowest byte and is written red, green, blue: 0x123456 gives red
  // 0x56, green 0x34, blue 0x12, so "563412".
  EXPECT_EQ(JournalLogLine(kT2, 0x123456, "y"), "20270105030459\t563412\ty\n");

  const std::vector<JournalEntry> entries = {{kT1, kColourBlack, "Hostorix gestartet."},
                                             {kT2, kColourBlue, "OK: a\tb\nc"},
                                             {kT3, 0x123456, ""}};
  // A backslash in the save folder has to survive escaping and parsing.
  std::string bytes = JournalHeaderLine(99, "/w\\ork");
  for (const auto& e : entries) bytes += JournalLogLine(e.time, e.colour, e.text);
  const JournalContent content = ParseJournal(bytes);
  EXPECT_TRUE(content.header);
  EXPECT_EQ(content.pid, 99);
  EXPECT_EQ(content.saveFolder, "/w\\ork");
  EXPECT_EQ(content.lines, entries);
  EXPECT_FALSE(content.tornEnd);
  EXPECT_EQ(content.badLines, 0u);
}

// The bytes are cut at every position from 0 to the full length. Only lines ending at or before
// the cut count, and a torn remainder is reported but never counted as a bad line.
TEST(JournalFormat, ACutAtAnyByteKeepsEveryWholeLine) {
  std::string bytes = JournalHeaderLine(1, "/w");
  const std::size_t headerEnd = bytes.size();
  std::vector<std::size_t> ends;  // where each log line ends
  std::vector<JournalEntry> entries;
  for (int i = 0; i < 4; ++i) {
    entries.push_back({kT1, kColourRed, "Zeile " + std::to_string(i) + " \\ \t ä"});
    bytes += JournalLogLine(entries.back().time, entries.back().colour, entries.back().text);
    ends.push_back(bytes.size());
  }
  for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
    SCOPED_TRACE(cut);
    const JournalContent content = ParseJournal(bytes.substr(0, cut));
    std::size_t whole = 0;
    while (whole < ends.size() && ends[whole] <= cut) ++whole;
    // A cut is clean when it falls on nothing, on the end of the header or on the end of a log
    // line. Any other cut tears a line.
    const bool atLineEnd =
        cut == 0 || cut == headerEnd || std::find(ends.begin(), ends.end(), cut) != ends.end();
    EXPECT_EQ(content.lines, std::vector<JournalEntry>(entries.begin(),
                                                       entries.begin() + static_cast<long>(whole)));
    // With cut = headerEnd - 1 the header is torn, so header is false and tornEnd is true.
    EXPECT_EQ(content.header, cut >= headerEnd);
    EXPECT_EQ(content.tornEnd, !atLineEnd);
    EXPECT_EQ(content.badLines, 0u);
  }
}

// A header with another version, another marker, a non-numeric pid or a missing field is refused.
// Then even a well-formed log line after it is not taken.
TEST(JournalFormat, ForeignHeadersAndBadLinesAreNotTaken) {
  const std::string line = JournalLogLine(kT1, kColourBlack, "gut");
  for (const std::string& header :
       {std::string("Hostorix-Journal\t2\t1\t/w\n"), std::string("Telvira\t1\t1\t/w\n"),
        std::string("Hostorix-Journal\t1\tx\t/w\n"), std::string("Hostorix-Journal\t1\t1\n")}) {
    SCOPED_TRACE(header);
    const JournalContent content = ParseJournal(header + line);
    EXPECT_FALSE(content.header);
    EXPECT_TRUE(content.lines.empty());
  }
  // A 13-digit time, month 13, a non-hex colour, an unknown escape, a raw tab making a fourth
  // field, and a line without tabs. Each is skipped and counted, while the good lines on both
  // sides still count.
  const std::string bad[] = {
      "2027010503040\t000000\tkurz\n",      "20271305030405\t000000\tMonat\n",
      "20270105030405\t00000G\tFarbe\n",    "20270105030405\t000000\ta\\q\n",
      "20270105030405\t000000\tein\tTab\n", "nur Text\n"};
  std::string bytes = JournalHeaderLine(1, "/w") + line;
  for (const std::string& b : bad) bytes += b;
  bytes += line;
  const JournalContent content = ParseJournal(bytes);
  EXPECT_TRUE(content.header);
  EXPECT_EQ(content.lines.size(), 2u);
  EXPECT_EQ(content.badLines, std::size(bad));
}

// A temporary folder for journals and logs.
class JournalFolderTest : public ::testing::Test {
 protected:
  // The journal folder is not created here, so whatever code writes into it must make it itself.
  void SetUp() override {
    dir = zk::test::MakeTempFolder("hostorix-journal");
    ASSERT_FALSE(dir.empty());
    journals = dir / "state" / "hostorix";
    work = dir / "work";
    home = dir / "home";
    fs::create_directories(work);
    fs::create_directories(home);
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload keeps a failing cleanup from throwing in TearDown.
    fs::remove_all(dir, ec);
  }
  // A journal as a run that is gone left it.
  fs::path Abandoned(const std::string& name, const std::string& bytes) {
    fs::create_directories(journals);
    const fs::path path = journals / name;
    WriteFile(path, bytes);
    return path;
  }
  // Builds a journal's bytes under the fixed pid 12345.
  std::string Journal(const fs::path& saveFolder, const std::vector<JournalEntry>& lines) {
    std::string bytes = JournalHeaderLine(12345, saveFolder.string());
    for (const auto& e : lines) bytes += JournalLogLine(e.time, e.colour, e.text);
    return bytes;
  }
  static std::vector<std::string> Texts(const RtfDocument& doc) {
    std::vector<std::string> texts;
    for (const auto& p : doc.paragraphs) texts.push_back(p.text);
    return texts;
  }

  fs::path dir, journals, work, home;
};

TEST_F(JournalFolderTest, TheRunningJournalIsPrivateLockedAndWrittenThrough) {
  std::string error;
  // The file name starts with "run-" and the start time. The ".journal" extension follows after
  // further characters.
  auto journal = RunJournal::Create(journals.string(), work.string(), kT1, error);
  ASSERT_NE(journal, nullptr) << error;
  const fs::path path = journal->Path();
  EXPECT_EQ(path.parent_path(), journals);
  EXPECT_EQ(path.filename().string().rfind("run-20270105-030405-", 0), 0u) << path;
  EXPECT_EQ(path.extension(), ".journal");
#ifndef _WIN32
  // On POSIX the journal is mode 0600, and the folders Create makes, down to "state", are 0700.
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(journals.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((dir / "state").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
#endif

  // Appended lines reach the file at once, so a run that is killed loses none.
  journal->Append(kT1, "eins", kColourBlack);
  journal->Append(kT2, "zwei\nzeilen", kColourBlue);
  // On the file at once, without the journal's end or a flush.
  JournalContent content = ParseJournal(ReadFile(path));
  EXPECT_TRUE(content.header);
  EXPECT_EQ(content.saveFolder, work.string());
#ifdef _WIN32
  EXPECT_EQ(content.pid, static_cast<long>(::_getpid()));
#else
  EXPECT_EQ(content.pid, static_cast<long>(::getpid()));
#endif
  EXPECT_EQ(content.lines, (std::vector<JournalEntry>{{kT1, kColourBlack, "eins"},
                                                      {kT2, kColourBlue, "zwei\nzeilen"}}));
  // Another open file (another program's) cannot take the lock while the run lives.
  EXPECT_EQ(journal::OpenAbandoned(path.string()), journal::kNoFile);
  // Nothing of it is recovered meanwhile.
  const auto results = RecoverJournals(journals.string(), home.string());
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].outcome, JournalOutcome::kLive);
  EXPECT_TRUE(fs::exists(path));
  EXPECT_TRUE(fs::is_empty(work));

  // Dropping the journal releases the lock but keeps the file, as a killed run would.
  journal.reset();  // the run is gone: the file stays, the lock is free
  EXPECT_TRUE(fs::exists(path));
  const journal::FileId other = journal::OpenAbandoned(path.string());
  EXPECT_NE(other, journal::kNoFile);
  journal::Close(other);

  // A second run with the same start time gets a different name, so two runs in one second do not
  // clash.
  journal = RunJournal::Create(journals.string(), work.string(), kT1, error);
  ASSERT_NE(journal, nullptr) << error;
  EXPECT_NE(journal->Path(), path.string()) << "each run has a journal of its own";
  const std::string second = journal->Path();
  journal->Remove();
  EXPECT_FALSE(fs::exists(second));
}

// A plain file where "state" should be makes folder creation fail. Create then returns null and
// names the journal folder in its error.
TEST_F(JournalFolderTest, NoFolderForTheJournalMeansNoJournal) {
  WriteFile(dir / "state", "a file where the folder should be");
  std::string error;
  EXPECT_EQ(RunJournal::Create(journals.string(), work.string(), kT1, error), nullptr);
  EXPECT_NE(error.find(journals.string()), std::string::npos) << error;
}

// Five journals give five results in the order a to e. The ".part" files are absent from the
// results: an unlocked one is removed and a locked one is left.
TEST_F(JournalFolderTest, TheStartDecidesByTheLockAndSavesEveryJournalOfARunThatIsGone) {
  const std::vector<JournalEntry> lines = {{kT1, kColourBlack, "Hostorix (V1.0.11) gestartet."},
                                           {kT1, kColourBlue, "OK: {host} ist online."},
                                           {kT2, kColourRed, "ERROR: host ist nicht erreichbar!"}};
  // Gone: whole lines, a torn last line, saved into its folder.
  const fs::path gone = Abandoned("run-a.journal", Journal(work, lines) + "20270105030500\t0000");
  // Gone, but its folder is no more: the fallback folder.
  const fs::path moved = Abandoned("run-b.journal", Journal(dir / "weg", {lines[0]}));
  // Gone without a line (killed at once): only removed.
  const fs::path empty = Abandoned("run-c.journal", JournalHeaderLine(7, work.string()));
  // Another program's file of that name: left alone.
  const fs::path foreign = Abandoned("run-d.journal", "etwas ganz anderes\n");
  // Alive: its run holds the lock.
  const fs::path live = Abandoned("run-e.journal", Journal(work, lines));
  const journal::FileId holder = journal::OpenAbandoned(live.string());  // opened and locked
  ASSERT_NE(holder, journal::kNoFile);
  // A start that was killed before it named its journal; and one that is starting now.
  const fs::path stale = Abandoned(".run-f.journal.part", "");
  const fs::path starting = Abandoned(".run-g.journal.part", "");
  const journal::FileId starter = journal::OpenAbandoned(starting.string());
  ASSERT_NE(starter, journal::kNoFile);
  // An older log of the same second.
  WriteFile(work / "Protokoll vom 05.01.2027 03-04-59.rtf", "alt");

  // "moved" falls back to the home folder because "weg" does not exist, and its name comes from
  // its only line, kT1. A header-only journal is removed without a log, a foreign file is kept as
  // unreadable, and the locked one is kept as live.
  const auto results = RecoverJournals(journals.string(), home.string());
  ASSERT_EQ(results.size(), 5u);
  const struct {
    fs::path journal;
    JournalOutcome outcome;
    fs::path log;
    bool stays;
  } expected[] = {
      {gone, JournalOutcome::kRecovered, work / "Protokoll vom 05.01.2027 03-04-59 (2).rtf", false},
      {moved, JournalOutcome::kRecovered, home / "Protokoll vom 05.01.2027 03-04-05.rtf", false},
      {empty, JournalOutcome::kEmpty, {}, false},
      {foreign, JournalOutcome::kUnreadable, {}, true},
      {live, JournalOutcome::kLive, {}, true},
  };
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].journal.filename().string());
    EXPECT_EQ(results[i].journal, expected[i].journal.string());
    EXPECT_EQ(results[i].outcome, expected[i].outcome);
    EXPECT_EQ(results[i].logPath, expected[i].log.string());
    EXPECT_EQ(fs::exists(expected[i].journal), expected[i].stays);
  }
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(starting));
  EXPECT_EQ(ReadFile(work / "Protokoll vom 05.01.2027 03-04-59.rtf"), "alt");

  // The recovered log: every whole line in its colour, then the black closing line, stamped
  // with the time of the last line.
  const RtfDocument doc = ReadRtf(ReadFile(expected[0].log));
  ASSERT_TRUE(doc.ok) << doc.error;
  EXPECT_EQ(Texts(doc), (std::vector<std::string>{
                            "2027.01.05 03:04:05 Hostorix (V1.0.11) gestartet.",
                            "2027.01.05 03:04:05 OK: {host} ist online.",
                            "2027.01.05 03:04:59 ERROR: host ist nicht erreichbar!",
                            "2027.01.05 03:04:59 " + std::string(kRecoveredClosingLine)}));
  ASSERT_EQ(doc.paragraphs.size(), 4u);
  EXPECT_EQ(doc.paragraphs[1].colours, std::set<std::uint32_t>{kColourBlue});
  EXPECT_EQ(doc.paragraphs[2].colours, std::set<std::uint32_t>{kColourRed});
  EXPECT_EQ(doc.paragraphs[3].colours, std::set<std::uint32_t>{kColourBlack});
  EXPECT_NE(std::string(kRecoveredClosingLine).find("nicht regul\u00E4r beendet"),
            std::string::npos);

  // Once the live run is gone too, the next start saves it; nothing is saved twice.
  journal::Close(holder);
  // Once the lock is gone, "run-e" is saved as " (3)" because " (2)" now exists. The foreign file
  // is reported again, and the journals already saved are gone, so none is saved twice.
  const auto later = RecoverJournals(journals.string(), home.string());
  ASSERT_EQ(later.size(), 2u);
  EXPECT_EQ(later[0].journal, foreign.string());
  EXPECT_EQ(later[1].outcome, JournalOutcome::kRecovered);
  EXPECT_EQ(later[1].logPath, (work / "Protokoll vom 05.01.2027 03-04-59 (3).rtf").string());
  journal::Close(starter);
}

// When both the journal's own folder and the fallback are missing, the result is kNotSaved with a
// reason. The journal remains as the only file in its folder.
TEST_F(JournalFolderTest, AJournalNoFolderTakesStaysForTheNextStart) {
  const fs::path journal =
      Abandoned("run-a.journal", Journal(dir / "weg", {{kT1, kColourBlack, "eins"}}));
  const auto results = RecoverJournals(journals.string(), (dir / "auch-weg").string());
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].outcome, JournalOutcome::kNotSaved);
  EXPECT_FALSE(results[0].reason.empty());
  EXPECT_TRUE(fs::exists(journal));
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(journals)) left.push_back(e.path().string());
  EXPECT_EQ(left, std::vector<std::string>{journal.string()});
}

// Form1 between its runs: a run that never reaches its end, and the next start.
using JournalRunTest = ObserverTest;

// The first run starts at kT1 with logging on, and its last line is stamped kT2. So the next
// start, at kT3, saves "03-04-59.rtf".
TEST_F(JournalRunTest, TheNextStartSavesTheLogOfARunThatDidNotEnd) {
  clock.now = kT1;
  Start(true);  // logging on
  Ticks(1);
  socket.Answer();
  clock.now = kT2;
  form->NoteAllChk.SetValue(1);
  Ticks(60);
  socket.Answer();
  ASSERT_NE(form->Journal(), nullptr);
  const fs::path journal = form->Journal()->Path();
  const std::vector<std::string> crashed = LogTexts();
  // Destroying the form stands for a kill: the journal stays and the work folder is still empty.
  form.reset();  // killed: no unload, no save
  ASSERT_TRUE(fs::exists(journal));
  EXPECT_TRUE(fs::is_empty(work));

  clock.now = kT3;
  Start(false);
  const fs::path saved = work / "Protokoll vom 05.01.2027 03-04-59.rtf";
  const RtfDocument doc = ReadRtf(ReadFile(saved));
  ASSERT_TRUE(doc.ok) << doc.error;
  std::vector<std::string> expected;
  for (const std::string& text : crashed) expected.push_back(text);
  expected.push_back(kRecoveredClosingLine);
  std::vector<std::string> texts;
  // Skips the 19-character stamp and its space.
  for (const auto& p : doc.paragraphs) texts.push_back(p.text.substr(20));
  EXPECT_EQ(texts, expected);
  EXPECT_FALSE(fs::exists(journal));
  // The new run says where, in its log and its status text, and asks nothing.
  const std::string told = Form1::LogRecoveredText(saved.string());
  // The new run logs its start and where the old log went, shows that in the status bar and opens
  // no message box.
  EXPECT_EQ(LogTexts(), (std::vector<std::string>{"Hostorix (V1.0.11) gestartet.", told}));
  ASSERT_FALSE(statusBar.history.empty());
  EXPECT_EQ(statusBar.history.back(), told);
  EXPECT_TRUE(messageBox.shown.empty());
  // Its own journal is a new one.
  ASSERT_NE(form->Journal(), nullptr);
  EXPECT_NE(form->Journal()->Path(), journal.string());
}

// An empty journal folder option gives a run without a journal, and no "state" folder is created.
TEST_F(JournalRunTest, WithoutAJournalFolderTheRunHasNoJournal) {
  Form1Options options;
  options.settingsFile = iniFile.string();
  options.logFallbackFolder = home.string();
  options.journalFolder.clear();
  form = std::make_unique<Form1>(Form1Ports{window, statusBar, clock, desktop, messageBox, socket},
                                 std::move(options));
  window.Attach(form.get());
  form->Form_Load();
  EXPECT_EQ(form->Journal(), nullptr);
  EXPECT_FALSE(fs::exists(dir / "state"));
}

}  // namespace
}  // namespace hostorix::test
