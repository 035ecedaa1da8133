/*
 * Checks, for each platform, AddBackslash and the two functions that report the running program's
 * folder and file. In the table tests a fake application supplies a chosen executable path, so
 * each case drives AppFolder and AppExePath without touching the real program. The tests without a
 * fake check the default application against the test binary that is actually running. On Linux
 * one more test checks that a " (deleted)" suffix is dropped from a replaced program, while a file
 * whose real name ends that way keeps it.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "TempFolder.h"
#include "ZKSAMMLUNG2DIVFU/Paths.h"
#include "fakes/Fakes.h"

namespace zk {
namespace {

#ifdef _WIN32
// On Windows only a trailing backslash counts as the separator, so "a/" still gets one, and an
// empty path becomes a lone backslash.
TEST(AddBackslash, AppendsTheSeparatorOnce) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "\\"},
      {"\\", "\\"},
      {"C:\\Programme\\Tools", "C:\\Programme\\Tools\\"},
      {"C:\\Programme\\Tools\\", "C:\\Programme\\Tools\\"},
      {"C:", "C:\\"},
      {"rel", "rel\\"},
      {"a/", "a/\\"},
      {"Ordner mit Blanks", "Ordner mit Blanks\\"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(AddBackslash(in), out) << in;
}

// The folder keeps its trailing separator and forward slashes become backslashes. The file always
// ends in ".exe", whatever extension the fake gave or none: "C:\tool" gives the folder "C:\" and
// the file "C:\tool.exe". A bare name has an empty folder.
TEST(AppPaths, FolderAndFileOfTheInstalledProgram) {
  struct Case {
    std::string exe, folder, exePath;
  };
  const Case cases[] = {
      {"C:\\Programme\\Telvira\\telvira.exe", "C:\\Programme\\Telvira\\",
       "C:\\Programme\\Telvira\\telvira.exe"},
      {"C:\\Programme\\Mein Ordner\\Hostorix.EXE", "C:\\Programme\\Mein Ordner\\",
       "C:\\Programme\\Mein Ordner\\Hostorix.exe"},  // the extension is always ".exe"
      {"C:\\tool", "C:\\", "C:\\tool.exe"},
      {"C:\\x.y\\tool.bin", "C:\\x.y\\", "C:\\x.y\\tool.exe"},
      {"D:/Werkzeuge/telvira.exe", "D:\\Werkzeuge\\", "D:\\Werkzeuge\\telvira.exe"},
      {"\\\\server\\share\\telvira.exe", "\\\\server\\share\\", "\\\\server\\share\\telvira.exe"},
      {"", "", ""},
      {"bare.exe", "", "bare.exe"},
  };
  fake::Application app;
  // The fake must outlive scoped; each loop pass changes only app.exePath, which both functions
  // then read.
  fake::ScopedApp scoped(app);
  for (const auto& c : cases) {
    app.exePath = c.exe;
    EXPECT_EQ(AppFolder(), c.folder) << c.exe;
    EXPECT_EQ(AppExePath(), c.exePath) << c.exe;
  }
}

TEST(AppPaths, NameTheProgramFileThatReallyRuns) {
  // The default application asks the system: the file must exist and be this test program.
  const std::string exe = AppExePath();
  // Stops the test early, so an empty or too short result reports this failure and not a confusing
  // prefix mismatch.
  ASSERT_GT(exe.size(), 3u);
  EXPECT_EQ(exe.substr(1, 2), ":\\") << exe;
  EXPECT_TRUE(exe.ends_with("divfu_test.exe")) << exe;
  const std::filesystem::path path = test::PathOf(exe);
  EXPECT_TRUE(std::filesystem::is_regular_file(path)) << exe;
  // The folder must be exactly the real parent folder plus one backslash.
  EXPECT_EQ(AppFolder(), test::TextOf(path.parent_path()) + "\\");
}
#else
// On Linux the separator is '/', and a trailing backslash is an ordinary character that gets a
// slash appended.
TEST(AddBackslash, AppendsTheSeparatorOnce) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "/"},
      {"/", "/"},
      {"/opt/tools", "/opt/tools/"},
      {"/opt/tools/", "/opt/tools/"},
      {"rel", "rel/"},
      {"a\\", "a\\/"},
      {"Ordner mit Blanks", "Ordner mit Blanks/"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(AddBackslash(in), out) << in;
}

// No extension is added here, so the file path equals the fake's path; "/prog" gives the folder
// "/".
TEST(AppPaths, FolderAndFileOfTheInstalledProgram) {
  struct Case {
    std::string exe, folder, exePath;
  };
  const Case cases[] = {
      {"/opt/telvira/telvira", "/opt/telvira/", "/opt/telvira/telvira"},
      {"/usr/lib/Hostorix/Hostorix", "/usr/lib/Hostorix/", "/usr/lib/Hostorix/Hostorix"},
      {"/prog", "/", "/prog"},
      {"/home/u/Meine Programme/telvira", "/home/u/Meine Programme/",
       "/home/u/Meine Programme/telvira"},
      {"/opt/x/tool.bin", "/opt/x/", "/opt/x/tool.bin"},
      {"", "", ""},
      {"bare", "", "bare"},
  };
  fake::Application app;
  fake::ScopedApp scoped(app);
  for (const auto& c : cases) {
    app.exePath = c.exe;
    EXPECT_EQ(AppFolder(), c.folder) << c.exe;
    EXPECT_EQ(AppExePath(), c.exePath) << c.exe;
  }
}

TEST(AppPaths, NameTheProgramFileThatReallyRuns) {
  // The default application asks the kernel: the file must exist and be this test program.
  const std::string exe = AppExePath();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(exe.front(), '/');
  EXPECT_TRUE(std::filesystem::is_regular_file(exe)) << exe;
  // Comparing with /proc/self/exe proves that the path names the running test binary itself, not
  // just some file with that name.
  EXPECT_TRUE(std::filesystem::equivalent(exe, "/proc/self/exe")) << exe;
  EXPECT_EQ(AppFolder(), std::filesystem::path(exe).parent_path().string() + "/");
  // rfind with start 0 is a prefix test: the file path must begin with the folder.
  EXPECT_EQ(AppExePath().rfind(AppFolder(), 0), 0u);
}

TEST(AppPaths, ProgramReplacedWhileRunning) {
  // After an update the kernel names the old program file "<path> (deleted)"; the program's
  // path is the one the new file has.
  test::TempFolder dir;
  const std::string program = dir / "telvira";
  test::WriteBytes(program, "#!/bin/sh\n");
  fake::Application app;
  fake::ScopedApp scoped(app);
  // The clean name exists as a file, so the suffix is stripped and the folder is the temporary
  // folder.
  app.exePath = program + " (deleted)";
  EXPECT_EQ(AppExePath(), program);
  EXPECT_EQ(AppFolder(), dir.Path().string() + "/");

  // A file that really has such a name keeps it.
  const std::string odd = dir / "odd (deleted)";
  test::WriteBytes(odd, "x");
  app.exePath = odd;
  // Here the name with the suffix is the file that exists, so nothing is cut.
  EXPECT_EQ(AppExePath(), odd);
}

#endif

}  // namespace
}  // namespace zk
