/*
 * These tests check how shell targets become URLs, how they reach a launcher, and how the help
 * page is chosen. ShellTargetUrl maps each target string to what the launcher receives. ShellOpen,
 * OpenMakerWebSite and OpenPartnerWebSite hand a URL and a show command to a LauncherPort.
 * ShowHelp picks a help page, opens it and reports through a message box. RecordingLauncher stands
 * in for the launcher and records each call, so the tests compare the whole sequence of opens. The
 * fixtures point the current folder, or the running program's path, into a temporary folder that
 * the tests fill with files.
 */
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "DesktopTestSupport.h"
#include "ZKSAMMLUNG/Shell.h"
#include "fakes/Fakes.h"

namespace zk {
namespace {

namespace fs = std::filesystem;

// Records every OpenUrl call in order instead of launching anything, so a test can compare the
// exact list of URLs and show commands.
class RecordingLauncher : public LauncherPort {
 public:
  std::vector<std::pair<std::string, int>> opened;
  void OpenUrl(const std::string& url, int showCommand) override {
    opened.emplace_back(url, showCommand);
  }
};

// Runs a test in a temporary current folder.
class ScopedCurrentFolder {
 public:
  // The old path is saved in the initialiser before the switch, so the destructor can return to
  // it. Copying is deleted so the restore happens exactly once.
  explicit ScopedCurrentFolder(const std::string& folder) : old_(fs::current_path()) {
    fs::current_path(folder);
  }
  ~ScopedCurrentFolder() { fs::current_path(old_); }
  ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
  ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

