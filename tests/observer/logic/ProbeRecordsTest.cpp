// The CSV log's rows and file, and the notices of a change of state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "CsvLog.h"
#include "ObserverFixture.h"

namespace hostorix::test {
namespace {

// The time is written with the row's UTC offset: 3600 gives +01:00, -(3*3600+1800) = -12600 gives
// -03:30, and 20700 gives +05:45. The connect time appears only for an online result that has one.
TEST(CsvRowTest, Format) {
  const zk::DateTime t{2026, 12, 13, 9, 5, 0};
  struct Case {
    const char* name;
    CsvRow row;
    std::string line;
  };
  const Case cases[] = {
      {"online with its connect time",
       {t, 3600, "www.example.org", true, 42},
       "2026-12-13T09:05:00+01:00;www.example.org;online;42"},
      {"online, nothing measured",
       {t, 3600, "www.example.org", true, std::nullopt},
       "2026-12-13T09:05:00+01:00;www.example.org;online;"},
      {"a failure never has a time",
       {t, 3600, "www.example.org", false, 17},
       "2026-12-13T09:05:00+01:00;www.example.org;nicht erreichbar;"},
      {"summer time, two hours",
       {{2026, 7, 1, 23, 59, 59}, 7200, "h", true, 0},
       "2026-07-01T23:59:59+02:00;h;online;0"},
      {"UTC",
       {{2027, 1, 2, 0, 0, 1}, 0, "h", true, 1000},
       "2027-01-02T00:00:01+00:00;h;online;1000"},
      {"west with half hours",
       {t, -(3 * 3600 + 1800), "h", false, std::nullopt},
       "2026-12-13T09:05:00-03:30;h;nicht erreichbar;"},
      {"east with quarter hours",
       {t, 5 * 3600 + 45 * 60, "h", false, std::nullopt},
       "2026-12-13T09:05:00+05:45;h;nicht erreichbar;"},
      {"a semicolon is quoted",
       {t, 0, "a;b", false, std::nullopt},
       "2026-12-13T09:05:00+00:00;\"a;b\";nicht erreichbar;"},
      {"a quote is doubled",
       {t, 0, "a\"b", false, std::nullopt},
       "2026-12-13T09:05:00+00:00;\"a\"\"b\";nicht erreichbar;"},
      {"a line break is quoted",
       {t, 0, "a\nb", false, std::nullopt},
       "2026-12-13T09:05:00+00:00;\"a\nb\";nicht erreichbar;"},
      {"a comma is not special here",
       {t, 0, "a,b", true, 5},
       "2026-12-13T09:05:00+00:00;a,b;online;5"},
      {"umlauts stay UTF-8",
       {t, 0, "m\u00FCller.example", true, 5},
       "2026-12-13T09:05:00+00:00;m\u00FCller.example;online;5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CsvLine(c.row), c.line);
  }
}

// TZ is saved first, and a null pointer is kept apart from an empty value, so the old zone can be
// restored or unset afterwards.
TEST(CsvRowTest, LocalOffsetFollowsTheTimeZoneAndItsSummerTime) {
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  // Central European time with its rules of summer time, written out so no zone file is needed.
  zk::test::SetEnvironment("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
  zk::test::ReadTimeZone();
  // The POSIX sign is reversed: "CET-1" is one hour east, so 3600 in winter and 7200 under the
  // CEST rule in July.
  EXPECT_EQ(LocalUtcOffsetSeconds({2026, 12, 13, 9, 5, 0}), 3600);
  EXPECT_EQ(LocalUtcOffsetSeconds({2026, 7, 1, 12, 0, 0}), 7200);
  zk::test::SetEnvironment("TZ", "XYZ+3:30");  // POSIX sign: west of Greenwich
  zk::test::ReadTimeZone();
  EXPECT_EQ(LocalUtcOffsetSeconds({2026, 12, 13, 9, 5, 0}), -(3 * 3600 + 1800));
  zk::test::SetEnvironment("TZ", old ? std::optional<std::string>(saved) : std::nullopt);
  zk::test::ReadTimeZone();
}

using ProbeRecordsTest = ObserverTest;

// A probe with the result given.
void Probe(Form1& form, FakeSocket& socket, bool up) {
  // A successful probe raises the socket's connect event, while a failed one is reported straight
  // to the form.
  form.StartProbe();
  if (up) {
    socket.Answer();
  } else {
    form.ReportProbeResult(false);
  }
}

// Rows are written as probes happen, with CRLF endings, under a fixed header line. The file name
// comes from the start time and gets " (2)" because that name already exists.
TEST_F(ProbeRecordsTest, CsvLogHasOneRowPerProbeWrittenAsItGoes) {
  zk::test::SetEnvironment("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
  zk::test::ReadTimeZone();
  clock.now = {2026, 12, 13, 9, 0, 0};
  Start(false);
  form->CsvLogChk.SetValue(1);
  EXPECT_EQ(IniValue("CsvLog"), "1");
  form->DoPinkChk.SetValue(1);
  // The name comes from the start; a file of that name is never replaced.
  WriteFile(work / "Protokoll vom 13.12.2026 09-00-00.csv", "older");
  const bool results[] = {true, true, false, true};
  std::string want = "Zeit;Host;Ergebnis;Verbindungsaufbau (ms)\r\n";
  for (int i = 0; i < 4; ++i) {
    // Seconds 0, 10, 20 and 30. to_string(0) would give "0", so the first is written as "00".
    clock.now = {2026, 12, 13, 9, 5, i * 10};
    Probe(*form, socket, results[i]);
    // Answer() leaves ConnectMs at -1, and every row ends with an empty connect field.
    want += "2026-12-13T09:05:" + std::string(i == 0 ? "00" : std::to_string(i * 10)) +
            "+01:00;www.ihr-server.example;" + (results[i] ? "online" : "nicht erreichbar") +
            ";\r\n";
    // Each row is in the file at once, not only at the end.
    EXPECT_EQ(ReadFile(work / "Protokoll vom 13.12.2026 09-00-00 (2).csv"), want);
  }
  EXPECT_EQ(ReadFile(work / "Protokoll vom 13.12.2026 09-00-00.csv"), "older");
  ASSERT_NE(form->CsvLog(), nullptr);
  zk::test::SetEnvironment("TZ", std::nullopt);
  zk::test::ReadTimeZone();
}

TEST_F(ProbeRecordsTest, NoCsvLogWithoutTheBox) {
  Start(false);
  form->DoPinkChk.SetValue(1);
  Probe(*form, socket, true);
  EXPECT_EQ(form->CsvLog(), nullptr);
  for (const auto& entry : fs::directory_iterator(work)) {
    EXPECT_NE(entry.path().extension(), ".csv") << entry.path();
  }
}

#ifndef _WIN32
// Linux only: Windows cannot remove the current folder of a running program.
TEST_F(ProbeRecordsTest, AFolderThatRefusesTheCsvLogLeavesAStatusTextAndTheRunGoesOn) {
  // Even root cannot write into a folder that is gone, nor into a plain file.
  Start(false);
  // Home is replaced by a plain file and the current folder is removed, so neither folder can take
  // the CSV file. The status text then names the file and the system's error.
  form->CsvLogChk.SetValue(1);
  form->DoPinkChk.SetValue(1);
  fs::remove_all(home);
  WriteFile(home, "no folder");
  fs::remove_all(work);  // the current folder is gone
  Probe(*form, socket, true);
  EXPECT_EQ(form->CsvLog(), nullptr);
  const std::string text =
      "CSV-Protokoll konnte nicht angelegt werden: Protokoll vom "
      "12.12.2026 21-09-49.csv (No such file or directory)";
  EXPECT_NE(std::find(statusBar.history.begin(), statusBar.history.end(), text),
            statusBar.history.end());
  // The run goes on: the next probe is made and logged; the failure is told once.
  Probe(*form, socket, false);
  // Both probes are still logged, and the failure text appears only once in the log.
  EXPECT_EQ(ResultLines(), (std::vector<std::string>{kOk, kError}));
  const std::vector<std::string> texts = LogTexts();
  EXPECT_EQ(std::count(texts.begin(), texts.end(), text), 1);
  // The status bar ends on the latest result, not on the failure.
  EXPECT_EQ(statusBar.StatusText(), kError);
  fs::create_directories(work);
}

// With only the current folder gone, the CSV file is created in the home folder.
TEST_F(ProbeRecordsTest, CsvLogFallsBackToTheHomeFolder) {
  Start(false);
  form->CsvLogChk.SetValue(1);
  form->DoPinkChk.SetValue(1);
  fs::remove_all(work);
  Probe(*form, socket, false);
  ASSERT_NE(form->CsvLog(), nullptr);
  EXPECT_EQ(fs::path(form->CsvLog()->Path()).parent_path(), home);
  EXPECT_NE(ReadFile(form->CsvLog()->Path()).find(";nicht erreichbar;\r\n"), std::string::npos);
  fs::create_directories(work);
}
#endif

// A notice comes only when a result differs from the one before it. The first result makes none,
// and NoteAll has no effect on notices.
TEST_F(ProbeRecordsTest, NoticeOnEachChangeOnly) {
  const std::string up = "Hostorix: Server wieder online|www.ihr-server.example ist wieder online.";
  const std::string down =
      "Hostorix: Server nicht erreichbar|www.ihr-server.example ist nicht erreichbar!";
  struct Case {
    const char* name;
    bool noteAll;
    std::vector<bool> results;
    std::vector<std::string> notices;
  };
  const Case cases[] = {
      {"the first result is no change", false, {false}, {}},
      {"equal results are no change", false, {true, true, true}, {}},
      {"each change", false, {true, false, false, true, true, false}, {down, up, down}},
      {"NoteAll changes nothing", true, {false, false, true, true}, {up}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case removes the settings file and starts a new form, so no box setting carries over
    // from the case before.
    zk::ResetCurrentIniFile();
    fs::remove(iniFile);
    notifier.notices.clear();
    Start(false);
    form->NotifyChk.SetValue(1);
    form->NoteAllChk.SetValue(c.noteAll ? 1 : 0);
    form->DoPinkChk.SetValue(1);
    for (const bool r : c.results) Probe(*form, socket, r);
    EXPECT_EQ(notifier.notices, c.notices);
  }
}

TEST_F(ProbeRecordsTest, NoNoticeWithoutTheBoxAndBothBoxesAreStored) {
  // Both boxes are read from the settings file at load, and each change of a box is written back
  // to it at once.
  WriteFile(iniFile, "[Options]\nNotify=1\nCsvLog=1\n");
  Start(false);
  EXPECT_EQ(form->NotifyChk.Value(), 1);
  EXPECT_EQ(form->CsvLogChk.Value(), 1);
  form->NotifyChk.SetValue(0);
  EXPECT_EQ(IniValue("Notify"), "0");
  form->DoPinkChk.SetValue(1);
  Probe(*form, socket, true);
  Probe(*form, socket, false);
  EXPECT_TRUE(notifier.notices.empty());
  form->NotifyChk.SetValue(1);
  EXPECT_EQ(IniValue("Notify"), "1");
  Probe(*form, socket, true);
  EXPECT_EQ(notifier.notices.size(), 1u);
}

}  // namespace
}  // namespace hostorix::test
