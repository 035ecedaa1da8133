// The result log: its lines, its rich-text form and its file.
#include <gtest/gtest.h>

#include "ObserverFixture.h"
#include "ResultLog.h"
#include "Rtf.h"
#include "RtfReader.h"

namespace hostorix::test {
namespace {

// Fixed time for the lines in this file. It also gives the "05.01.2027 03-04-05" in the saved file
// names below.
const zk::DateTime kMorning{2027, 1, 5, 3, 4, 5};

// Each line is stamped "yyyy.mm.dd hh:mm:ss ", and each append fires onLineAppended. Colours are
// 0x00BBGGRR, so kColourBlue prints as 16711680 (0xFF0000) and kColourRed as 255 (0x0000FF).
TEST(ResultLog, LinesCarryTimeStampTextAndColourInOrder) {
  ResultLog log;
  std::vector<std::string> seen;
  const zk::Connection logLineAppended = log.onLineAppended.Connect([&](const LogLine& line) {
    seen.push_back(line.Text() + "|" + std::to_string(line.colour));
  });
  log.Append(kMorning, "eins", kColourBlack);
  log.Append(kMorning, "zwei", kColourBlue);  // same second: same stamp, order kept
  log.Append({2027, 12, 31, 23, 59, 59}, "drei", kColourRed);
  log.Append({2027, 12, 31, 23, 59, 59}, "eins", 0x123456);  // a repeated text, another colour
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "2027.01.05 03:04:05 eins|0", "2027.01.05 03:04:05 zwei|16711680",
                      "2027.12.31 23:59:59 drei|255", "2027.12.31 23:59:59 eins|1193046"}));
  ASSERT_EQ(log.LineCount(), 4u);
  EXPECT_EQ(log.Line(3).time, (zk::DateTime{2027, 12, 31, 23, 59, 59}));
  EXPECT_EQ(log.Line(3).colour, 0x123456u);
  EXPECT_EQ(log.Line(0).colour, kColourBlack);
  // PlainText ends every line, the last one included, with CR LF.
  EXPECT_EQ(log.PlainText(),
            "2027.01.05 03:04:05 eins\r\n2027.01.05 03:04:05 zwei\r\n"
            "2027.12.31 23:59:59 drei\r\n2027.12.31 23:59:59 eins\r\n");
}