 private:
  fs::path old_;
};

TEST(ShellTarget, WebHostsFilesAndLinksBecomeUrls) {
  test::TempFolder dir;
  fs::create_directories(dir / "Mein Ordner");
#ifdef _WIN32
  test::WriteBytes(dir / "Mein Ordner/hilfe ä%#.htm", "<html>");  // "?" and ":" are no name's
#else
  test::WriteBytes(dir / "Mein Ordner/hilfe ä%#?.htm", "<html>");
  // An existing file whose name looks like a scheme is still treated as a file. Its ':' is encoded
  // to %3A in the expected URL.
  test::WriteBytes(dir / "Mein Ordner/mailto:x", "m");
#endif
  test::WriteBytes(dir / "hilfe.htm", "<html>");
  test::WriteBytes(dir / "www.datei.htm", "<html>");
  const std::string folderUrl = "file://" + (dir / "Mein%20Ordner");
  // The switch comes after the files exist, so relative cases such as "hilfe.htm" resolve inside
  // the temporary folder. The old current folder returns when the test ends.
  ScopedCurrentFolder here(dir.Path().string());

  const std::vector<std::pair<std::string, std::string>> cases = {
      {"www.brisolde.example", "http://www.brisolde.example"},
      {"WWW.Brisolde.example/wer-ist-brisolde.htm",
       "http://WWW.Brisolde.example/wer-ist-brisolde.htm"},
      {"www.brisolde.example:8080/a b", "http://www.brisolde.example:8080/a b"},
      {"mailto:support@brisolde.example?subject=Hostorix (V1.0) unter Windows 6.1.0",
       "mailto:support@brisolde.example?subject=Hostorix (V1.0) unter Windows 6.1.0"},
      {"http://brisolde.example/x", "http://brisolde.example/x"},
      {"https://brisolde.example/", "https://brisolde.example/"},
      {"file:///etc/hostname", "file:///etc/hostname"},
      {"ftp://brisolde.example", "ftp://brisolde.example"},
      // The bare-host rule is for what the programs pass on purpose; it wins over a file of
      // that name in the current folder.
      {"www.datei.htm", "http://www.datei.htm"},
#ifdef _WIN32
      // An existing file, absolute or relative, goes to the shell as its full path.
      {dir / "Mein Ordner/hilfe ä%#.htm", dir / "Mein Ordner\\hilfe ä%#.htm"},
      {"hilfe.htm", dir / "hilfe.htm"},
      {"Mein Ordner", dir / "Mein Ordner"},
      {"Mein Ordner/../hilfe.htm", dir / "hilfe.htm"},
#else
      // An existing file, absolute or relative, becomes a file URL with its bytes encoded.
      {dir / "Mein Ordner/hilfe ä%#?.htm", folderUrl + "/hilfe%20%C3%A4%25%23%3F.htm"},
      {dir / "Mein Ordner/mailto:x", folderUrl + "/mailto%3Ax"},
      {"hilfe.htm", "file://" + (dir / "hilfe.htm")},
      {"Mein Ordner", folderUrl},
#endif
      // Anything else goes to the handler as it is.
      {dir / "fehlt.htm", dir / "fehlt.htm"},
      {"brisolde.example", "brisolde.example"},
      {"www.", "www."},
      {"", ""},
  };
  // Streaming the target names the failing case in the message.
  for (const auto& [target, url] : cases) EXPECT_EQ(ShellTargetUrl(target), url) << target;
}

// A show command of 0 reaches the launcher as 1, and any other value passes unchanged. An empty
// target makes no launcher call at all.
TEST(ShellOpen, ShowCommandZeroMeansNormalOthersPassUnchanged) {
  RecordingLauncher launcher;
  ShellOpen("www.brisolde.example", 0, launcher);
  ShellOpen("www.brisolde.example", 7, launcher);
  ShellOpen("mailto:beta@brisolde.example?subject=Telvira", 3, launcher);
  ShellOpen("", 1, launcher);  // nothing to open
  // Only three calls were made with a target, so exactly three entries are expected; the empty
  // target left none.
  EXPECT_EQ(launcher.opened, (std::vector<std::pair<std::string, int>>{
                                 {"http://www.brisolde.example", 1},
                                 {"http://www.brisolde.example", 7},
                                 {"mailto:beta@brisolde.example?subject=Telvira", 3}}));
}

TEST(ShellOpen, MakerSiteMaximisedPartnerSiteNormal) {
  RecordingLauncher launcher;
  OpenMakerWebSite(launcher);
  OpenPartnerWebSite(launcher);
  EXPECT_EQ(launcher.opened,
            (std::vector<std::pair<std::string, int>>{{"http://www.brisolde.example", 3},
                                                      {"http://www.netzwelt-magazin.example", 1}}));
}

// The help pages in a program folder of their own; the running program lives there.
class ShowHelpTest : public ::testing::Test {
 protected:
  // app_ is declared before scopedApp_, so it is built first and can be handed over here. The
  // program file is written so the program folder really exists, and "Handbuch" holds pages given
  // by explicit path.
  ShowHelpTest() : scopedApp_(app_) {
    fs::create_directories(Folder());
    app_.exePath = Folder() + "/Hostorix";
    test::WriteBytes(app_.exePath, "ELF");
    fs::create_directories(dir_ / "Handbuch");
  }
  // The program folder's name contains a blank, so the expected URLs exercise encoding.
  std::string Folder() const { return dir_ / "Programme/Mein Ordner"; }
  // What the launcher gets for a help page: its full path on Windows, a file URL on Linux.
  std::string UrlOf(const std::string& path) const {
#ifdef _WIN32
    std::string full = path;
    // On Windows the launcher gets the full path with every '/' turned into '\'.
    for (char& c : full) c = c == '/' ? '\\' : c;
    return full;
#else
    std::string url = "file://";
    // Only blanks become %20, because the help paths these tests build hold no other character
    // that needs encoding.
    for (const char c : path) url += c == ' ' ? std::string("%20") : std::string(1, c);
    return url;
#endif
  }

