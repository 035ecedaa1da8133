// The real `telvira` against web spaces as hosts offer them today, each test in a private
// network namespace of its own: a real sshd with SFTP and a password login, an FTPS server that
// refuses plain logins (with a certificate of the test's own authority), an IP-echo service over
// HTTPS given as "EchoUrl", and a login with letters beyond Windows-1252 that publishes from the
// options and again from the stored settings after a restart.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <algorithm>
#include <fstream>
#include <optional>

#include "PrivateNetwork.h"
#include "SshServer.h"
#include "TelviraProgram.h"
#include "TestCertificates.h"
#include "WebServer.h"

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

// Certificates of the test's own authority in a folder of the home.
zk::fixtures::TestCertificates Certificates(const Home& home) {
  fs::create_directories(home / "certs");
  return zk::fixtures::MakeTestCertificates(home / "certs");
}

// An FTPS server that takes no plain login. Plain FTP is refused by the server; FTPS with a
// certificate the system does not trust sends nothing of the login, and the message names the
// certificate; with the authority's certificate as "--ca-file" the document is published, and
// the file is stored as "CaFile".
TEST(TelviraWebSpaceTest, FtpsPublishesAndAnUntrustedCertificateGetsNothingSent) {
  Home home;
  const std::string refusal = EnterPrivateNetwork();
  if (!refusal.empty()) GTEST_SKIP() << refusal;
  AddAdapter({"80.1.2.3"});
  const auto certs = Certificates(home);
  ServerProcess ftp("ftp_server.py",
                    {"--root", home.ftpRoot, "--port", "21", "--user", "tester", "--password",
                     "geheim", "--command-log", home / "ftp.log", "--tls-cert",
                     certs.localhost.cert, "--tls-key", certs.localhost.key});
  const std::string published = home.ftpRoot + "/netmeeting.cnf";
  const auto commands = [&] { return Lines(ReadFileBytes(home / "ftp.log")); };
  const auto firstFailure = [&](Program& telvira) {
    std::string errors;
    WaitFor([&] {
      errors = telvira.Errors();
      return errors.find("Beim FTP-Upload") != std::string::npos;
    });
    telvira.Signal(SIGTERM);
    EXPECT_EQ(telvira.WaitForExitCode(), 0) << Diagnosis(home, telvira);
    return errors;
  };

  // Plain FTP: the server refuses the login.
  home.WriteSettings({"127.0.0.1", "", "tester", "geheim"},
                     {{"AccessType", "0"}, {"UpdateType", "1"}});
  {
    Program telvira(home, {"TELVIRA_TICK_MS=20"}, {"--headless"});
    const std::string errors = firstFailure(telvira);
    EXPECT_NE(errors.find("550"), std::string::npos) << errors;
  }
  EXPECT_FALSE(fs::exists(published));

  // FTPS, the authority unknown: the connection ends before the login.
  fs::remove(home / "ftp.log");
  home.WriteSettings({"ftps://127.0.0.1", "", "tester", "geheim"},
                     {{"AccessType", "0"}, {"UpdateType", "1"}});
  {
    Program telvira(home, {"TELVIRA_TICK_MS=20"}, {"--headless"});
    const std::string errors = firstFailure(telvira);
    EXPECT_NE(errors.find("InternetConnect error code: 12045"), std::string::npos) << errors;
    EXPECT_NE(errors.find("Zertifikat"), std::string::npos) << errors;
    EXPECT_NE(errors.find("--ca-file"), std::string::npos) << errors;
  }
  EXPECT_FALSE(HasLineStartingWith(commands(), "USER")) << ReadFileBytes(home / "ftp.log");
  EXPECT_FALSE(HasLineStartingWith(commands(), "PASS")) << ReadFileBytes(home / "ftp.log");
  EXPECT_FALSE(fs::exists(published));

  // FTPS with the authority's certificate.
  {
    Program telvira(home, {"TELVIRA_TICK_MS=20"}, {"--headless", "--ca-file", certs.caFile});
    ASSERT_TRUE(WaitFor([&] { return ReadFileBytes(published) == ConferenceShortcut("80.1.2.3"); }))
        << Diagnosis(home, telvira) << ReadFileBytes(home / "ftp.log");
    telvira.Signal(SIGTERM);
    ASSERT_EQ(telvira.WaitForExitCode(), 0) << Diagnosis(home, telvira);
  }
  const auto log = commands();
  const auto auth = std::find(log.begin(), log.end(), "AUTH TLS");
  const auto user = std::find_if(log.begin(), log.end(),
                                 [](const std::string& l) { return l.rfind("USER", 0) == 0; });
  EXPECT_TRUE(auth != log.end() && user != log.end() && auth < user)
      << "TLS before the login:\n"
      << ReadFileBytes(home / "ftp.log");
  EXPECT_TRUE(HasLineStartingWith(log, "RNTO netmeeting.cnf")) << "replaced in one step";
  EXPECT_EQ(home.Setting("CaFile"), certs.caFile);
  EXPECT_EQ(home.Login(), "ftps://127.0.0.1\t\ttester\tgeheim\t");
}

