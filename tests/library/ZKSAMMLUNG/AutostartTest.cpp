#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "DesktopTestSupport.h"
#include "ZKSAMMLUNG/Autostart.h"
#include "ZKSAMMLUNG/Registry.h"
#include "fakes/Fakes.h"

namespace zk {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::WriteBytes;

// A user's desktop in a temporary folder: its configuration folder, the system's configuration
// folder, the registry store and a program file that the running application names.
class AutostartTest : public ::testing::Test {
 protected:
  AutostartTest() : scopedApp_(app_) {
    app_.folders = fake::FoldersFrom({{"XDG_CONFIG_HOME", dir_ / "config"},
                                      {"XDG_CONFIG_DIRS", dir_ / "system" + ":/etc/xdg"},
                                      {"ZK_REGISTRY_FILE", dir_ / "registry.reg"}});
    app_.title = "Hostorix";
    SetProgram(dir_ / "Mein Ordner/Hostorix");
    boxClick_ = box_.onClick.Connect([this] { AutostartCheckBoxClicked(box_); });
  }

  // Makes path an executable program file and the running program.
  void SetProgram(const std::string& path) {
    fs::create_directories(fs::path(path).parent_path());
    WriteBytes(path, "#!/bin/sh\n");
    ::chmod(path.c_str(), 0755);
    app_.exePath = path;
  }

  std::string Entry() const { return dir_ / "config/autostart/Hostorix.desktop"; }
  std::string StartupFolder() const { return dir_ / "Startmenü/Programme/Autostart"; }
  void SetStartupFolder(const std::string& folder) {
    RegWriteValue(kHkeyCurrentUser, kShellFoldersKey, kStartupValue, folder, kRegSz);
  }

