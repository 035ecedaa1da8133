// The real `telvira` left alone as a user leaves it, against the real FTP server of
// tests/fixtures in a private network namespace of its own: a server that is down at first and
// comes up later, a server that stalls while the program is asked to end, a server that breaks a
// transfer off, a failing server while the first failure box stays open, and a PC whose adapter
// has only a carrier-grade NAT address.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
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

// Each test in a private network of its own, with one more adapter holding `address`, the FTP
// server of the tests on port 21 (login tester/geheim, every command logged) and the program's
// settings: server 127.0.0.1, the login directory, the SSI document, dialling in.
class TelviraUnattendedTest : public ::testing::Test {
 protected:
  void Prepare(const std::string& address, const std::vector<std::string>& serverOptions,
               const std::string& password, int updateType) {
    const std::string refusal = EnterPrivateNetwork();
    if (!refusal.empty()) GTEST_SKIP() << refusal;
    AddAdapter({address});
    std::vector<std::string> args{"--root",        home.ftpRoot,    "--port",     "21",
                                  "--user",        "tester",        "--password", "geheim",
                                  "--command-log", home / "ftp.log"};
    args.insert(args.end(), serverOptions.begin(), serverOptions.end());
    ftp.emplace("ftp_server.py", args);
    home.WriteSettings(
        {"127.0.0.1", "", "tester", password},
        {{"AccessType", "0"}, {"UpdateType", std::to_string(updateType)}, {"LinkType", "1"}});
  }
  std::vector<std::string> Commands() const { return Lines(ReadFileBytes(home / "ftp.log")); }

  Home home;
  std::optional<ServerProcess> ftp;
};

