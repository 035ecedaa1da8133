#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "TempFolder.h"
#include "ZKSAMMLUNG2DIVFU/Paths.h"
#include "fakes/Fakes.h"

namespace zk {
namespace {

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
  EXPECT_TRUE(std::filesystem::equivalent(exe, "/proc/self/exe")) << exe;
  EXPECT_EQ(AppFolder(), std::filesystem::path(exe).parent_path().string() + "/");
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
  app.exePath = program + " (deleted)";
  EXPECT_EQ(AppExePath(), program);
  EXPECT_EQ(AppFolder(), dir.Path().string() + "/");

  // A file that really has such a name keeps it.
  const std::string odd = dir / "odd (deleted)";
  test::WriteBytes(odd, "x");
  app.exePath = odd;
  EXPECT_EQ(AppExePath(), odd);
}

}  // namespace
}  // namespace zk