TEST(ResultLog, ManyDistinctLongAndEmptyTextsReadBackUnchanged) {
  // More distinct texts than the log remembers as recent, revisited in another order, a text
  // longer than a storage block and an empty one.
  std::vector<std::string> texts;
  for (int i = 0; i < 40; ++i)
    texts.push_back("OK: host" + std::to_string(i) + ".example ist online.");
  texts.push_back(std::string(200000, 'L'));
  texts.push_back("");
  ResultLog log;
  std::vector<std::string> expected;
  for (int round = 0; round < 3; ++round) {
    for (std::size_t k = 0; k < texts.size(); ++k) {
      const std::string& t = texts[(k * (round + 1) * 7) % texts.size()];
      log.Append(kMorning, t, round == 1 ? kColourRed : kColourBlue);
      expected.push_back(t);
    }
  }
  // 5000 lines of 0 to 96 copies of one letter, so the lengths and letters vary and an empty text
  // comes back every 97 lines.
  for (int i = 0; i < 5000; ++i) {  // fills several blocks
    expected.push_back(
        std::string(static_cast<std::size_t>(i % 97), static_cast<char>('a' + i % 26)));
    log.Append(kMorning, expected.back(), kColourBlack);
  }
  // The log must hand back each text exactly as appended, in append order.
  ASSERT_EQ(log.LineCount(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(log.Line(i).text, expected[i]) << i;
  }
  // Round 0 appends texts.size() lines, so index texts.size() is the first line of round 1, the
  // only red round.
  EXPECT_EQ(log.Line(texts.size()).colour, kColourRed);
}

TEST(ResultLog, RtfReadsBackLineByLineWithColours) {
  ResultLog log;
  struct In {
    const char* text;
    std::uint32_t colour;
  };
  const In lines[] = {{"Hostorix (V1.0.11) gestartet.", kColourBlack},
                      {"OK: www.ihr-server.example ist online.", kColourBlue},
                      {"ERROR: www.ihr-server.example ist nicht erreichbar!", kColourRed},
                      {"OK: www.ihr-server.example ist online.", kColourBlue},
                      {"eine Farbe aus allen drei Anteilen", 0x00A0B0C0},
                      {"ein Wert mit gesetztem oberstem Byte", 0x80000012}};
  for (const In& in : lines) log.Append(kMorning, in.text, in.colour);
  // The reader checks the document's frame, so when ok is false the reason is in doc.error.
  const RtfDocument doc = ReadRtf(log.Rtf());
  ASSERT_TRUE(doc.ok) << doc.error;
  EXPECT_EQ(doc.codePage, 1252);
  EXPECT_EQ(doc.fonts, 1);
  // The table holds each colour used, once, after the automatic entry.
  EXPECT_EQ(doc.colourTable, (std::vector<std::uint32_t>{kAutoColour, 0x000000, 0xFF0000, 0x0000FF,
                                                         0xA0B0C0, 0x000012}));
  ASSERT_EQ(doc.paragraphs.size(), std::size(lines));
  for (std::size_t i = 0; i < std::size(lines); ++i) {
    EXPECT_EQ(doc.paragraphs[i].text, std::string("2027.01.05 03:04:05 ") + lines[i].text);
    // Each paragraph is in a single colour: its input colour with the top byte dropped. For
    // example, 0x80000012 reads back as 0x000012, and the repeated blue line reuses the table
    // entry of the first blue line.
    EXPECT_EQ(doc.paragraphs[i].colours, std::set<std::uint32_t>{lines[i].colour & 0xFFFFFF});
  }
}

// Even with no lines the output must parse, and it must hold no paragraph at all.
TEST(ResultLog, EmptyLogIsAValidDocument) {
  ResultLog log;
  const RtfDocument doc = ReadRtf(log.Rtf());
  EXPECT_TRUE(doc.ok) << doc.error;
  EXPECT_TRUE(doc.paragraphs.empty());
}

// Texts with RTF syntax, characters outside Windows-1252 and broken bytes must neither break the
// document nor read back changed. The exceptions: control characters turn into visible symbols,
// and invalid bytes or C1 controls turn into U+FFFD.
TEST(ResultLog, HostileTextsKeepTheDocumentValid) {
  struct Case {
    std::string text;
    std::string readBack;  // what a reader shows
  };
  const Case cases[] = {
      {"{\\rtf}", "{\\rtf}"},
      {"a\\b", "a\\b"},
      {"}}}{{", "}}}{{"},
      {"\\par \\cf0 x", "\\par \\cf0 x"},
      {"ä€\u4E2D", "ä€\u4E2D"},
      {"ÄÖÜß äöü ‚„…‰Š‹Œ", "ÄÖÜß äöü ‚„…‰Š‹Œ"},
      {"Ā ✓ \u00A0", "Ā ✓ \u00A0"},
      {"\U0001F600 \U00010348", "\U0001F600 \U00010348"},  // beyond the BMP: surrogate pairs
      {"\uFFFF \uFFFD \uD7FF", "\uFFFF \uFFFD \uD7FF"},
      {"x\ry", "x\u240Dy"},  // control characters become visible
      {"x\r\ny", "x\u240D\u240Ay"},
      {std::string("a\0b", 3), "a\u2400b"},
      {"\x1b[31m\x7f", "\u241B[31m\u2421"},
      {"tab\there", "tab\there"},
      {"\u0081\u009D", "\uFFFD\uFFFD"},                    // C1 controls
      {"\xC3(\xFF\xE2\x82", "\uFFFD(\uFFFD\uFFFD\uFFFD"},  // malformed UTF-8: one per byte
      {"?", "?"},
      {"\\u65?x", "\\u65?x"},
  };
  ResultLog log;
  // Each text is wrapped in a result line, so its escapes sit between ordinary text in one blue
  // paragraph.
  for (const Case& c : cases) log.Append(kMorning, "OK: " + c.text + " ist online.", kColourBlue);
  const std::string rtf = log.Rtf();
  const RtfDocument doc = ReadRtf(rtf);
  // On failure the raw RTF is printed, to show where the escaping went wrong.
  ASSERT_TRUE(doc.ok) << doc.error << "\n" << rtf;
  ASSERT_EQ(doc.paragraphs.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(doc.paragraphs[i].text,
              "2027.01.05 03:04:05 OK: " + cases[i].readBack + " ist online.");
    EXPECT_EQ(doc.paragraphs[i].colours, std::set<std::uint32_t>{kColourBlue});
  }
}

TEST(Rtf, EscapesByCharacterClass) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain text 1.2.3:", "plain text 1.2.3:"},
      {"\\{}", "\\\\\\{\\}"},
      {"äÿ€", "\\'e4\\'ff\\'80"},
      {"\u4E2D", "\\u20013?"},
      {"\uFFFD", "\\u-3?"},
      {"\U0001F600", "\\u-10179?\\u-8704?"},
      {"\t", "\\tab "},
      {"\r", "\\u9229?"},
  };
  for (const auto& [in, out] : cases) {
    std::string got;
    AppendRtfText(got, in);
    EXPECT_EQ(got, out) << in;
  }
}