  test::TempFolder dir_;
  fake::Application app_;
  fake::ScopedApp scopedApp_;
  fake::MessageBox messages_;
  CheckBox box_{"&Autostart"};
  Connection boxClick_;
};

// desktop-file-validate's verdict: "" for a file without errors, warnings or hints.
std::string ValidationProblems(const std::string& path) {
  const auto result = test::RunTool({"desktop-file-validate", path});
  if (result.exitCode == 0 && result.output.empty()) return "";
  return "exit " + std::to_string(result.exitCode) + ": " + result.output;
}

// The line of the entry that starts with key + "=".
std::string LineOf(const std::string& text, const std::string& key) {
  const auto at = text.find("\n" + key + "=");
  if (at == std::string::npos) return "<none>";
  const auto end = text.find('\n', at + 1);
  return text.substr(at + 1, end - at - 1);
}

TEST(AutostartNames, RunKeyAndHiveFollowTheFlags) {
  EXPECT_EQ(RunKeyPath(false), "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run");
  EXPECT_EQ(RunKeyPath(true), "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce");
  EXPECT_EQ(AutostartHive(false), kHkeyCurrentUser);
  EXPECT_EQ(AutostartHive(true), kHkeyLocalMachine);
}

// Every argument reaches the program as it was given: quoted where it holds a blank or a
// reserved character, "%" doubled, and the general escaping of the value on top.
TEST(AutostartExec, ArgumentsAreQuotedAsTheDesktopEntryFormatAsks) {
  struct Case {
    std::vector<std::string> commandLine;
    std::string exec;  // the Exec line as the file holds it
  };
  const std::vector<Case> cases = {
      {{"/opt/Hostorix/Hostorix", "/AUTOSTART"}, R"(Exec=/opt/Hostorix/Hostorix /AUTOSTART)"},
      {{"/opt/Mein Ordner/Hostorix", "/AUTOSTART"},
       R"(Exec="/opt/Mein Ordner/Hostorix" /AUTOSTART)"},
      {{"/opt/100%/Hostorix", "/AUTOSTART"}, R"(Exec=/opt/100%%/Hostorix /AUTOSTART)"},
      {{"/opt/50% (neu)/Hostorix"}, R"(Exec="/opt/50%% (neu)/Hostorix")"},
      {{"/opt/Ein \"Zitat\"/Hostorix"}, R"(Exec="/opt/Ein \\"Zitat\\"/Hostorix")"},
      {{"/opt/$HOME/Hostorix"}, R"(Exec="/opt/\\$HOME/Hostorix")"},
      {{"/opt/a\\b/Hostorix"}, R"(Exec="/opt/a\\\\b/Hostorix")"},
      {{"/opt/`id`/Hostorix"}, R"(Exec="/opt/\\`id\\`/Hostorix")"},
      {{"/opt/it's/Hostorix"}, R"(Exec="/opt/it's/Hostorix")"},
      {{"/opt/a;b&c|d<e>f~g*h?i#j/Hostorix"}, R"(Exec="/opt/a;b&c|d<e>f~g*h?i#j/Hostorix")"},
      {{"/opt/Grüße=gut/Hostorix"}, R"(Exec=/opt/Grüße=gut/Hostorix)"},
      {{"/opt/Hostorix", ""}, R"(Exec=/opt/Hostorix "")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LineOf(DesktopEntryText("Hostorix", c.commandLine), "Exec"), c.exec) << c.exec;
  }
  // A value starting with a blank keeps it, and a backslash is escaped in any key.
  EXPECT_EQ(LineOf(DesktopEntryText(" a\\b", {"/x"}), "Name"), R"(Name=\sa\\b)");
}

TEST_F(AutostartTest, EntryIsAnXdgAutostartFileThatPassesValidation) {
  const std::string program = dir_ / "bin/Hostorix";
  ASSERT_TRUE(SetAutostartEntry("Hostorix", {program, "/AUTOSTART"}, false, false));
  EXPECT_EQ(ReadBytes(Entry()),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Hostorix\n"
            "Comment=Startet Hostorix bei der Anmeldung\n"
            "Exec=" +
                program +
                " /AUTOSTART\n"
                "Terminal=false\n"
                "X-GNOME-Autostart-enabled=true\n");
  EXPECT_EQ(ValidationProblems(Entry()), "");
  EXPECT_TRUE(AutostartEntryExists("Hostorix", false, false));
  // Another program's entry is a file of its own.
  EXPECT_FALSE(AutostartEntryExists("Telvira", false, false));
}

// The entry written for a program in an awkward folder passes validation, and the desktop's own
// launcher (GLib's, through "gio launch") starts exactly that program with the switch.
TEST_F(AutostartTest, DesktopStartsTheProgramInAFolderWithBlanksAndReservedCharacters) {
  struct Case {
    std::string folder;
    bool launch;  // whether GLib can start it (see the "%" case)
  };
  const std::vector<Case> cases = {
      {"Mein Ordner", true},
      {"Ein \"Zitat\" und it's", true},
      {"a$b`c\\d", true},
      {"Grüße & (Klammern) ; # ~ * ? | <>", true},
      // Valid, but GLib 2.74 looks for the program before it turns "%%" back into "%", finds
      // no such file and refuses the entry; desktops that follow the format start it.
      {"100% sicher", false},
  };
  const bool gio = test::ToolAvailable("gio");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    const std::string program = dir_ / ("Programme/" + c.folder + "/Hostorix");
    const std::string out = dir_ / "argv.txt";
    fs::create_directories(fs::path(program).parent_path());
    WriteBytes(program, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '" + out + ".tmp' && mv '" +
                            out + ".tmp' '" + out + "'\n");
    ::chmod(program.c_str(), 0755);
    app_.exePath = program;
    box_.tag = "OK";
    box_.SetValue(0);
    box_.SetValue(1);  // the user ticks the box
    ASSERT_EQ(ValidationProblems(Entry()), "");
    ASSERT_TRUE(AutostartEntryExists("Hostorix", false, false));
    if (!c.launch || !gio) continue;
    fs::remove(out);
    const auto launched = test::RunTool({"gio", "launch", Entry()});
    ASSERT_EQ(launched.exitCode, 0) << launched.output;
    // The launcher does not wait for the program; give it up to 20 seconds to write.
    for (int i = 0; i < 400 && !fs::exists(out); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(ReadBytes(out), program + "\n/AUTOSTART\n");
  }
  if (!gio) GTEST_SKIP() << "gio (libglib2.0-bin) is missing: entries validated, not started";
}

// An entry counts only when it is a file that the desktop would start.
TEST_F(AutostartTest, OnlyAnActiveEntryFileCountsAsExisting) {
  struct Case {
    const char* what;
    std::string content;  // "" for no file; "<dir>" for a folder of that name
    bool exists;
  };
  const std::string group = "[Desktop Entry]\nType=Application\nName=Hostorix\nExec=/x\n";
  const std::vector<Case> cases = {
      {"no file", "", false},
      {"a written entry", group, true},
      {"switched off (Hidden)", group + "Hidden=true\n", false},
      {"switched off (GNOME)", group + "X-GNOME-Autostart-enabled=false\n", false},
      {"switched on again", group + "Hidden=false\nX-GNOME-Autostart-enabled=true\n", true},
      {"Hidden in another group", group + "[Desktop Action x]\nHidden=true\n", true},
      {"blanks around the key", group + "Hidden = true\n", false},
      {"no [Desktop Entry] group", "Type=Application\nExec=/x\n", false},
      {"empty file", "\n", false},
      {"a folder", "<dir>", false},
  };
  for (const auto& c : cases) {
    fs::remove_all(dir_ / "config/autostart");
    fs::create_directories(dir_ / "config/autostart");
    if (c.content == "<dir>") {
      fs::create_directories(Entry());
    } else if (!c.content.empty()) {
      WriteBytes(Entry(), c.content);
    }
    EXPECT_EQ(AutostartEntryExists("Hostorix", false, false), c.exists) << c.what;
  }
  // A link to an entry counts like the entry; a dangling link does not.
  fs::remove_all(dir_ / "config/autostart");
  fs::create_directories(dir_ / "config/autostart");
  WriteBytes(dir_ / "elsewhere.desktop", group);
  fs::create_symlink(dir_ / "elsewhere.desktop", Entry());
  EXPECT_TRUE(AutostartEntryExists("Hostorix", false, false));
  fs::remove(dir_ / "elsewhere.desktop");
  EXPECT_FALSE(AutostartEntryExists("Hostorix", false, false));
}

TEST_F(AutostartTest, RemoveDeletesOnlyTheProgramsEntryFile) {
  ASSERT_TRUE(SetAutostartEntry("Hostorix", {"/opt/h/Hostorix", "/AUTOSTART"}, false, false));
  ASSERT_TRUE(SetAutostartEntry("Telvira", {"/opt/t/Telvira", "/AUTOSTART"}, false, false));
  RemoveAutostartEntry("Hostorix", false, false);
  EXPECT_FALSE(fs::exists(Entry()));
  EXPECT_FALSE(AutostartEntryExists("Hostorix", false, false));
  EXPECT_TRUE(AutostartEntryExists("Telvira", false, false));
  RemoveAutostartEntry("Hostorix", false, false);  // nothing left to remove: no change
  EXPECT_TRUE(AutostartEntryExists("Telvira", false, false));
  // A folder that happens to carry the entry's name is not removed.
  fs::create_directories(Entry());
  WriteBytes(Entry() + "/inhalt", "x");
  RemoveAutostartEntry("Hostorix", false, false);
  EXPECT_EQ(ReadBytes(Entry() + "/inhalt"), "x");
}

TEST_F(AutostartTest, RewritingAnEntryReplacesItsCommandAndSwitchesItOn) {
  fs::create_directories(dir_ / "config/autostart");
  WriteBytes(Entry(),
             "[Desktop Entry]\nType=Application\nName=Hostorix\nExec=/alt/Hostorix\nHidden=true\n");
  ASSERT_TRUE(SetAutostartEntry("Hostorix", {"/neu/Hostorix", "/AUTOSTART"}, false, false));
  const std::string text = ReadBytes(Entry());
  EXPECT_EQ(LineOf(text, "Exec"), "Exec=/neu/Hostorix /AUTOSTART");
  EXPECT_EQ(LineOf(text, "Hidden"), "<none>");
  EXPECT_TRUE(AutostartEntryExists("Hostorix", false, false));
}

// All-users entries live in the system's autostart folder; run-once entries have no
// counterpart and are refused without touching the run entry.
TEST_F(AutostartTest, AllUsersEntryGoesToTheSystemFolderRunOnceIsRefused) {
  EXPECT_EQ(AutostartFolder(true), dir_ / "system/autostart");
  ASSERT_TRUE(SetAutostartEntry("Hostorix", {"/opt/h/Hostorix", "/AUTOSTART"}, true, false));
  EXPECT_EQ(ValidationProblems(dir_ / "system/autostart/Hostorix.desktop"), "");
  EXPECT_TRUE(AutostartEntryExists("Hostorix", true, false));
  EXPECT_FALSE(AutostartEntryExists("Hostorix", false, false));  // the user's folder is apart

  ASSERT_TRUE(SetAutostartEntry("Hostorix", {"/opt/h/Hostorix", "/AUTOSTART"}, false, false));
  for (const bool allUsers : {false, true}) {
    EXPECT_FALSE(SetAutostartEntry("Hostorix", {"/opt/h/Hostorix"}, allUsers, true));
    EXPECT_FALSE(AutostartEntryExists("Hostorix", allUsers, true));
    RemoveAutostartEntry("Hostorix", allUsers, true);
    EXPECT_TRUE(AutostartEntryExists("Hostorix", allUsers, false));
  }
  EXPECT_EQ(test::ReadBytes(Entry()).find("RunOnce"), std::string::npos);
  RemoveAutostartEntry("Hostorix", true, false);
  EXPECT_FALSE(AutostartEntryExists("Hostorix", true, false));
  EXPECT_TRUE(AutostartEntryExists("Hostorix", false, false));
}

// The folders are the running program's, as its environment gave them.
TEST_F(AutostartTest, FoldersFollowTheXdgVariablesAndTheirDefaults) {
  EXPECT_EQ(AutostartFolder(false), dir_ / "config/autostart");
  // A relative XDG_CONFIG_HOME is ignored, as the XDG rules say.
  app_.folders =
      fake::FoldersFrom({{"XDG_CONFIG_HOME", "relativ/config"}, {"HOME", dir_ / "home"}});
  EXPECT_EQ(AutostartFolder(false), dir_ / "home/.config/autostart");
  ASSERT_TRUE(SetAutostartEntry("Hostorix", {"/opt/h/Hostorix"}, false, false));
  EXPECT_TRUE(fs::is_regular_file(dir_ / "home/.config/autostart/Hostorix.desktop"));
  EXPECT_EQ(AutostartFolder(true), "/etc/xdg/autostart");  // no XDG_CONFIG_DIRS
  app_.folders = fake::FoldersFrom({{"XDG_CONFIG_DIRS", "relativ:" + (dir_ / "sys2")}});
  EXPECT_EQ(AutostartFolder(true), dir_ / "sys2/autostart");
}

// Without a configuration folder (no home) there is no user's entry to write, find or remove.
TEST_F(AutostartTest, WithoutAConfigurationFolderThereIsNoEntry) {
  ASSERT_TRUE(SetAutostartEntry("Hostorix", {"/opt/h/Hostorix", "/AUTOSTART"}, false, false));
  const std::string before = ReadBytes(Entry());
  app_.folders = fake::FoldersFrom({});
  EXPECT_EQ(AutostartFolder(false), "");
  EXPECT_EQ(AutostartFilePath("Hostorix", false, false), "");
  EXPECT_FALSE(AutostartEntryExists("Hostorix", false, false));
  EXPECT_FALSE(SetAutostartEntry("Hostorix", {"/neu/Hostorix", "/AUTOSTART"}, false, false));
  RemoveAutostartEntry("Hostorix", false, false);
  EXPECT_EQ(ReadBytes(Entry()), before);
}

// With a relative $HOME the registry store (which names the old start-up folder) and the
// autostart folder both lie under the home that the password database names, never under a
// folder relative to wherever the program was started.
TEST_F(AutostartTest, WithARelativeHomeTheStoreAndTheEntryShareThePasswordDatabasesHome) {
  const fs::path started = fs::current_path();
  app_.folders = fake::FoldersFrom({{"HOME", "relativ/home"}}, dir_ / "pw");
  fs::create_directories(StartupFolder());
  SetStartupFolder(StartupFolder());
  WriteBytes(StartupFolder() + "/Hostorix.lnk", "L");

  InitAutostartCheckBox(box_, messages_);

  EXPECT_EQ(box_.Value(), 1);
  EXPECT_FALSE(fs::exists(StartupFolder() + "/Hostorix.lnk"));  // the store was found
  EXPECT_TRUE(fs::is_regular_file(dir_ / "pw/.config/Brisolde/registry.reg"));
  EXPECT_TRUE(fs::is_regular_file(dir_ / "pw/.config/autostart/Hostorix.desktop"));
  EXPECT_FALSE(fs::exists(started / "relativ"));
}

// What cannot be an entry is not written, and an entry already there stays as it was.
TEST_F(AutostartTest, UnusableNamesAndCommandLinesWriteNothing) {
  ASSERT_TRUE(SetAutostartEntry("Hostorix", {"/opt/h/Hostorix", "/AUTOSTART"}, false, false));
  const std::string before = ReadBytes(Entry());
  struct Case {
    const char* what;
    std::string name;
    std::vector<std::string> commandLine;
  };
  const std::vector<Case> cases = {
      {"empty name", "", {"/opt/h/Hostorix"}},
      {"name with a folder", "../Hostorix", {"/opt/h/Hostorix"}},
      {"name ..", "..", {"/opt/h/Hostorix"}},
      {"no program", "Hostorix", {}},
      {"empty program", "Hostorix", {"", "/AUTOSTART"}},
      {"relative program", "Hostorix", {"Hostorix", "/AUTOSTART"}},
      {"line break in the path", "Hostorix", {"/opt/a\nb/Hostorix"}},
      {"tab in an argument", "Hostorix", {"/opt/h/Hostorix", "a\tb"}},
      {"not UTF-8", "Hostorix", {"/opt/\xFF/Hostorix"}},
      {"name not UTF-8", "Host\xFForix", {"/opt/h/Hostorix"}},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(SetAutostartEntry(c.name, c.commandLine, false, false)) << c.what;
    EXPECT_EQ(ReadBytes(Entry()), before) << c.what;
  }
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_ / "config/autostart")) {
    names.push_back(e.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"Hostorix.desktop"});
  EXPECT_FALSE(fs::exists(dir_ / "config/Hostorix.desktop"));
}

TEST_F(AutostartTest, AnUnwritableAutostartFolderGivesFalseAndKeepsTheEntry) {
  ASSERT_TRUE(SetAutostartEntry("Hostorix", {"/opt/h/Hostorix", "/AUTOSTART"}, false, false));
  const std::string before = ReadBytes(Entry());
  fs::create_directories(dir_ / "system");
  ::chmod((dir_ / "config/autostart").c_str(), 0555);
  ::chmod((dir_ / "system").c_str(), 0555);
  test::AsOrdinaryUser(dir_.Path(), [&] {
    EXPECT_FALSE(SetAutostartEntry("Hostorix", {"/neu/Hostorix", "/AUTOSTART"}, false, false));
    EXPECT_FALSE(SetAutostartEntry("Hostorix", {"/neu/Hostorix", "/AUTOSTART"}, true, false));
    RemoveAutostartEntry("Hostorix", false, false);  // fails quietly
    EXPECT_TRUE(AutostartEntryExists("Hostorix", false, false));
  });
  EXPECT_EQ(ReadBytes(Entry()), before);
  EXPECT_FALSE(fs::exists(dir_ / "system/autostart"));
}

// The check box's tag guards it: before initialisation a click changes nothing; afterwards
// ticking (also grey) writes the program's own command line and clearing removes the entry.
TEST_F(AutostartTest, CheckBoxClicksWriteAndRemoveTheProgramsEntry) {
  box_.SetValue(1);  // tag still empty
  EXPECT_FALSE(fs::exists(dir_ / "config/autostart"));

  box_.SetValue(0);
  box_.tag = "OK";
  box_.SetValue(1);
  EXPECT_EQ(LineOf(ReadBytes(Entry()), "Exec"),
            "Exec=\"" + (dir_ / "Mein Ordner/Hostorix") + "\" /AUTOSTART");
  EXPECT_EQ(ValidationProblems(Entry()), "");
  box_.SetValue(0);
  EXPECT_FALSE(fs::exists(Entry()));
  AutostartCheckBoxClicked(box_);  // cleared again with no entry: nothing happens
  EXPECT_FALSE(fs::exists(Entry()));
  box_.SetValue(2);  // grey counts as ticked
  EXPECT_TRUE(AutostartEntryExists("Hostorix", false, false));
  // The program name, not the program file's name, names the entry.
  app_.title = "Telvira";
  box_.SetValue(0);
  EXPECT_TRUE(AutostartEntryExists("Hostorix", false, false));
  EXPECT_FALSE(AutostartEntryExists("Telvira", false, false));
}

// Initialising the box: the run entry decides, and an old start-up link is replaced by it.
TEST_F(AutostartTest, InitialisationFollowsTheEntryAndMigratesTheOldLink) {
  struct Case {
    const char* what;
    bool startupValue;  // the registry store names a start-up folder
    bool link;          // the folder holds "Hostorix.lnk"
    mode_t linkMode;    //   with these permissions
    bool entryBefore;   // an autostart entry (naming an older program path) is there
    int boxBefore;      // the box's state before (the window's design: 0)
    int expectedBox;
    std::string expectedExec;  // "" for no entry afterwards
  };
  const std::string current = "Exec=\"" + (dir_ / "Mein Ordner/Hostorix") + "\" /AUTOSTART";
  const std::string older = "Exec=/alt/Hostorix /AUTOSTART";
  const std::vector<Case> cases = {
      {"nothing there", true, false, 0644, false, 0, 0, ""},
      {"entry only", true, false, 0644, true, 0, 1, older},
      {"link only", true, true, 0644, false, 0, 1, current},
      {"link and entry", true, true, 0644, true, 0, 1, current},
      {"read-only link", true, true, 0444, false, 0, 1, current},
      {"no start-up folder named", false, true, 0644, true, 0, 1, older},
      {"link, box ticked before", true, true, 0644, false, 1, 1, current},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_ / "config");
    fs::remove_all(dir_ / "Startmenü");
    fs::remove(dir_ / "registry.reg");
    fs::create_directories(StartupFolder());
    if (c.startupValue) SetStartupFolder(StartupFolder());
    const std::string link = StartupFolder() + "/Hostorix.lnk";
    if (c.link) {
      WriteBytes(link, "L");
      ::chmod(link.c_str(), c.linkMode);
    }
    if (c.entryBefore) {
      ASSERT_TRUE(SetAutostartEntry("Hostorix", {"/alt/Hostorix", "/AUTOSTART"}, false, false));
    }
    const std::string registryBefore = ReadBytes(dir_ / "registry.reg");
    const std::string entryBefore = ReadBytes(Entry());
    CheckBox box;
    const zk::Connection boxClick = box.onClick.Connect([&box] { AutostartCheckBoxClicked(box); });
    box.SetValue(c.boxBefore);
    messages_.shown.clear();

    InitAutostartCheckBox(box, messages_);

    EXPECT_EQ(box.Value(), c.expectedBox);
    EXPECT_EQ(box.tag, "OK");
    EXPECT_TRUE(messages_.shown.empty());
    EXPECT_EQ(fs::exists(link), c.link && !c.startupValue);
    EXPECT_EQ(ReadBytes(dir_ / "registry.reg"), registryBefore);  // the store only read
    if (c.expectedExec.empty()) {
      EXPECT_FALSE(fs::exists(Entry()));
    } else {
      EXPECT_EQ(LineOf(ReadBytes(Entry()), "Exec"), c.expectedExec);
      if (c.expectedExec == older) {
        EXPECT_EQ(ReadBytes(Entry()), entryBefore);  // not rewritten
      }
    }
  }
}

TEST_F(AutostartTest, StartupFolderEndingInASeparatorAndHiddenLinks) {
  fs::create_directories(StartupFolder());
  SetStartupFolder(StartupFolder() + "/");
  WriteBytes(StartupFolder() + "/Hostorix.lnk", "L");
  InitAutostartCheckBox(box_, messages_);
  EXPECT_FALSE(fs::exists(StartupFolder() + "/Hostorix.lnk"));
  EXPECT_EQ(box_.Value(), 1);
  EXPECT_TRUE(AutostartEntryExists("Hostorix", false, false));

  // A hidden link (a program name starting with ".") and a folder of the link's name are not
  // found: the box follows the (missing) entry.
  for (const std::string& name : {std::string(".Versteckt"), std::string("Ordner")}) {
    app_.title = name;
    const std::string link = StartupFolder() + "/" + name + ".lnk";
    if (name == "Ordner") {
      fs::create_directories(link);
    } else {
      WriteBytes(link, "L");
    }
    CheckBox box;
    const zk::Connection boxClick = box.onClick.Connect([&box] { AutostartCheckBoxClicked(box); });
    InitAutostartCheckBox(box, messages_);
    EXPECT_EQ(box.Value(), 0) << name;
    EXPECT_TRUE(fs::exists(link)) << name;
  }
  EXPECT_TRUE(messages_.shown.empty());
}

// A link that cannot be made writable or deleted is reported, and the run entry is written all
// the same. The link belongs to another user in a folder that the program may not change.
TEST_F(AutostartTest, UndeletableLinkIsReportedAndTheEntryStillWritten) {
  const bool root = ::geteuid() == 0;
  fs::create_directories(StartupFolder());
  const std::string link = StartupFolder() + "/Hostorix.lnk";
  WriteBytes(link, "L");
  ::chmod(link.c_str(), 0444);
  SetStartupFolder(StartupFolder());
  ::chmod((dir_ / "registry.reg").c_str(), 0644);  // readable for the ordinary user
  ::chmod(StartupFolder().c_str(), 0555);
  test::AsOrdinaryUser(dir_.Path(), [&] {
    fake::MessageBox messages;
    CheckBox box;
    const zk::Connection boxClick = box.onClick.Connect([&box] { AutostartCheckBoxClicked(box); });
    InitAutostartCheckBox(box, messages);
    std::vector<std::string> texts;
    for (const auto& m : messages.shown) {
      texts.push_back(m.text);
      EXPECT_EQ(m.style, kMsgOkInformation);
    }
    // Run as root, the link belongs to root: the ordinary user may not change its permissions.
    // Run as an ordinary user, the link is the user's own and only deleting fails.
    std::vector<std::string> expected;
    if (root) expected.push_back("Attribute nicht löschbar: " + link);
    expected.push_back("Datei nicht löschbar: " + link);
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(box.Value(), 1);
    EXPECT_EQ(box.tag, "OK");
    EXPECT_TRUE(AutostartEntryExists("Hostorix", false, false));
  });
  EXPECT_TRUE(fs::exists(link));
  EXPECT_EQ(ValidationProblems(Entry()), "");
}

}  // namespace
}  // namespace zk
