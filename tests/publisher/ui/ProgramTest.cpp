// The real `telvira` program, run offscreen with a home of its own, against a real FTP server
// (pyftpdlib) and a real IP-echo service on loopback. The tests that publish run in a private
// network namespace: the FTP server can listen on the standard port 21 there (the program
// always connects to it), and the adapters hold exactly the addresses a test gives them.
#include <gtest/gtest.h>

#include "TelviraProgram.h"

namespace telvira {
namespace {

using namespace e2e;  // NOLINT(google-build-using-namespace): the tests' own helpers

// Behind a router: every 30 ticks (fast here) the program asks the echo service, takes its
// answer without the surrounding white space and publishes it as the conference shortcut in
// the remote directory, in active mode and binary type.
TEST(TelviraProgramTest, RouterModePublishesTheEchoServicesAnswer) {
  Home home;
  const std::string refusal = EnterPrivateNetwork();
  if (!refusal.empty()) GTEST_SKIP() << refusal;
  AddAdapter({"192.168.1.10"});
  fs::create_directories(home.ftpRoot + "/htdocs");
  ServerProcess ftp("ftp_server.py", {"--root", home.ftpRoot, "--port", "21", "--user", "tester",
                                      "--password", "geheim", "--command-log", home / "ftp.log"});
  ServerProcess echo("echo_server.py",
                     {"--body", " 198.51.100.7\r\n", "--request-log", home / "echo.log"});
  home.WriteSettings({"127.0.0.1", "htdocs", "tester", "geheim"},
                     {{"AccessType", "1"},
                      {"UpdateType", "1"},
                      {"LinkType", "0"},
                      {"EchoHost", "127.0.0.1:" + std::to_string(echo.port())}});

  Program telvira(home, {"TELVIRA_TICK_MS=20"});
  ASSERT_TRUE(telvira.Started());
  const std::string uploaded = home.ftpRoot + "/htdocs/netmeeting.cnf";
  const std::string expected = ConferenceShortcut("198.51.100.7");
  ASSERT_TRUE(WaitFor([&] { return ReadFileBytes(uploaded) == expected; }))
      << "uploaded: \"" << ReadFileBytes(uploaded) << "\"" << Diagnosis(home, telvira);

  EXPECT_EQ(Lines(ReadFileBytes(home / "echo.log")).at(0),
            "GET /cgi-bin/tlv_tell_ip.pl?tlv2 HTTP/1.1");
  const std::vector<std::string> commands = Lines(ReadFileBytes(home / "ftp.log"));
  // Stored under a temporary name, then renamed over the published one.
  for (const char* command : {"USER tester", "CWD htdocs", "TYPE I", "STOR .netmeeting.cnf.part",
                              "RNFR .netmeeting.cnf.part", "RNTO netmeeting.cnf"}) {
    EXPECT_TRUE(HasLineStartingWith(commands, command)) << command;
  }
  EXPECT_TRUE(HasLineStartingWith(commands, "EPRT ") || HasLineStartingWith(commands, "PORT "))
      << "active mode";
  EXPECT_FALSE(HasLineStartingWith(commands, "PASV") || HasLineStartingWith(commands, "EPSV"));

  telvira.Signal(SIGTERM);
  EXPECT_EQ(telvira.WaitForExitCode(), 0) << Diagnosis(home, telvira);
  EXPECT_EQ(ReadFileBytes(home.MessageLog()), "") << "no message came up";
  EXPECT_TRUE(DocumentsIn(home.programDir).empty()) << "nothing of the document stays behind";
}

// Dialling in: the first adapter address outside the excluded ranges is the one published,
// found by the watch of the automatic mode (its fifth tick, at the real pace).
TEST(TelviraProgramTest, DialInModePublishesTheFirstPublicAdapterAddress) {
  Home home;
  const std::string refusal = EnterPrivateNetwork();
  if (!refusal.empty()) GTEST_SKIP() << refusal;
  AddAdapter({"192.168.1.10", "80.1.2.3"});
  std::vector<std::string> listed;
  {
    FILE* p = ::popen("ip -4 -o addr show | awk '{print $4}'", "r");
    ASSERT_NE(p, nullptr);
    char line[128];
    while (std::fgets(line, sizeof line, p)) listed.push_back(Lines(line).at(0));
    ::pclose(p);
  }
  ASSERT_EQ(listed, (std::vector<std::string>{"127.0.0.1/8", "192.168.1.10/24", "80.1.2.3/24"}))
      << "the namespace holds the addresses in this order";
  ServerProcess ftp("ftp_server.py", {"--root", home.ftpRoot, "--port", "21", "--user", "tester",
                                      "--password", "geheim", "--command-log", home / "ftp.log"});
  home.WriteSettings({"127.0.0.1", "", "tester", "geheim"},
                     {{"AccessType", "0"}, {"UpdateType", "0"}, {"LinkType", "1"}});

  Program telvira(home, {});
  ASSERT_TRUE(telvira.Started());
  const std::string uploaded = home.ftpRoot + "/netmeeting.txt";
  ASSERT_TRUE(WaitFor([&] { return ReadFileBytes(uploaded) == SsiSnippet("80.1.2.3"); }))
      << "uploaded: \"" << ReadFileBytes(uploaded) << "\"" << Diagnosis(home, telvira);
  const std::vector<std::string> commands = Lines(ReadFileBytes(home / "ftp.log"));
  EXPECT_FALSE(HasLineStartingWith(commands, "CWD")) << "no remote directory: the login one";

  telvira.Signal(SIGTERM);
  EXPECT_EQ(telvira.WaitForExitCode(), 0) << Diagnosis(home, telvira);
  EXPECT_EQ(ReadFileBytes(home.MessageLog()), "");
  EXPECT_TRUE(DocumentsIn(home.programDir).empty());
}

// The watch publishes when a public address appears and again when it changes, and only then.
TEST(TelviraProgramTest, TheWatchPublishesEachNewAddress) {
  Home home;
  const std::string refusal = EnterPrivateNetwork();
  if (!refusal.empty()) GTEST_SKIP() << refusal;
  AddAdapter({"192.168.1.10"});
  ServerProcess ftp("ftp_server.py", {"--root", home.ftpRoot, "--port", "21", "--user", "tester",
                                      "--password", "geheim", "--command-log", home / "ftp.log"});
  home.WriteSettings({"127.0.0.1", "", "tester", "geheim"},
                     {{"AccessType", "0"}, {"UpdateType", "0"}, {"LinkType", "1"}});

  Program telvira(home, {"TELVIRA_TICK_MS=50"});
  ASSERT_TRUE(telvira.WaitUntilRunning()) << Diagnosis(home, telvira);
  const std::string uploaded = home.ftpRoot + "/netmeeting.txt";
  const auto stores = [&] {
    const auto commands = Lines(ReadFileBytes(home / "ftp.log"));
    return std::count(commands.begin(), commands.end(), "RNTO netmeeting.txt");
  };

  ASSERT_EQ(Sh("ip addr add 80.1.2.3/24 dev d0"), 0);
  ASSERT_TRUE(WaitFor([&] { return ReadFileBytes(uploaded) == SsiSnippet("80.1.2.3"); }))
      << Diagnosis(home, telvira);
  ASSERT_EQ(Sh("ip addr del 80.1.2.3/24 dev d0 && ip addr add 81.4.5.6/24 dev d0"), 0);
  ASSERT_TRUE(WaitFor([&] { return ReadFileBytes(uploaded) == SsiSnippet("81.4.5.6"); }))
      << Diagnosis(home, telvira);
  EXPECT_EQ(stores(), 2) << "one upload per new address";

  telvira.Signal(SIGTERM);
  EXPECT_EQ(telvira.WaitForExitCode(), 0) << Diagnosis(home, telvira);
  EXPECT_EQ(ReadFileBytes(home.MessageLog()), "");
}

// The end of the session stores the settings: the option groups by their rounding rule, the
// login trimmed and scrambled, in a file that only its owner may read and that never holds
// the password in clear. The program asks nothing on the way out.
TEST(TelviraProgramTest, TheEndOfTheSessionStoresTheSettings) {
  const std::pair<int, const char*> endings[] = {
      {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGINT, "SIGINT"}};
  // No update may reach the network: a namespace of its own where there is one.
  const bool isolated = EnterPrivateNetwork().empty();
  for (const auto& [signo, name] : endings) {
    SCOPED_TRACE(name);
    Home home;
    home.WriteSettings(
        {" ftp.example.org ", "web ", "hans", "Geh3im!Passwort"},
        {{"LinkType", "3"}, {"AccessType", "1"}, {"UpdateType", "2"}, {"EchoHost", "127.0.0.1:9"}});
    Program telvira(home, {});
    ASSERT_TRUE(telvira.WaitUntilRunning()) << Diagnosis(home, telvira);
    telvira.Signal(signo);
    ASSERT_EQ(telvira.WaitForExitCode(), 0) << Diagnosis(home, telvira);

    EXPECT_EQ(home.Login(), "ftp.example.org\tweb\thans\tGeh3im!Passwort\t");
    EXPECT_EQ(home.Setting("LinkType"), "1");
    EXPECT_EQ(home.Setting("AccessType"), "1");
    EXPECT_EQ(home.Setting("UpdateType"), "0");
    EXPECT_EQ(home.Setting("EchoHost"), "127.0.0.1:9") << "a value the program does not write";
    struct stat st {};
    ASSERT_EQ(::stat(home.SettingsFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    const std::string bytes = ReadFileBytes(home.SettingsFile());
    EXPECT_EQ(bytes.find("Geh3im"), std::string::npos) << bytes;
    EXPECT_EQ(bytes.find("ftp.example.org"), std::string::npos) << bytes;
    if (isolated) {
      EXPECT_EQ(ReadFileBytes(home.MessageLog()), "");
    }
  }
}

// A second start while the program runs says so and ends; the running one goes on, and its
// settings are not touched by the second.
TEST(TelviraProgramTest, ASecondInstanceRefusesToStart) {
  const bool isolated = EnterPrivateNetwork().empty();
  Home home;
  home.WriteSettings({"ftp.example.org", "", "hans", "geheim123"}, {{"LinkType", "1"}});
  Program first(home, {});
  ASSERT_TRUE(first.WaitUntilRunning()) << Diagnosis(home, first);
  const std::string settingsBefore = ReadFileBytes(home.SettingsFile());

  Program second(home, {});
  EXPECT_EQ(second.WaitForExitCode(), 0) << Diagnosis(home, second);
  EXPECT_EQ(ReadFileBytes(home.MessageLog()), "48\tTelvira wird bereits ausgeführt.\n");
  EXPECT_FALSE(first.Ended());
  EXPECT_EQ(ReadFileBytes(home.SettingsFile()), settingsBefore);

  first.Signal(SIGTERM);
  EXPECT_EQ(first.WaitForExitCode(), 0) << Diagnosis(home, first);
  // The lock went with the first instance: the next start runs.
  Program third(home, {});
  ASSERT_TRUE(third.WaitUntilRunning()) << Diagnosis(home, third);
  third.Signal(SIGTERM);
  EXPECT_EQ(third.WaitForExitCode(), 0);
  if (isolated) {
    EXPECT_EQ(Lines(ReadFileBytes(home.MessageLog())).size(), 1u);
  }
}

}  // namespace
}  // namespace telvira
