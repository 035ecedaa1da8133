// The upload over WinINet FTP against the pyftpdlib test server in the test's private network:
// the logic's SimpleFtpMod on the WinINet client, run by the FTP worker while the test's thread
// lets its messages through, as the program does. What arrived is read from the server's folder
// and its command log.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "NetTestSupport.h"
#include "SimpleFtpMod.h"
#include "ThreadFtpWorker.h"
#include "WinInetFtpClient.h"

namespace telvira {
namespace {

using namespace std::chrono_literals;
using nettest::Env;
using nettest::EnvPort;
using nettest::PumpUntil;
using nettest::ReadFileBytes;
using nettest::WinePath;

// Shared between the worker's job and the test; the job writes failed, result and failure before
// storing done, so a reader that sees done as true also sees those values. The shared_ptr keeps it
// alive even when the job outlives the call that started it.
struct Outcome {
  std::atomic<bool> done{false};
  bool failed = false;
  std::string result;
  InetFailure failure = InetFailure::kNone;
};

class WinInetFtpClientTest : public ::testing::Test {
 protected:
  // Server folder and command log come from the script's variables as Z: drive paths; the local
  // file lives in a fresh temporary folder.
  WinInetFtpClientTest()
      : root_(WinePath(Env("FTP_ROOT"))),
        log_(WinePath(Env("FTP_LOG"))),
        local_(nettest::TemporaryFolder() + "\\netmeeting.txt") {
    // Default contents, used by every upload that passes no other local file.
    nettest::WriteFileBytes(local_, "<a href='callto:203.0.113.5'>Anrufen</a>\r\n");
  }

  // Uploads the local file as the publication does, on the FTP worker.
  std::shared_ptr<Outcome> Upload(const std::string& server, const std::string& password,
                                  const std::string& remoteDir, const std::string& localFile = {},
                                  bool active = false, bool binary = true) {
    // A new Outcome for each upload; the job captures it and its arguments by value because it
    // runs on the worker's thread.
    auto out = std::make_shared<Outcome>();
    const std::string local = localFile.empty() ? local_ : localFile;
    EXPECT_TRUE(worker_.Start([=](FtpClientPort& ftp) {
      SimpleFtpMod upload(ftp);
      out->failed = upload.FtpSingleFileUpload(server, "tester", password, active, binary, local,
                                               remoteDir, "netmeeting.txt", out->result);
      out->failure = ftp.LastFailure();
      out->done = true;
    }));
    // This thread's messages are let through until the worker stops, for at most 60 s; when that
    // time runs out, the job may not be done, which callers check with ASSERT_TRUE(out->done).
    EXPECT_TRUE(PumpUntil([&] { return !worker_.Running(); }, 60s));
    return out;
  }

  // Host and port of the normal test server, taken from FTP_PORT.
  std::string Server() const { return "127.0.0.1:" + std::to_string(EnvPort("FTP_PORT")); }
  // The whole command log; tests note its size beforehand and look only at what follows.
  std::string CommandLog() const { return ReadFileBytes(log_); }