// Behind a router with the echo service given as an https address ("EchoUrl"): a certificate
// the system does not trust gets no request sent and a status text that names the
// certificate; with the authority's certificate ("CaFile") the address it answers is
// published.
TEST(TelviraWebSpaceTest, RouterModeAsksAnHttpsEchoServiceGivenByEchoUrl) {
  Home home;
  const std::string refusal = EnterPrivateNetwork();
  if (!refusal.empty()) GTEST_SKIP() << refusal;
  const auto certs = Certificates(home);
  ServerProcess ftp("ftp_server.py", {"--root", home.ftpRoot, "--port", "21", "--user", "tester",
                                      "--password", "geheim"});
  ServerProcess echo("echo_server.py",
                     {"--body", "80.4.5.6", "--request-log", home / "echo.log", "--tls-cert",
                      certs.localhost.cert, "--tls-key", certs.localhost.key});
  const std::string echoUrl =
      "https://localhost:" + std::to_string(echo.port()) + "/cgi-bin/tlv_tell_ip.pl?tlv2";
  home.WriteSettings({"127.0.0.1", "", "tester", "geheim"},
                     {{"AccessType", "1"}, {"UpdateType", "1"}, {"EchoUrl", echoUrl}});
  const std::string published = home.ftpRoot + "/netmeeting.cnf";

  {
    Program telvira(home, {"TELVIRA_TICK_MS=20"}, {"--headless"});
    ASSERT_TRUE(WaitFor([&] {
      return telvira.Output().find("Dem IP-Server wird nicht vertraut") != std::string::npos;
    })) << Diagnosis(home, telvira);
    EXPECT_NE(telvira.Output().find("Zertifikat nicht vertrauenswürdig"), std::string::npos)
        << Diagnosis(home, telvira);
    telvira.Signal(SIGTERM);
    ASSERT_EQ(telvira.WaitForExitCode(), 0) << Diagnosis(home, telvira);
  }
  EXPECT_EQ(ReadFileBytes(home / "echo.log"), "") << "no request reached the service";
  EXPECT_FALSE(fs::exists(published));

  home.StoreSetting("CaFile", certs.caFile);
  {
    Program telvira(home, {"TELVIRA_TICK_MS=20"}, {"--headless"});
    ASSERT_TRUE(WaitFor([&] { return ReadFileBytes(published) == ConferenceShortcut("80.4.5.6"); }))
        << Diagnosis(home, telvira);
    telvira.Signal(SIGTERM);
    ASSERT_EQ(telvira.WaitForExitCode(), 0) << Diagnosis(home, telvira);
  }
  EXPECT_NE(ReadFileBytes(home / "echo.log").find("GET /cgi-bin/tlv_tell_ip.pl?tlv2"),
            std::string::npos);
  EXPECT_EQ(home.Setting("EchoUrl"), echoUrl);
}

// Behind a router, with the echo script that comes with the program as a CGI script of a real
// web server (given with --echo-url): the address the script answers is published, and the
// option is stored as "EchoUrl".
TEST(TelviraWebSpaceTest, RouterModeAsksTheShippedEchoScriptBehindARealWebServer) {
  Home home;
  const std::string refusal = EnterPrivateNetwork();
  if (!refusal.empty()) GTEST_SKIP() << refusal;
  AddAdapter({"80.1.2.3"});
  ServerProcess ftp("ftp_server.py", {"--root", home.ftpRoot, "--port", "21", "--user", "tester",
                                      "--password", "geheim"});
  const std::string docRoot = home / "www";
  fs::create_directories(docRoot + "/cgi-bin");
  fs::copy_file(std::string(ECHO_SCRIPTS_DIR) + "/tlv_tell_ip.pl",
                docRoot + "/cgi-bin/tlv_tell_ip.pl");
  zk::fixtures::WebServer web(docRoot, "80.1.2.3", 80);
  const std::string echoUrl = "http://80.1.2.3/cgi-bin/tlv_tell_ip.pl";
  home.WriteSettings({"127.0.0.1", "", "tester", "geheim"},
                     {{"AccessType", "1"}, {"UpdateType", "1"}, {"LinkType", "1"}});
  const std::string published = home.ftpRoot + "/netmeeting.txt";

  Program telvira(home, {"TELVIRA_TICK_MS=20"}, {"--headless", "--echo-url", echoUrl});
  ASSERT_TRUE(WaitFor([&] { return ReadFileBytes(published) == SsiSnippet("80.1.2.3"); }))
      << Diagnosis(home, telvira) << web.errorLog();
  telvira.Signal(SIGTERM);
  ASSERT_EQ(telvira.WaitForExitCode(), 0) << Diagnosis(home, telvira);
  EXPECT_EQ(home.Setting("EchoUrl"), echoUrl);
}

