// The real `telvira` against web spaces as hosts offer them today, each test in a private
// network namespace of its own: a login with letters beyond Windows-1252 that publishes from the
// options and again from the stored settings after a restart.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>

#include "PrivateNetwork.h"
#include "TelviraProgram.h"

namespace telvira {
namespace {

using namespace e2e;  // NOLINT(google-build-using-namespace): the tests' own helpers

std::size_t CountLines(const std::vector<std::string>& lines, const std::string& start) {
  return static_cast<std::size_t>(std::count_if(
      lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; }));
}

// The login's password with a Polish and Cyrillic letters; Windows-1252 holds neither.
constexpr const char* kUnicodePassword = "hasło-пароль";

// A password beyond Windows-1252, given on the command line (through its file), publishes; the
// settings keep it; the next run publishes again from the stored settings alone. The password
// shows in no output, and the process gives no core dump.
TEST(TelviraWebSpaceTest, AUnicodePasswordPublishesFromTheOptionsAndAgainAfterARestart) {
  Home home;
  const std::string refusal = EnterPrivateNetwork();
  if (!refusal.empty()) GTEST_SKIP() << refusal;
  AddAdapter({"80.1.2.3"});
  ServerProcess ftp("ftp_server.py",
                    {"--root", home.ftpRoot, "--port", "21", "--user", "tester", "--password",
                     kUnicodePassword, "--command-log", home / "ftp.log"});
  home.WriteSettings({"", "", "", ""}, {{"AccessType", "0"}, {"UpdateType", "0"}});
  { std::ofstream(home / "password.txt") << kUnicodePassword << "\n"; }
  const std::string published = home.ftpRoot + "/netmeeting.cnf";
  const auto commands = [&] { return Lines(ReadFileBytes(home / "ftp.log")); };

  {
    Program telvira(home, {"TELVIRA_TICK_MS=20"},
                    {"--headless", "--ftp-server", "127.0.0.1", "--ftp-user", "tester",
                     "--ftp-password-file", home / "password.txt"});
    ASSERT_TRUE(WaitFor([&] { return ReadFileBytes(published) == ConferenceShortcut("80.1.2.3"); }))
        << Diagnosis(home, telvira) << ReadFileBytes(home / "ftp.log");
    // No core dump could carry the password.
    const std::string limits = ReadFileBytes("/proc/" + std::to_string(telvira.pid()) + "/limits");
    EXPECT_NE(limits.find("Max core file size        0                    0"), std::string::npos)
        << limits;
    telvira.Signal(SIGTERM);
    ASSERT_EQ(telvira.WaitForExitCode(), 0) << Diagnosis(home, telvira);
    EXPECT_EQ(telvira.Output().find(kUnicodePassword), std::string::npos);
    EXPECT_EQ(telvira.Errors().find(kUnicodePassword), std::string::npos);
  }
  EXPECT_EQ(CountLines(commands(), "STOR "), 1u);
  // Stored scrambled, never as plain text.
  EXPECT_EQ(ReadFileBytes(home.SettingsFile()).find(kUnicodePassword), std::string::npos);
  EXPECT_TRUE(home.Login().starts_with("127.0.0.1\t\ttester\t")) << home.Login();

  fs::remove(published);
  {
    Program telvira(home, {"TELVIRA_TICK_MS=20"}, {"--headless"});
    ASSERT_TRUE(WaitFor([&] { return ReadFileBytes(published) == ConferenceShortcut("80.1.2.3"); }))
        << Diagnosis(home, telvira) << ReadFileBytes(home / "ftp.log");
    telvira.Signal(SIGTERM);
    ASSERT_EQ(telvira.WaitForExitCode(), 0) << Diagnosis(home, telvira);
  }
  EXPECT_EQ(CountLines(commands(), "STOR "), 2u);
  EXPECT_EQ(CountLines(commands(), "PASS "), 2u) << "each run logged in once, at the first try";
}

}  // namespace
}  // namespace telvira