  // Declared first, so the folder outlives the members that point into it.
  test::TempFolder dir_;
  fake::Application app_;
  fake::ScopedApp scopedApp_;
  RecordingLauncher launcher_;
  fake::MessageBox messages_;
};

TEST_F(ShowHelpTest, FirstPageFoundOfPathHilfeIndex) {
  struct Case {
    const char* what;
    std::string path;                  // the path given ("" for none)
    std::vector<std::string> present;  // files made, relative to the temporary folder
    std::string opened;                // relative to the temporary folder
  };
  const std::string prog = "Programme/Mein Ordner/";
  const std::vector<Case> cases = {
      {"no path, hilfe.htm", "", {prog + "hilfe.htm", prog + "index.htm"}, prog + "hilfe.htm"},
      {"no path, index.htm only", "", {prog + "index.htm"}, prog + "index.htm"},
      {"path missing", dir_ / "Handbuch/fehlt.htm", {prog + "hilfe.htm"}, prog + "hilfe.htm"},
      {"path present",
       dir_ / "Handbuch/seite.htm",
       {"Handbuch/seite.htm", prog + "hilfe.htm"},
       "Handbuch/seite.htm"},
#ifndef _WIN32
      {"hidden path",
       dir_ / "Handbuch/.seite.htm",
       {"Handbuch/.seite.htm", prog + "index.htm"},
       prog + "index.htm"},
#endif
      {"path is a folder", dir_ / "Handbuch", {prog + "index.htm"}, prog + "index.htm"},
      {"hilfe.htm is a folder", "", {prog + "hilfe.htm/", prog + "index.htm"}, prog + "index.htm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases share one fixture folder, so every page from an earlier case is removed first.
    // remove_all is used because hilfe.htm may have been made as a folder.
    for (const auto& name : {"Handbuch/seite.htm", "Handbuch/.seite.htm"}) fs::remove(dir_ / name);
    for (const auto& name : {"hilfe.htm", "index.htm"}) fs::remove_all(Folder() + "/" + name);
    for (const auto& p : c.present) {
      // A trailing '/' in a present entry means make a folder of that name instead of a file.
      if (p.back() == '/') {
        fs::create_directories(dir_ / p);
      } else {
        test::WriteBytes(dir_ / p, "<html>");
      }
    }
    // Clearing the list makes each case expect exactly one launch, with show command 1.
    launcher_.opened.clear();
    ShowHelp(c.path, false, launcher_, messages_);
    EXPECT_EQ(launcher_.opened,
              (std::vector<std::pair<std::string, int>>{{UrlOf(dir_ / c.opened), 1}}));
    EXPECT_TRUE(messages_.shown.empty());
  }
}

// Neither candidate page counts here: hilfe.htm is hidden, and index.htm is a folder (Windows) or
// a dangling link (Linux). With or without confirmation, one "not found" message appears and
// nothing opens.
TEST_F(ShowHelpTest, NoPageGivesOneMessageAndOpensNothing) {
#ifdef _WIN32
  test::WriteBytes(Folder() + "/hilfe.htm", "<html>");  // hidden: not a help page
  ASSERT_TRUE(
      ::SetFileAttributesW(test::PathOf(Folder() + "/hilfe.htm").c_str(), FILE_ATTRIBUTE_HIDDEN));
  fs::create_directories(test::PathOf(Folder() + "/index.htm"));  // a folder
#else
  test::WriteBytes(Folder() + "/.hilfe.htm", "<html>");  // hidden: not a help page
  // The name index.htm exists, but no file stands behind it.
  fs::create_symlink(Folder() + "/gibt-es-nicht.htm", Folder() + "/index.htm");  // dangling
#endif
  for (const bool confirm : {false, true}) {
    messages_.shown.clear();
    ShowHelp("", confirm, launcher_, messages_);
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown[0].text, "Die Online-Hilfe konnte leider nicht gefunden werden ...");
    EXPECT_EQ(messages_.shown[0].style, kMsgOkInformation);
  }
  EXPECT_TRUE(launcher_.opened.empty());
}

TEST_F(ShowHelpTest, ConfirmationFollowsTheOpenedPage) {
  test::WriteBytes(Folder() + "/hilfe.htm", "<html>");
  std::vector<std::string> events;
  // The callback runs while the message is shown and records how many pages were already opened.
  // That shows the confirmation comes after the launch.
  messages_.whileOpen = [&] {
    events.push_back("message, " + std::to_string(launcher_.opened.size()) + " opened");
  };
  ShowHelp("", true, launcher_, messages_);
  ASSERT_EQ(messages_.shown.size(), 1u);
  EXPECT_EQ(messages_.shown[0].text, "HTML-Hilfetext wurde an den Standard-Browser geschickt ...");
  EXPECT_EQ(messages_.shown[0].style, kMsgOkInformation);
  EXPECT_EQ(events, std::vector<std::string>{"message, 1 opened"});
  EXPECT_EQ(launcher_.opened,
            (std::vector<std::pair<std::string, int>>{{UrlOf(Folder() + "/hilfe.htm"), 1}}));
}

}  // namespace
}  // namespace zk