using LogFileTest = ObserverTest;

// The saved name carries the date and time of kMorning. When that name is taken, the next one adds
// " (2)".
const char* const kSavedName = "Protokoll vom 05.01.2027 03-04-05.rtf";
const char* const kSavedName2 = "Protokoll vom 05.01.2027 03-04-05 (2).rtf";

// The files of a folder, hidden ones included.
std::set<std::string> FilesIn(const fs::path& folder) {
  // Lists only the folder's direct entries, by file name.
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

TEST_F(LogFileTest, SavedFileHoldsTheWholeRunFromStartLineToEndLine) {
  clock.now = kMorning;
  const std::string older(100000, 'x');
  WriteFile(work / kSavedName, older);  // an older log of the same name
  // The older file is left read-only, so overwriting it would fail. The test expects it to stay
  // unchanged, with the run's log taking kSavedName2.
  fs::permissions(work / kSavedName,
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // Start(true) is an autostart run and adds the autostart line. The probe of tick 1 is answered,
  // then the hostile host name is set with the interval at index 0.
  Start(true);
  Ticks(1);
  socket.Answer();
  form->ServerNameTB.SetText("{\\rtf} ä€\u4E2D\\");
  form->IntervalList.SetListIndex(0);
  // Ten ticks start the next probe, of the hostile name, and eight more make it fail, which gives
  // the ERROR line.
  Ticks(10);
  Ticks(8);
  // The first button ends the program, and the end line is written and the log saved on the way
  // out.
  form->Btn.at(0).Click();
  ASSERT_TRUE(window.unloaded);

  // The older log stays as it was; this run's log takes the next free name.
  EXPECT_EQ(ReadFile(work / kSavedName), older);
  const std::string rtf = ReadFile(work / kSavedName2);
  const RtfDocument doc = ReadRtf(rtf);
  ASSERT_TRUE(doc.ok) << doc.error;
  std::vector<std::string> texts;
  std::vector<std::set<std::uint32_t>> colours;
  for (const auto& p : doc.paragraphs) {
    texts.push_back(p.text);
    colours.push_back(p.colours);
  }
  const std::string stamp = "2027.01.05 03:04:05 ";
  // Every stamp is the same because the clock never moves in this test.
  EXPECT_EQ(texts, (std::vector<std::string>{
                       stamp + "Hostorix (V1.0.11) gestartet.",
                       stamp + "Protokollierung per Autostart gestartet.",
                       stamp + "OK: www.ihr-server.example ist online.",
                       stamp + "ERROR: {\\rtf} ä€\u4E2D\\ ist nicht erreichbar!",
                       stamp + "Hostorix (V1.0.11) beendet.",
                   }));
  EXPECT_EQ(colours,
            (std::vector<std::set<std::uint32_t>>{
                {kColourBlack}, {kColourBlack}, {kColourBlue}, {kColourRed}, {kColourBlack}}));
  EXPECT_TRUE(messageBox.shown.empty());
  // Nothing else is left beside them, and the journal of the run is gone.
  EXPECT_EQ(FilesIn(work), (std::set<std::string>{kSavedName, kSavedName2}));
  EXPECT_TRUE(FilesIn(journals).empty());
}

// A folder holding the name is left alone and skipped, just as a file would be. The log holds only
// the start line and the end line.
TEST_F(LogFileTest, ANameTakenByAFolderGoesToTheNextNumber) {
  clock.now = kMorning;
  Start(false);
  fs::create_directories(work / kSavedName);
  form->Btn_Click(0);
  EXPECT_TRUE(messageBox.shown.empty());
  EXPECT_TRUE(fs::is_directory(work / kSavedName));
  const RtfDocument doc = ReadRtf(ReadFile(work / kSavedName2));
  ASSERT_TRUE(doc.ok) << doc.error;
  EXPECT_EQ(doc.paragraphs.size(), 2u);
}

#ifndef _WIN32
// Linux only: Windows cannot remove the current folder of a running program, and its folders
// refuse no write while the program runs with an administrator's rights.

// Makes the current folder refuse the log file: it is gone (refuses even the superuser).
void Refuse(const fs::path& work) { fs::remove_all(work); }

// Removing the current folder makes saving there fail, so the log goes to home. The first run
// saves it as kSavedName; the second run finds that file and saves as kSavedName2. The message box
// names the path used.
TEST_F(LogFileTest, UnwritableFolderSavesInTheFallbackFolderAndStillEnds) {
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);  // the second run finds the first's log in the fallback folder
    zk::ResetCurrentIniFile();
    // The folder is made again and entered on each run, since Refuse removed it.
    fs::create_directories(work);
    fs::current_path(work);
    window = zk::fake::Window();
    desktop.calls.clear();
    messageBox.shown.clear();
    clock.now = kMorning;
    Start(false);
    Refuse(work);
    form->Btn_Click(0);

    EXPECT_TRUE(window.unloaded);
    // The last two desktop calls remove the notify icon, so the shutdown ran to its end despite
    // the failed save.
    const std::vector<std::string> tail(desktop.calls.end() - 2, desktop.calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"NotifyIconDelete(0)", "NotifyIconUnhook"}));
    const fs::path saved = home / (run == 0 ? kSavedName : kSavedName2);
    ASSERT_TRUE(fs::is_regular_file(saved));
    const RtfDocument doc = ReadRtf(ReadFile(saved));
    ASSERT_TRUE(doc.ok) << doc.error;
    ASSERT_EQ(doc.paragraphs.size(), 2u);
    EXPECT_EQ(doc.paragraphs.back().text, "2027.01.05 03:04:05 Hostorix (V1.0.11) beendet.");
    ASSERT_EQ(messageBox.shown.size(), 1u);
    EXPECT_EQ(messageBox.shown[0].style, zk::kMsgOkExclamation);
    EXPECT_EQ(messageBox.shown[0].text.rfind(
                  "Das Protokoll konnte im aktuellen Ordner nicht gespeichert werden (", 0),
              0u);
    EXPECT_NE(messageBox.shown[0].text.find(saved.string()), std::string::npos);
    // Leaves work before it is removed, so the next run starts from dir.
    fs::current_path(dir);
    fs::remove_all(work);
  }
}

