// The observer's settings: loading, repairing, writing back, and where the file lives.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>

#include "ObserverFixture.h"
#include "Settings.h"

namespace hostorix::test {
namespace {

using SettingsTest = ObserverTest;

// Each case writes or removes the settings file, starts without automatic logging and checks the
// list position, the seconds, the host in both the shared state and the text box, and the check
// box; a value that cannot be used falls back to position 4 (60 s), a blank host to kHost, NoteAll
// to 0.
TEST_F(SettingsTest, LoadingRepairsMissingAndInvalidValues) {
  struct Case {
    const char* name;
    std::optional<std::string> file;  // content of the settings file; none: no file
    // Expected index into IntervalList; seconds must be the table entry at that index, e.g.
    // position 13 gives 3600.
    int position;
    int seconds;
    std::string server;
    int noteAll;
  };
  // Interval is read as a number and rounded, halves to the even neighbour: "2.5" gives 2 (30 s),
  // "7 Minuten" gives its leading 7 (180 s), and "" or "abc" give 0 (10 s); 14 or -3 lie outside
  // 0..13 and fall back to 4.
  const Case cases[] = {
      {"no file", std::nullopt, 4, 60, kHost, 0},
      {"highest position", "[Options]\nInterval=13\n", 13, 3600, kHost, 0},
      {"above the list", "[Options]\nInterval=14\n", 4, 60, kHost, 0},
      {"below the list", "[Options]\nInterval=-3\n", 4, 60, kHost, 0},
      {"empty interval reads as 0", "[Options]\nInterval=\n", 0, 10, kHost, 0},
      {"halves go to the even neighbour", "[Options]\nInterval=2.5\n", 2, 30, kHost, 0},
      {"leading number of a text", "[Options]\nInterval=7 Minuten\n", 7, 180, kHost, 0},
      {"no number reads as 0", "[Options]\nInterval=abc\n", 0, 10, kHost, 0},
      {"NoteAll outside 0..1", "[Options]\nNoteAll=2\n", 4, 60, kHost, 0},
      {"NoteAll negative", "[Options]\nNoteAll=-1\n", 4, 60, kHost, 0},
      {"NoteAll set", "[Options]\nNoteAll=1\n", 4, 60, kHost, 1},
      {"blank server", "[Options]\nServer=   \n", 4, 60, kHost, 0},
      {"server with blanks around it", "[Options]\nServer=  www.example.org \n", 4, 60,
       "www.example.org", 0},
      {"all three", "[Options]\nInterval=9\nServer=host.example\nNoteAll=1\n", 9, 300,
       "host.example", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Resets the library's current ini file before the file is replaced, as the later test does
    // before its second start.
    zk::ResetCurrentIniFile();
    // The previous case's start wrote Interval; without removing the file, the "no file" case
    // would read that value.
    fs::remove(iniFile);
    if (c.file) WriteFile(iniFile, *c.file);
    // Start(false) loads without starting logging, so only the loading and repairing is under
    // test.
    Start(false);
    EXPECT_EQ(form->IntervalList.ListIndex(), c.position);
    EXPECT_EQ(form->common.IntervalSecs, c.seconds);
    EXPECT_EQ(form->common.ServerName, c.server);
    // The trimmed host must also replace the text in the box, not only the shared state.
    EXPECT_EQ(form->ServerNameTB.Text(), c.server);
    EXPECT_EQ(form->NoteAllChk.Value(), c.noteAll);
    // The interval is written at every start, as its position.
    EXPECT_EQ(IniValue("Interval"), std::to_string(c.position));
  }
}

// Server and NoteAll read back as the "<missing>" fallback, so loading writes the interval alone
// and leaves the other keys absent.
TEST_F(SettingsTest, StartWithoutFileWritesOnlyTheInterval) {
  Start(false);
  EXPECT_EQ(IniValue("Interval"), "4");
  EXPECT_EQ(IniValue("Server"), "<missing>");
  EXPECT_EQ(IniValue("NoteAll"), "<missing>");
  EXPECT_FALSE(form->common.LoggingActive);
}

// The captions and the seconds table run in the same order, so list position i stands for
// IntervalTable[i], e.g. position 5 is "1:30" and 90 s.
TEST_F(SettingsTest, IntervalListShowsMinutesAndSeconds) {
  Start(false);
  EXPECT_EQ(form->IntervalList.Items(),
            (std::vector<std::string>{"0:10", "0:15", "0:30", "0:45", "1:00", "1:30", "2:00",
                                      "3:00", "4:00", "5:00", "10:00", "15:00", "30:00", "60:00"}));
  EXPECT_EQ(form->common.IntervalTable,
            (std::array<std::int32_t, 14>{10, 15, 30, 45, 60, 90, 120, 180, 240, 300, 600, 900,
                                          1800, 3600}));
}

// Interval=0 means 10 s; Start(true) turns logging on while loading, before the list is filled.
TEST_F(SettingsTest, AutomaticStartUsesTheLoadedIntervalAndHost) {
  WriteFile(iniFile, "[Options]\nInterval=0\nServer=host.example\n");
  Start(true);
  // Logging started before the list was filled, yet the first probe uses the loaded values.
  Ticks(1);
  EXPECT_EQ(socket.calls.back(), "Connect(host.example,80)");
  // The first probe gets its answer, so it is finished before the ten further ticks.
  socket.Answer();
  Ticks(10);
  // Ten ticks after the first probe the second one starts, matching the 10 s of position 0 rather
  // than the default 60 s.
  EXPECT_EQ(socket.Connects(), 2);  // tick 11
}

TEST_F(SettingsTest, ControlsWriteTheirValuesBack) {
  Start(false);
  // The change writes the position "7", not the 180 seconds, at once.
  form->IntervalList.SetListIndex(7);
  EXPECT_EQ(form->common.IntervalSecs, 180);
  EXPECT_EQ(IniValue("Interval"), "7");

  form->NoteAllChk.SetValue(1);
  EXPECT_EQ(IniValue("NoteAll"), "1");
  form->NoteAllChk.SetValue(0);
  EXPECT_EQ(IniValue("NoteAll"), "0");

  // Every edit that changes the field stores the trimmed host at once.
  form->ServerNameTB.SetText("host.example ");
  EXPECT_EQ(form->common.ServerName, "host.example");
  EXPECT_EQ(IniValue("Server"), "host.example");
  // Changes the stored host behind the form's back, so the next edit shows whether a write happens
  // although the trimmed name stays the same.
  zk::WriteIniValue("Options", "Server", "von-anderswo.example", iniFile.string());
  form->ServerNameTB.SetText("host.example  ");  // same trimmed name, written again
  EXPECT_EQ(IniValue("Server"), "host.example");
  // An empty field is stored as an empty value, not removed.
  form->ServerNameTB.SetText("");
  EXPECT_EQ(form->common.ServerName, "");
  EXPECT_EQ(IniValue("Server"), "");

  // The next start reads what was written.
  zk::ResetCurrentIniFile();
  Start(false);
  EXPECT_EQ(form->IntervalList.ListIndex(), 7);
  // An empty stored host is repaired at loading like a blank one.
  EXPECT_EQ(form->common.ServerName, kHost);  // stored empty: the placeholder again
  EXPECT_EQ(form->NoteAllChk.Value(), 0);
}

#ifdef _WIN32
// Windows: a program folder that cannot hold the file gives the configuration folder (the
// roaming application data) + "Hostorix".
TEST_F(SettingsTest, SettingsFileLocation) {
  const fs::path appFolder = dir / "app";
  fs::create_directories(appFolder);
  const fs::path missingFolder = dir / "no-such-folder";
  const fs::path config = dir / "Roaming";
  // A program folder that exists and takes the file keeps the settings beside the program.
  EXPECT_EQ(fs::path(SettingsFilePath(appFolder.string() + "\\", config.string())),
            appFolder / "Hostorix.ini");
  // An unusable program folder sends the file to the configuration folder, which is created on the
  // way (checked below).
  EXPECT_EQ(fs::path(SettingsFilePath(missingFolder.string() + "\\", config.string())),
            config / "Hostorix" / "Hostorix.ini");
  EXPECT_TRUE(fs::is_directory(config / "Hostorix"));
  // With no configuration folder the program folder path is returned as it is, and nothing is
  // created there.
  EXPECT_EQ(fs::path(SettingsFilePath(missingFolder.string() + "\\", "")),
            missingFolder / "Hostorix.ini");
  EXPECT_FALSE(fs::exists(missingFolder));
}
#else
// Linux: the folders come from the XDG variables.
TEST_F(SettingsTest, SettingsFileLocation) {
  const fs::path appFolder = dir / "app";
  fs::create_directories(appFolder);
  const fs::path missingFolder = dir / "no-such-folder";
  const fs::path xdg = dir / "xdg";
  struct Case {
    const char* name;
    fs::path appFolder;
    std::string xdg;  // "" for unset
    std::string home;
    fs::path expected;
  };
  // The last two cases show that an unset or relative XDG_CONFIG_HOME both lead to HOME/.config.
  const Case cases[] = {
      {"writable program folder", appFolder, xdg.string(), home.string(),
       appFolder / "Hostorix.ini"},
      {"program folder not usable", missingFolder, xdg.string(), home.string(),
       xdg / "Hostorix" / "Hostorix.ini"},
      {"no XDG_CONFIG_HOME", missingFolder, "", home.string(),
       home / ".config" / "Hostorix" / "Hostorix.ini"},
      {"relative XDG_CONFIG_HOME is ignored", missingFolder, "relative/config", home.string(),
       home / ".config" / "Hostorix" / "Hostorix.ini"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<std::string, std::string> environment = {{"HOME", c.home}};
    // An empty xdg field leaves the variable out of the environment altogether, which differs from
    // setting it empty.
    if (!c.xdg.empty()) environment["XDG_CONFIG_HOME"] = c.xdg;
    const std::string got =
        SettingsFilePath(c.appFolder.string() + "/", zk::fake::FoldersFrom(environment).config);
    EXPECT_EQ(fs::path(got), c.expected);
    // The folder that is to hold the file exists after the call.
    EXPECT_TRUE(fs::is_directory(c.expected.parent_path()));
  }
  // Without a configuration folder there is nowhere better than the program folder.
  EXPECT_EQ(fs::path(SettingsFilePath(missingFolder.string() + "/", "")),
            missingFolder / "Hostorix.ini");
  EXPECT_FALSE(fs::exists(missingFolder));
  // The relative XDG value created no folder under the working directory.
  EXPECT_FALSE(fs::exists(work / "relative"));
}

// A window made without a settings file or a fallback folder takes both from the running
// program's folders: the settings in its configuration folder (the program folder being
// unwritable), the log's fallback in its home.
TEST_F(SettingsTest, TheProgramsFoldersGiveTheDefaultSettingsFileAndLogFallback) {
  { std::ofstream(dir / "file") << "x"; }
  zk::fake::Application app;
  app.title = "Hostorix";
  // The program's folder lies below a plain file, so it can be neither created nor written.
  app.exePath = (dir / "file/hostorix").string();  // a folder nobody can write into
  app.folders = zk::fake::FoldersFrom({{"HOME", home.string()}});
  const zk::fake::ScopedApp scopedApp(app);
  Form1Options options;
  // The options take their default log fallback from the fake application's home before any form
  // exists.
  EXPECT_EQ(options.logFallbackFolder, home.string());
  form = std::make_unique<Form1>(Form1Ports{window, statusBar, clock, desktop, messageBox, socket},
                                 std::move(options));
  window.Attach(form.get());
  form->Form_Load();
  // The edit writes the host into the default settings file under HOME/.config.
  form->ServerNameTB.SetText("host.example");
  const fs::path file = home / ".config/Hostorix/Hostorix.ini";
  EXPECT_EQ(zk::ReadIniValue("Options", "Server", "<missing>", file.string()), "host.example");
  EXPECT_EQ(zk::ReadIniValue("Options", "Interval", "<missing>", file.string()), "4");
  // The form goes before scopedApp, while the fake application is still in place.
  form.reset();
}

#endif

// Minutes are not capped at 59 (7200 s gives "120:00"); seconds always have two digits.
TEST(IntervalCaption, WholeMinutesAndTwoDigitSeconds) {
  const std::pair<int, const char*> cases[] = {{0, "0:00"},     {5, "0:05"},    {59, "0:59"},
                                               {61, "1:01"},    {600, "10:00"}, {3599, "59:59"},
                                               {7200, "120:00"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(IntervalCaption(seconds), text);
}

// Tabs count as blanks at the ends; blanks inside the text stay.
TEST(TrimBlanks, RemovesBlanksAtBothEndsOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""}, {"   ", ""}, {" a b ", "a b"}, {"\thost\t", "host"}, {"host", "host"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(TrimBlanks(in), out);
}

}  // namespace
}  // namespace hostorix::test