  // The worker makes its client through WinInetFtpClient::Make and hands it to each job as an
  // FtpClientPort.
  ThreadFtpWorker worker_{&WinInetFtpClient::Make};
  std::string root_;
  std::string log_;
  std::string local_;
};

// The 256 byte values 0 to 255 once each, so CR, LF and NUL included: a binary transfer must keep
// every one unchanged.
std::string AllByteValues() {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  return bytes;
}

TEST_F(WinInetFtpClientTest, TheUploadReplacesTheDocumentInOneStepInEveryModeAndType) {
  struct Case {
    const char* name;
    bool active;
    bool binary;
    std::string local;
    std::string onServer;  // the server stores its own (LF) line ends in ASCII type
    const char* dataCommand;
    const char* typeCommand;
  };
  const std::string text = "[ConferenceShortcut]\r\nConfName = 203.0.113.5\r\n";
  const std::string textOnServer = "[ConferenceShortcut]\nConfName = 203.0.113.5\n";
  const std::vector<Case> cases{
      {"passive binary", false, true, AllByteValues(), AllByteValues(), "PASV", "TYPE I"},
      {"active binary", true, true, AllByteValues(), AllByteValues(), "PORT", "TYPE I"},
      {"passive ascii", false, false, text, textOnServer, "PASV", "TYPE A"},
      {"active ascii", true, false, text, textOnServer, "PORT", "TYPE A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The server's copy is reset to a marker before each case, so a match below proves that this
    // upload replaced it.
    nettest::WriteFileBytes(root_ + "\\htdocs\\netmeeting.txt", "alt");
    nettest::WriteFileBytes(local_, c.local);
    // Offset where this case's part of the command log begins.
    const std::size_t logStart = CommandLog().size();
    const auto out = Upload(Server(), "geheim", "htdocs", local_, c.active, c.binary);
    ASSERT_TRUE(out->done);
    EXPECT_FALSE(out->failed) << out->result;
    EXPECT_EQ(out->result, "OK");
    EXPECT_EQ(ReadFileBytes(root_ + "\\htdocs\\netmeeting.txt"), c.onServer);
    // No temporary ".part" file is left behind after the rename.
    EXPECT_FALSE(nettest::FileExists(root_ + "\\htdocs\\.netmeeting.txt.part"));
    // One login; stored under the temporary name, then renamed over the document.
    const std::string log = CommandLog().substr(logStart);
    // Counts the command only where it begins a log line; e.g. "STOR netmeeting.txt" does not
    // match "STOR .netmeeting.txt.part", and the trailing "\n" in a pattern makes it match only
    // the whole line.
    const auto count = [&](const std::string& command) {
      int n = 0;
      for (auto at = log.find(command); at != std::string::npos; at = log.find(command, at + 1)) {
        if (at == 0 || log[at - 1] == '\n') ++n;
      }
      return n;
    };
    EXPECT_EQ(count("USER tester"), 1) << log;
    EXPECT_EQ(count("CWD htdocs"), 1) << log;
    EXPECT_EQ(count(c.typeCommand), 1) << log;
    EXPECT_EQ(count(c.dataCommand), 1) << log;
    EXPECT_EQ(count("STOR .netmeeting.txt.part\n"), 1) << log;
    EXPECT_EQ(count("STOR netmeeting.txt"), 0) << "never stored in place";
    // The store comes before RNFR and RNFR before RNTO, so the document is replaced by a rename
    // once the data is complete.
    const auto stor = log.find("STOR .netmeeting.txt.part");
    const auto rnfr = log.find("RNFR .netmeeting.txt.part\n");
    const auto rnto = log.find("RNTO netmeeting.txt\n");
    ASSERT_NE(rnfr, std::string::npos) << log;
    ASSERT_NE(rnto, std::string::npos) << log;
    EXPECT_LT(stor, rnfr);
    EXPECT_LT(rnfr, rnto);
  }
}

TEST_F(WinInetFtpClientTest, RefusalsGiveTheFailureTextWithTheServersReply) {
  struct Case {
    const char* what;
    std::string password;
    std::string remoteDir;
    std::string start;  // the failure text's beginning
    std::string reply;  // a part of the server's reply that the text carries
  };
  // Each failure text starts with the failing WinINet call, error code 12003 and its message,
  // followed by the server's reply with its reply code.
  const std::vector<Case> cases{
      {"wrong password", "falsch", "htdocs",
       "InternetConnect error code: 12003 Message: Es wurden erweiterte Fehlerinformationen "
       "zurückgegeben.\r\n\r\n",
       "530"},
      {"missing folder", "geheim", "fehlt",
       "FtpSetCurrentDirectory error code: 12003 Message: Es wurden erweiterte "
       "Fehlerinformationen zurückgegeben.\r\n\r\n",
       "550"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto out = Upload(Server(), c.password, c.remoteDir);
    ASSERT_TRUE(out->done);
    EXPECT_TRUE(out->failed);
    EXPECT_EQ(out->failure, InetFailure::kServerRefused);
    EXPECT_EQ(out->result.substr(0, c.start.size()), c.start) << out->result;
    EXPECT_NE(out->result.find(c.reply), std::string::npos) << out->result;
    // Looks for whichever password this case sent.
    EXPECT_EQ(out->result.find(c.password == "falsch" ? "falsch" : "geheim"), std::string::npos)
        << "the password never stands in the text";
  }
  // The missing folder is not created on the server.
  EXPECT_FALSE(nettest::FileExists(root_ + "\\fehlt"));
}

TEST_F(WinInetFtpClientTest, AMissingLocalFileFailsBeforeAnythingIsStored) {
  // Counts every "STOR " in the whole log, anywhere in a line.
  const auto stores = [&] {
    const std::string log = CommandLog();
    int n = 0;
    for (auto at = log.find("STOR "); at != std::string::npos; at = log.find("STOR ", at + 1)) ++n;
    return n;
  };
  const int before = stores();
  // A local path with a suffix that names no existing file.
  const auto out = Upload(Server(), "geheim", "htdocs", local_ + ".fehlt");
  ASSERT_TRUE(out->done);
  EXPECT_TRUE(out->failed);
  // Error code 2 is the system's "file not found", reported for FtpPutFile.
  EXPECT_EQ(out->result,
            "FtpPutFile error code: 2 Message: Das System kann die angegebene Datei nicht "
            "finden.\r\n");
  EXPECT_EQ(stores(), before) << "nothing stored by this upload";
}

TEST_F(WinInetFtpClientTest, SecureTransportsAreRefusedAtOnceWithNothingSent) {
  // Both prefixes go in front of the otherwise valid host and port.
  for (const std::string scheme : {"ftps://", "sftp://"}) {
    SCOPED_TRACE(scheme);
    const std::string before = CommandLog();
    const auto out = Upload(scheme + Server(), "geheim", "htdocs");
    ASSERT_TRUE(out->done);
    EXPECT_TRUE(out->failed);
    EXPECT_EQ(out->failure, InetFailure::kTransportUnavailable);
    EXPECT_EQ(out->result,
              "InternetConnect error code: 12232 Message: Die Übertragungsart (FTPS oder SFTP) "
              "ist in dieser Windows-Version nicht verfügbar. Es wurde nichts gesendet. Bitte "
              "wählen Sie FTP.\r\n");
    // The log is byte for byte the same, so no connection reached the server.
    EXPECT_EQ(CommandLog(), before) << "nothing reached the server";
  }
}

TEST_F(WinInetFtpClientTest, CancelGivesUpAJobThatHangsOnAStalledServer) {
  const std::string stallLog = WinePath(Env("FTP_STALL_LOG"));
  auto out = std::make_shared<Outcome>();
  const std::string server = "127.0.0.1:" + std::to_string(EnvPort("FTP_STALL_PORT"));
  const std::string local = local_;
  // Started directly instead of through Upload, since Upload would wait until the worker stops,
  // which this job does not do by itself.
  ASSERT_TRUE(worker_.Start([=](FtpClientPort& ftp) {
    SimpleFtpMod upload(ftp);
    out->failed = upload.FtpSingleFileUpload(server, "tester", "geheim", false, true, local,
                                             "htdocs", "netmeeting.txt", out->result);
    out->failure = ftp.LastFailure();
    out->done = true;
  }));
  // The server has the login and answers no more: the job hangs in a step.
  const auto countLines = [&] {
    const std::string log = ReadFileBytes(stallLog);
    return static_cast<int>(std::count(log.begin(), log.end(), '\n'));
  };
  // Waits, up to 20 s, until the stalling server has logged at least three lines.
  ASSERT_TRUE(PumpUntil([&] { return countLines() >= 3; }, 20s)) << ReadFileBytes(stallLog);
  // Another 300 ms of pumping shows that the job is still waiting and has not ended.
  nettest::PumpFor(300ms);
  ASSERT_TRUE(worker_.Running());
  ASSERT_FALSE(out->done);
  worker_.Cancel();
  // Cancel leaves the worker stopped at once, without waiting for the job.
  EXPECT_FALSE(worker_.Running());
  // The aborted client ends the job on its own thread at once (the server would keep it).
  ASSERT_TRUE(PumpUntil([&] { return out->done.load(); }, 5s));
  EXPECT_TRUE(out->failed);
  EXPECT_EQ(out->failure, InetFailure::kCancelled);
  // The text names the failing call first, so only the part from the error code on is searched
  // for.
  EXPECT_NE(out->result.find(" error code: 12017 Message: Der Vorgang wurde abgebrochen."),
            std::string::npos)
      << out->result;
}

// Uses the client directly on its own thread, without the worker, to see Abort from another
// thread.
TEST_F(WinInetFtpClientTest, AbortFromAnotherThreadFailsTheRunningStepAndEveryLaterOne) {
  WinInetFtpClient client;
  ASSERT_TRUE(client.Open(kFtpAgent));
  FtpLogin login;
  login.host = "127.0.0.1";
  login.port = EnvPort("FTP_STALL_PORT");
  login.user = "tester";
  login.password = "geheim";
  std::atomic<bool> ended{false};
  // Starts as true, so a false afterwards can only come from the step.
  bool connected = true;
  std::thread step([&] {
    connected = client.Connect(login) && client.SetCurrentDirectory("htdocs");
    ended = true;
  });
  // One second is enough for the step to be stuck waiting for the stalled server.
  std::this_thread::sleep_for(1s);
  EXPECT_FALSE(ended.load()) << "the step waits for the stalled server";
  client.Abort();
  const auto limit = std::chrono::steady_clock::now() + 5s;
  while (!ended && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(ended.load());
  step.join();
  EXPECT_FALSE(connected);
  EXPECT_EQ(client.LastFailure(), InetFailure::kCancelled);
  // After Abort, later calls fail too, even Open, and the failure stays kCancelled.
  EXPECT_FALSE(client.DeleteFile("x"));
  EXPECT_FALSE(client.Open(kFtpAgent));
  EXPECT_EQ(client.LastFailure(), InetFailure::kCancelled);
}

TEST_F(WinInetFtpClientTest, ASessionOverItsTimeLimitFailsAndIsNotUsedAgain) {
  WinInetFtpClient client;
  WinInetFtpClient::Timeouts limits;
  // The whole session may take at most 1000 ms.
  limits.totalMs = 1000;
  client.SetTimeouts(limits);
  ASSERT_TRUE(client.Open(kFtpAgent));
  FtpLogin login;
  login.host = "127.0.0.1";
  login.port = EnvPort("FTP_STALL_PORT");
  login.user = "tester";
  login.password = "geheim";
  const auto start = std::chrono::steady_clock::now();
  const bool ok = client.Connect(login) && client.SetCurrentDirectory("htdocs");
  EXPECT_FALSE(ok);
  EXPECT_EQ(client.LastFailure(), InetFailure::kTimeout);
  // The limit ends the step well before the server's own 15 s.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << "not the server's 15 s";
  // A session that timed out stays failed: later steps fail at once with kTimeout.
  EXPECT_FALSE(client.SetCurrentDirectory("htdocs"));
  EXPECT_EQ(client.LastFailure(), InetFailure::kTimeout);
  // A new session starts afresh.
  ASSERT_TRUE(client.Open(kFtpAgent));
  login.port = EnvPort("FTP_PORT");
  EXPECT_TRUE(client.Connect(login));
  EXPECT_TRUE(client.SetCurrentDirectory("htdocs"));
  // The connection and the session are closed, in that order.
  client.CloseConnection();
  client.CloseInternet();
}

}  // namespace
}  // namespace telvira