// SFTP against a real sshd with a password login. Without the server's host key in the user's
// known_hosts nothing of the login is sent, and the message names the key's fingerprint and how
// to accept it; with the key known (hashed, as ssh keeps it) the document replaces the published
// one in the login folder's subfolder.
TEST(TelviraWebSpaceTest, SftpPublishesOnlyToAServerWhoseHostKeyIsKnown) {
  Home home;
  const std::string refusal = EnterPrivateNetwork();
  if (!refusal.empty()) GTEST_SKIP() << refusal;
  // sshd's user lives in private copies of the password files: a mount namespace of our own,
  // whose mounts never reach the system's.
  ASSERT_EQ(::unshare(CLONE_NEWNS), 0) << std::strerror(errno);
  ASSERT_EQ(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0)
      << std::strerror(errno);
  AddAdapter({"80.1.2.3"});
  zk::fixtures::SshServer::Options options;
  options.password = kUnicodePassword;
  zk::fixtures::SshServer sshd(options);
  const std::string folder = sshd.MakeFolder("htdocs");
  const std::string published = folder + "/netmeeting.cnf";
  zk::fixtures::WriteFileBytes(published, "the old document");
  home.WriteSettings({"sftp://127.0.0.1", "htdocs", "tester", ""},
                     {{"AccessType", "0"}, {"UpdateType", "1"}});
  { std::ofstream(home / "password.txt") << kUnicodePassword << "\n"; }
  const std::vector<std::string> args{"--headless", "--ftp-password-file", home / "password.txt"};

  {
    Program telvira(home, {"TELVIRA_TICK_MS=20"}, args);
    std::string errors;
    ASSERT_TRUE(WaitFor([&] {
      errors = telvira.Errors();
      return errors.find("Beim FTP-Upload") != std::string::npos;
    })) << Diagnosis(home, telvira);
    telvira.Signal(SIGTERM);
    ASSERT_EQ(telvira.WaitForExitCode(), 0) << Diagnosis(home, telvira);
    EXPECT_NE(errors.find("InternetConnect error code: 12230"), std::string::npos) << errors;
    EXPECT_NE(errors.find(sshd.fingerprint()), std::string::npos) << errors;
    EXPECT_NE(errors.find("ssh-keyscan"), std::string::npos) << errors;
    EXPECT_EQ(errors.find(kUnicodePassword), std::string::npos);
  }
  EXPECT_EQ(sshd.log().find("userauth-request"), std::string::npos) << "no login was tried";
  EXPECT_EQ(ReadFileBytes(published), "the old document");

  fs::create_directories(home.home + "/.ssh");
  sshd.WriteKnownHosts(home.home + "/.ssh/known_hosts", /*hashed=*/true);
  {
    Program telvira(home, {"TELVIRA_TICK_MS=20"}, args);
    ASSERT_TRUE(WaitFor([&] { return ReadFileBytes(published) == ConferenceShortcut("80.1.2.3"); }))
        << Diagnosis(home, telvira) << sshd.log();
    telvira.Signal(SIGTERM);
    ASSERT_EQ(telvira.WaitForExitCode(), 0) << Diagnosis(home, telvira);
  }
  EXPECT_NE(sshd.log().find("posix-rename"), std::string::npos) << "replaced in one step";
  EXPECT_FALSE(fs::exists(folder + "/.netmeeting.cnf.part"));
  EXPECT_TRUE(home.Login().starts_with("sftp://127.0.0.1\thtdocs\ttester\t")) << home.Login();
}

}  // namespace
}  // namespace telvira
