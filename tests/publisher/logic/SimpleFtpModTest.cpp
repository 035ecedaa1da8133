// SimpleFtpMod: the steps of one upload, the progress words in the result text, and the
// failure texts of each failing step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PublisherFakes.h"
#include "SimpleFtpMod.h"

namespace telvira::test {
namespace {

using Lines = std::vector<std::string>;

struct FtpRig {
  FakeFtpClient ftp;
  SimpleFtpMod mod{ftp};
  std::string result = "(before)";
  FtpRig() { ftp.watchedResult = &result; }
  bool Upload(const std::string& dir, bool active = true, bool binary = true) {
    return mod.FtpSingleFileUpload(kServer, kUser, kPassword, active, binary, "/tmp/doc.cnf", dir,
                                   "netmeeting.cnf", result);
  }
};

TEST(SimpleFtpMod, SuccessGoesThroughEveryProgressWord) {
  struct Case {
    std::string dir;
    Lines calls;
    Lines resultAtStep;
  };
  const std::string connect = "Connect(ftp.example.org,0,hans,geheim123,passive=0)";
  const std::vector<Case> cases{
      {"htdocs/call",
       {"Open(ZKFTPSingleFileUpload)", connect, "SetCurrentDirectory(htdocs/call)",
        "PutFile(netmeeting.cnf,binary=1)", "CloseConnection", "CloseInternet"},
       {"(before)", "Got handle", "Connected", "RemoteDir = htdocs/call", "Uploaded netmeeting.cnf",
        "Disonnected"}},
      // No directory: no change of directory; the file lands in the login directory.
      {"",
       {"Open(ZKFTPSingleFileUpload)", connect, "PutFile(netmeeting.cnf,binary=1)",
        "CloseConnection", "CloseInternet"},
       {"(before)", "Got handle", "Connected", "Uploaded netmeeting.cnf", "Disonnected"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("directory '" + c.dir + "'");
    FtpRig rig;
    EXPECT_FALSE(rig.Upload(c.dir));
    EXPECT_EQ(rig.result, "OK");
    EXPECT_EQ(rig.ftp.calls, c.calls);
    EXPECT_EQ(rig.ftp.resultAtStep, c.resultAtStep);
  }
}

TEST(SimpleFtpMod, SwitchesChooseModeAndTransferType) {
  struct Case {
    bool active, binary;
    std::string connect, put;
  };
  const std::vector<Case> cases{
      {true, true, "passive=0", "binary=1"},
      {false, true, "passive=1", "binary=1"},
      {true, false, "passive=0", "binary=0"},
      {false, false, "passive=1", "binary=0"},
  };
  for (const auto& c : cases) {
    FtpRig rig;
    EXPECT_FALSE(rig.Upload("", c.active, c.binary));
    EXPECT_NE(rig.ftp.calls[1].find(c.connect), std::string::npos) << rig.ftp.calls[1];
    EXPECT_NE(rig.ftp.calls[2].find(c.put), std::string::npos) << rig.ftp.calls[2];
  }
}

TEST(SimpleFtpMod, EmptyLoginIsPassedUnchanged) {
  FtpRig rig;
  EXPECT_FALSE(
      rig.mod.FtpSingleFileUpload("", "", "", true, true, "/tmp/x", "", "x.txt", rig.result));
  EXPECT_EQ(rig.ftp.calls[1], "Connect(,0,,,passive=0)");
}

TEST(SimpleFtpMod, EachFailingStepGivesItsTextAndClosesWhatWasOpened) {
  struct Case {
    std::string failAt;
    int number;
    std::string response;
    std::string text;
    Lines calls;
  };
  const Lines opened{"Open(ZKFTPSingleFileUpload)",
                     "Connect(ftp.example.org,0,hans,geheim123,passive=0)"};
  const auto with = [&](Lines tail) {
    Lines all = opened;
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
  };
  const std::vector<Case> cases{
      {"Open",
       12001,
       "",
       "InternetOpen error code: 12001 Message: Es sind keine weiteren Handles verfügbar.\r\n",
       {"Open(ZKFTPSingleFileUpload)"}},
      {"Connect", 12007, "",
       "InternetConnect error code: 12007 Message: Der Servername oder die Serveradresse "
       "konnte nicht verarbeitet werden.\r\n",
       with({"CloseInternet"})},
      {"Connect", 12003, "530 Login incorrect.",
       "InternetConnect error code: 12003 Message: Es wurden erweiterte Fehlerinformationen "
       "zurückgegeben.\r\n\r\n530 Login incorrect.",
       with({"CloseInternet"})},
      {"SetCurrentDirectory", 12003, "550 htdocs: No such file or directory.",
       "FtpSetCurrentDirectory error code: 12003 Message: Es wurden erweiterte "
       "Fehlerinformationen zurückgegeben.\r\n\r\n550 htdocs: No such file or directory.",
       with({"SetCurrentDirectory(htdocs)", "CloseConnection", "CloseInternet"})},
      {"PutFile", 12003, "553 Could not create file.\r\n",
       "FtpPutFile error code: 12003 Message: Es wurden erweiterte Fehlerinformationen "
       "zurückgegeben.\r\n\r\n553 Could not create file.\r\n",
       with({"SetCurrentDirectory(htdocs)", "PutFile(netmeeting.cnf,binary=1)", "CloseConnection",
             "CloseInternet"})},
      {"PutFile", 12002, "426 ignored",
       "FtpPutFile error code: 12002 Message: Das Zeitlimit für die Anforderung wurde "
       "überschritten.\r\n",
       with({"SetCurrentDirectory(htdocs)", "PutFile(netmeeting.cnf,binary=1)", "CloseConnection",
             "CloseInternet"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failAt + " " + std::to_string(c.number));
    FtpRig rig;
    rig.ftp.failAt = c.failAt;
    rig.ftp.errorNumber = c.number;
    rig.ftp.lastResponse = c.response;
    EXPECT_TRUE(rig.Upload("htdocs"));
    EXPECT_EQ(rig.result, c.text);
    EXPECT_EQ(rig.ftp.calls, c.calls);
  }
}

TEST(SimpleFtpMod, FtpErrorTextCutsBuffersAtNul) {
  struct Case {
    int number;
    std::string message;
    std::string response;
    std::string text;
  };
  const std::vector<Case> cases{
      {4711, "", "", "X error code: 4711 Message: "},
      {-1, "", "", "X error code: -1 Message: "},
      {12007, std::string("Name?\r\n\0garbage", 15), "", "X error code: 12007 Message: Name?\r\n"},
      {12003, "", std::string("530 Login incorrect.\0\0\0", 23),
       "X error code: 12003 Message: \r\n530 Login incorrect."},
  };
  for (const auto& c : cases) {
    FtpRig rig;
    rig.ftp.messages = {{c.number, c.message}};
    rig.ftp.lastResponse = c.response;
    EXPECT_EQ(rig.mod.FtpErrorText(c.number, "X"), c.text);
  }
}

TEST(SimpleFtpMod, PasswordQuotedByTheServerIsMasked) {
  struct Case {
    std::string password;
    std::string response;
    std::string tail;
  };
  const std::vector<Case> cases{
      {"geheim123", "530 User hans with password geheim123 refused",
       "530 User hans with password ******** refused"},
      {"geheim123", "530 geheim123geheim123", "530 ****************"},
      // A password of fewer than four characters cannot be told from ordinary text.
      {"abc", "530 abc", "530 abc"},
  };
  for (const auto& c : cases) {
    FtpRig rig;
    rig.ftp.failAt = "Connect";
    rig.ftp.errorNumber = 12003;
    rig.ftp.lastResponse = c.response;
    EXPECT_TRUE(rig.mod.FtpSingleFileUpload(kServer, kUser, c.password, true, true, "/tmp/x", "",
                                            "x", rig.result));
    EXPECT_TRUE(rig.result.ends_with("\r\n" + c.tail)) << rig.result;
  }
}

}  // namespace
}  // namespace telvira::test
