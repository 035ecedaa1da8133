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

struct Outcome {
  std::atomic<bool> done{false};
  bool failed = false;
  std::string result;
  InetFailure failure = InetFailure::kNone;
};

class WinInetFtpClientTest : public ::testing::Test {
 protected:
  WinInetFtpClientTest()
      : root_(WinePath(Env("FTP_ROOT"))),
        log_(WinePath(Env("FTP_LOG"))),
        local_(nettest::TemporaryFolder() + "\\netmeeting.txt") {
    nettest::WriteFileBytes(local_, "<a href='callto:203.0.113.5'>Anrufen</a>\r\n");
  }

  // Uploads the local file as the publication does, on the FTP worker.
  std::shared_ptr<Outcome> Upload(const std::string& server, const std::string& password,
                                  const std::string& remoteDir, const std::string& localFile = {}) {
    auto out = std::make_shared<Outcome>();
    const std::string local = localFile.empty() ? local_ : localFile;
    EXPECT_TRUE(worker_.Start([=](FtpClientPort& ftp) {
      SimpleFtpMod upload(ftp);
      out->failed = upload.FtpSingleFileUpload(server, "tester", password, false, true, local,
                                               remoteDir, "netmeeting.txt", out->result);
      out->failure = ftp.LastFailure();
      out->done = true;
    }));
    EXPECT_TRUE(PumpUntil([&] { return !worker_.Running(); }, 60s));
    return out;
  }

  std::string Server() const { return "127.0.0.1:" + std::to_string(EnvPort("FTP_PORT")); }
  std::string CommandLog() const { return ReadFileBytes(log_); }

  ThreadFtpWorker worker_{&WinInetFtpClient::Make};
  std::string root_;
  std::string log_;
  std::string local_;
};

TEST_F(WinInetFtpClientTest, TheUploadReplacesTheDocumentInOneStep) {
  nettest::WriteFileBytes(root_ + "\\htdocs\\netmeeting.txt", "alt");
  const auto out = Upload(Server(), "geheim", "htdocs");
  ASSERT_TRUE(out->done);
  EXPECT_FALSE(out->failed) << out->result;
  EXPECT_EQ(out->result, "OK");
  EXPECT_EQ(ReadFileBytes(root_ + "\\htdocs\\netmeeting.txt"),
            "<a href='callto:203.0.113.5'>Anrufen</a>\r\n")
      << "binary: the bytes as they are";
  EXPECT_FALSE(nettest::FileExists(root_ + "\\htdocs\\.netmeeting.txt.part"));
  // Stored under the temporary name, then renamed over the document.
  const std::string log = CommandLog();
  const auto stor = log.find("STOR .netmeeting.txt.part");
  const auto rnfr = log.find("RNFR .netmeeting.txt.part");
  const auto rnto = log.find("RNTO netmeeting.txt");
  ASSERT_NE(stor, std::string::npos) << log;
  ASSERT_NE(rnfr, std::string::npos) << log;
  ASSERT_NE(rnto, std::string::npos) << log;
  EXPECT_LT(stor, rnfr);
  EXPECT_LT(rnfr, rnto);
  EXPECT_EQ(log.find("STOR netmeeting.txt"), std::string::npos) << "never stored in place";
}

TEST_F(WinInetFtpClientTest, RefusalsGiveTheFailureTextWithTheServersReply) {
  struct Case {
    const char* what;
    std::string password;
    std::string remoteDir;
    std::string start;  // the failure text's beginning
    std::string reply;  // a part of the server's reply that the text carries
  };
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
    EXPECT_EQ(out->result.find(c.password == "falsch" ? "falsch" : "geheim"), std::string::npos)
        << "the password never stands in the text";
  }
  EXPECT_FALSE(nettest::FileExists(root_ + "\\fehlt"));
}

TEST_F(WinInetFtpClientTest, AMissingLocalFileFailsBeforeAnythingIsStored) {
  const auto stores = [&] {
    const std::string log = CommandLog();
    int n = 0;
    for (auto at = log.find("STOR "); at != std::string::npos; at = log.find("STOR ", at + 1)) ++n;
    return n;
  };
  const int before = stores();
  const auto out = Upload(Server(), "geheim", "htdocs", local_ + ".fehlt");
  ASSERT_TRUE(out->done);
  EXPECT_TRUE(out->failed);
  EXPECT_EQ(out->result,
            "FtpPutFile error code: 2 Message: Das System kann die angegebene Datei nicht "
            "finden.\r\n");
  EXPECT_EQ(stores(), before) << "nothing stored by this upload";
}

TEST_F(WinInetFtpClientTest, SecureTransportsAreRefusedAtOnceWithNothingSent) {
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
    EXPECT_EQ(CommandLog(), before) << "nothing reached the server";
  }
}

TEST_F(WinInetFtpClientTest, CancelGivesUpAJobThatHangsOnAStalledServer) {
  const std::string stallLog = WinePath(Env("FTP_STALL_LOG"));
  auto out = std::make_shared<Outcome>();
  const std::string server = "127.0.0.1:" + std::to_string(EnvPort("FTP_STALL_PORT"));
  const std::string local = local_;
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
  ASSERT_TRUE(PumpUntil([&] { return countLines() >= 3; }, 20s)) << ReadFileBytes(stallLog);
  nettest::PumpFor(300ms);
  ASSERT_TRUE(worker_.Running());
  ASSERT_FALSE(out->done);
  worker_.Cancel();
  EXPECT_FALSE(worker_.Running());
  // The aborted client ends the job on its own thread at once (the server would keep it).
  ASSERT_TRUE(PumpUntil([&] { return out->done.load(); }, 5s));
  EXPECT_TRUE(out->failed);
  EXPECT_EQ(out->failure, InetFailure::kCancelled);
  EXPECT_NE(out->result.find(" error code: 12017 Message: Der Vorgang wurde abgebrochen."),
            std::string::npos)
      << out->result;
}

TEST_F(WinInetFtpClientTest, AbortFromAnotherThreadFailsTheRunningStepAndEveryLaterOne) {
  WinInetFtpClient client;
  ASSERT_TRUE(client.Open(kFtpAgent));
  FtpLogin login;
  login.host = "127.0.0.1";
  login.port = EnvPort("FTP_STALL_PORT");
  login.user = "tester";
  login.password = "geheim";
  std::atomic<bool> ended{false};
  bool connected = true;
  std::thread step([&] {
    connected = client.Connect(login) && client.SetCurrentDirectory("htdocs");
    ended = true;
  });
  std::this_thread::sleep_for(1s);
  EXPECT_FALSE(ended.load()) << "the step waits for the stalled server";
  client.Abort();
  const auto limit = std::chrono::steady_clock::now() + 5s;
  while (!ended && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(ended.load());
  step.join();
  EXPECT_FALSE(connected);
  EXPECT_EQ(client.LastFailure(), InetFailure::kCancelled);
  EXPECT_FALSE(client.DeleteFile("x"));
  EXPECT_FALSE(client.Open(kFtpAgent));
  EXPECT_EQ(client.LastFailure(), InetFailure::kCancelled);
}

}  // namespace
}  // namespace telvira