// Automatic mode: the server is down when the new address is first published; the program
// tries again by itself, backing off, and publishes as soon as the server is up.
TEST_F(TelviraUnattendedTest, AServerThatComesUpLaterGetsTheAddressByItself) {
  const std::string up = home / "server-up";
  ASSERT_NO_FATAL_FAILURE(Prepare("80.1.2.3", {"--down-until-file", up}, "geheim", 0));
  if (IsSkipped()) return;

  // At the real pace: a watch pass every 5 s, the tries after 1, 2, 4, ... passes.
  Program telvira(home, {});
  ASSERT_TRUE(telvira.Started());
  // The first try fails: the message says so (the test's message log stands for the box).
  ASSERT_TRUE(WaitFor([&] { return !ReadFileBytes(home.MessageLog()).empty(); }))
      << Diagnosis(home, telvira);
  EXPECT_TRUE(ReadFileBytes(home.MessageLog())
                  .starts_with("16\tBeim FTP-Upload der IP-Daten kam es zu folgendem Problem:"))
      << ReadFileBytes(home.MessageLog());
  { std::ofstream(up) << "up"; }
  const auto cameUp = std::chrono::steady_clock::now();

  const std::string uploaded = home.ftpRoot + "/netmeeting.txt";
  ASSERT_TRUE(WaitFor([&] { return ReadFileBytes(uploaded) == SsiSnippet("80.1.2.3"); }))
      << Diagnosis(home, telvira);
  const auto took = std::chrono::steady_clock::now() - cameUp;
  EXPECT_LT(took, std::chrono::seconds(60))
      << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
  std::printf(
      "published %lld ms after the server came up\n",
      static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  const std::vector<std::string> commands = Commands();
  EXPECT_EQ(CountLines(commands, "RNTO netmeeting.txt"), 1u);
  // Published: no more tries for this address.
  const std::size_t logins = CountLines(commands, "USER ");
  std::this_thread::sleep_for(std::chrono::seconds(11));  // two more watch passes
  EXPECT_EQ(CountLines(Commands(), "USER "), logins);

  telvira.Signal(SIGTERM);
  EXPECT_EQ(telvira.WaitForExitCode(), 0) << Diagnosis(home, telvira);
}

// A server that logs the program in and then never answers again: an end signal during the
// hanging upload ends the program at once (the upload is given up), with its settings stored.
TEST_F(TelviraUnattendedTest, AnEndSignalDuringAHangingUploadEndsTheProgramAtOnce) {
  ASSERT_NO_FATAL_FAILURE(Prepare("80.1.2.3", {"--stall-after-login"}, "geheim", 1));
  if (IsSkipped()) return;

  Program telvira(home, {"TELVIRA_TICK_MS=20"});
  ASSERT_TRUE(telvira.WaitUntilRunning()) << Diagnosis(home, telvira);
  // The upload hangs once the server has taken the login.
  ASSERT_TRUE(WaitFor([&] {
    const auto commands = Commands();
    return HasLineStartingWith(commands, "PASS");
  })) << Diagnosis(home, telvira);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // well inside the hang

  const auto signalled = std::chrono::steady_clock::now();
  telvira.Signal(SIGTERM);
  ASSERT_EQ(telvira.WaitForExitCode(), 0) << Diagnosis(home, telvira);
  const auto took = std::chrono::steady_clock::now() - signalled;
  // The client itself would wait 15 s for the server's reply; the program did not.
  EXPECT_LT(took, std::chrono::seconds(10))
      << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
  std::printf(
      "ended %lld ms after SIGTERM\n",
      static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  EXPECT_EQ(home.Login(), "127.0.0.1\t\ttester\tgeheim\t");
  EXPECT_EQ(home.Setting("UpdateType"), "1");
  EXPECT_TRUE(DocumentsIn(home.programDir).empty());
}

// Behind a router, the echo service's name does not resolve: its name server never answers. An
// end signal while the lookup hangs ends the program at once; nothing waits for the lookup.
TEST_F(TelviraUnattendedTest, AnEndSignalWhileTheEchoServicesNameHangsEndsTheProgramAtOnce) {
  if (!zk::fixtures::InPrivateNetwork()) {
    const std::string refusal = zk::fixtures::PrivateNetworkRefusal();
    if (!refusal.empty()) GTEST_SKIP() << refusal;
    // The system's resolver would wait ten seconds for each of its two tries.
    zk::fixtures::WriteFileBytes(home / "resolv.conf",
                                 "nameserver 127.0.0.1\noptions timeout:5 attempts:2\n");
    const auto run = zk::fixtures::RunTestInPrivateNetwork(
        ZK_CURRENT_TEST_NAME(), {{home / "resolv.conf", "/etc/resolv.conf"}});
    EXPECT_TRUE(zk::fixtures::PassedOneTest(run)) << run.out;
    return;
  }
  // A name server that reads every question and answers none.
  const int dns = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(53);
  ASSERT_EQ(::bind(dns, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  home.WriteSettings({"127.0.0.1", "", "tester", "geheim"}, {{"AccessType", "1"},
                                                             {"UpdateType", "1"},
                                                             {"LinkType", "1"},
                                                             {"EchoHost", "echo.hangs.test"}});
  Program telvira(home, {"TELVIRA_TICK_MS=10"}, {"--headless"});
  ASSERT_TRUE(telvira.WaitUntilRunning()) << Diagnosis(home, telvira);
  // The first update (tick 30) asks the name server; it does not answer.
  std::uint8_t question[512];
  ASSERT_GT(::recv(dns, question, sizeof question, 0), 0);

  const auto signalled = std::chrono::steady_clock::now();
  telvira.Signal(SIGTERM);
  ASSERT_EQ(telvira.WaitForExitCode(), 0) << Diagnosis(home, telvira);
  const auto took = std::chrono::steady_clock::now() - signalled;
  EXPECT_LT(took, std::chrono::seconds(5))
      << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
  std::printf(
      "ended %lld ms after SIGTERM with the lookup hanging\n",
      static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  EXPECT_EQ(home.Setting("EchoHost"), "echo.hangs.test");
  ::close(dns);
}

// A transfer that the server breaks off midway: the published document stays as it was, and
// nothing of the broken upload stays on the server.
TEST_F(TelviraUnattendedTest, ATransferBrokenMidwayLeavesThePublishedDocumentUntouched) {
  const std::string published = home.ftpRoot + "/netmeeting.txt";
  const std::string before = SsiSnippet("79.9.9.9");
  { std::ofstream(published, std::ios::binary) << before; }
  ASSERT_NO_FATAL_FAILURE(Prepare("80.1.2.3", {"--break-transfer-after", "10"}, "geheim", 0));
  if (IsSkipped()) return;

  Program telvira(home, {"TELVIRA_TICK_MS=50"});
  ASSERT_TRUE(WaitFor([&] { return !ReadFileBytes(home.MessageLog()).empty(); }))
      << Diagnosis(home, telvira);
  EXPECT_NE(ReadFileBytes(home.MessageLog()).find("FtpPutFile error code: "), std::string::npos)
      << ReadFileBytes(home.MessageLog());
  EXPECT_EQ(ReadFileBytes(published), before);
  const std::vector<std::string> commands = Commands();
  EXPECT_TRUE(HasLineStartingWith(commands, "STOR .netmeeting.txt.part")) << "to the side";
  EXPECT_FALSE(HasLineStartingWith(commands, "RNTO")) << "never put in place";
  ASSERT_TRUE(WaitFor([&] { return !fs::exists(home.ftpRoot + "/.netmeeting.txt.part"); }))
      << "the broken part is deleted";

  telvira.Signal(SIGTERM);
  EXPECT_EQ(telvira.WaitForExitCode(), 0) << Diagnosis(home, telvira);
  EXPECT_EQ(ReadFileBytes(published), before);
}

// Timer mode against a server that refuses the login, in the real window with real message
// boxes that nobody answers: the first failure box stays open, and the program goes on trying
// every period meanwhile. An end signal then answers the box and ends the program.
TEST_F(TelviraUnattendedTest, TimerModeGoesOnTryingWhileTheFirstFailureBoxStaysOpen) {
  ASSERT_NO_FATAL_FAILURE(Prepare("80.1.2.3", {}, "falsch", 1));
  if (IsSkipped()) return;

  // No message log: the program's own boxes open (offscreen), and nobody answers them.
  Program telvira(home, {"TELVIRA_TICK_MS=20", "TELVIRA_TEST_MESSAGE_LOG"});
  ASSERT_TRUE(WaitFor([&] { return CountLines(Commands(), "PASS") >= 4; }))
      << Diagnosis(home, telvira);
  EXPECT_FALSE(fs::exists(home.ftpRoot + "/netmeeting.txt"));

  telvira.Signal(SIGTERM);
  EXPECT_EQ(telvira.WaitForExitCode(), 0) << Diagnosis(home, telvira);
  EXPECT_EQ(ReadFileBytes(home.MessageLog()), "") << "the boxes were real";
}

// Dialling in with only a carrier-grade NAT address on the adapter: nothing is published, and
// the status text says why.
TEST_F(TelviraUnattendedTest, OnlyACarrierGradeNatAddressIsNotPublishedAndTheStatusSaysWhy) {
  ASSERT_NO_FATAL_FAILURE(Prepare("100.64.5.6", {}, "geheim", 0));
  if (IsSkipped()) return;

  Program telvira(home, {"TELVIRA_TICK_MS=20"}, {"--headless"});
  const std::string reason =
      "Offline - die Netzwerkkarten haben nur private oder besondere Adressen (z. B. "
      "100.64.5.6)";
  ASSERT_TRUE(WaitFor([&] { return telvira.Output().find(reason) != std::string::npos; }))
      << Diagnosis(home, telvira);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // more watch passes
  EXPECT_EQ(ReadFileBytes(home / "ftp.log"), "") << "nothing was published";

  telvira.Signal(SIGTERM);
  EXPECT_EQ(telvira.WaitForExitCode(), 0) << Diagnosis(home, telvira);
}

}  // namespace
}  // namespace telvira