// With home gone as well, no file is written at all. The message names the intended file and the
// journal, which keeps both lines and, as the message says, is taken up at the next start.
TEST_F(LogFileTest, NowhereToSaveStillEndsAndTellsTheUser) {
  clock.now = kMorning;
  Start(false);
  fs::remove_all(home);  // the fallback folder is missing too
  Refuse(work);
  form->Btn_Click(0);
  EXPECT_TRUE(window.unloaded);
  EXPECT_EQ(desktop.calls.back(), "NotifyIconUnhook");
  ASSERT_EQ(messageBox.shown.size(), 1u);
  const std::string& text = messageBox.shown[0].text;
  EXPECT_EQ(text.rfind("Das Protokoll konnte nicht gespeichert werden:\n", 0), 0u);
  EXPECT_NE(text.find(kSavedName), std::string::npos);
  // Saving does not create the missing fallback folder.
  EXPECT_FALSE(fs::exists(home));
  // The journal keeps the whole log, and the message says where and what becomes of it.
  ASSERT_NE(form->Journal(), nullptr);
  const std::string journal = form->Journal()->Path();
  EXPECT_NE(text.find("beim n\u00E4chsten Start"), std::string::npos) << text;
  EXPECT_NE(text.find(journal), std::string::npos) << text;
  const JournalContent content = ParseJournal(ReadFile(journal));
  ASSERT_TRUE(content.header);
  ASSERT_EQ(content.lines.size(), 2u);
  EXPECT_EQ(content.lines.back().text, "Hostorix (V1.0.11) beendet.");
}

// RequestClose with kUnloadSessionEnd returns true, and the log goes to home with no message box.
TEST_F(LogFileTest, SessionEndSavesInTheFallbackFolderWithoutAsking) {
  clock.now = kMorning;
  Start(false);
  Refuse(work);
  EXPECT_TRUE(window.RequestClose(zk::kUnloadSessionEnd));
  EXPECT_TRUE(messageBox.shown.empty());
  EXPECT_TRUE(fs::is_regular_file(home / kSavedName));
  EXPECT_EQ(desktop.calls.back(), "NotifyIconUnhook");
}
#endif

}  // namespace
}  // namespace hostorix::test
