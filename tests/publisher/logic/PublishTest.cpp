// The publication step: the documents byte for byte as the FTP client finds them on disk,
// the call of the upload, the success text and the failure message, the local file's life,
// and where the document goes when the program folder cannot take it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "IpDocument.h"
#include "PublisherFakes.h"

namespace telvira::test {
namespace {

using Lines = std::vector<std::string>;

const std::string kVisit = "Visit www.brisolde.example - Your Freeware Source";

TEST(PublishIpDocument, DocumentsByteForByte) {
  struct Case {
    int linkType;
    std::string ip;
    std::string file;
    std::string bytes;
  };
  const std::vector<Case> cases{
      {0, "203.0.113.5", "netmeeting.cnf",
       "[ConferenceShortcut]\r\nConfName = 203.0.113.5\r\nAddress = 203.0.113.5\r\n"
       "CallFlags = 65551\r\nTransport = 1\r\nComment1 = Made with Telvira 1.99\r\n"
       "Comment2 = " +
           kVisit},
      {1, "203.0.113.5", "netmeeting.txt",
       "<a href='callto:203.0.113.5'><!-- Link auto-generated with Telvira 1.99 - " + kVisit +
           " -->"},
      // The address goes through the formatter like the template: "%2" and escapes change.
      {1, "1.2%2\\n3", "netmeeting.txt",
       "<a href='callto:1.2Telvira\r3'><!-- Link auto-generated with Telvira 1.99 - " + kVisit +
           " -->"},
      // Written in Windows-1252: one byte per character.
      {1, "Zürich", "netmeeting.txt",
       "<a href='callto:Z\xFCrich'><!-- Link auto-generated with Telvira 1.99 - " + kVisit +
           " -->"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file + " for " + c.ip);
    MainRig rig;
    rig.Start(0, 0, c.linkType);
    rig.m().PublishIpDocument(c.ip);
    ASSERT_EQ(rig.ftp.uploads.size(), 1u);
    const auto& upload = rig.ftp.uploads[0];
    EXPECT_EQ(upload.bytes, c.bytes);
    EXPECT_EQ(upload.remoteFile, c.file);
    EXPECT_EQ(upload.localFile, rig.dir / c.file);
    EXPECT_TRUE(upload.binary);
    EXPECT_FALSE(std::filesystem::exists(upload.localFile));
  }
}

TEST(PublishIpDocument, TheTemplatesAsStored) {
  EXPECT_EQ(kConferenceShortcutTemplate,
            "[ConferenceShortcut]\\n\\lConfName = %1\\n\\lAddress = %1\\n\\lCallFlags = "
            "65551\\n\\lTransport = 1\\n\\lComment1 = Made with %2 %3\\n\\lComment2 = %4");
  EXPECT_EQ(kSsiSnippetTemplate,
            "<a href='callto:%1'><!-- Link auto-generated with %2 %3 - %4 -->");
}

TEST(PublishIpDocument, UploadGetsTheFieldsAsTheyStandInActiveModeAndBinaryType) {
  struct Case {
    std::string server, dir, user, password;
    Lines calls;
  };
  const std::vector<Case> cases{
      {" ftp.example.org ",
       "htdocs/call",
       " hans",
       "geheim 123 ",
       {"Open(ZKFTPSingleFileUpload)", "Connect( ftp.example.org ,0, hans,geheim 123 ,passive=0)",
        "SetCurrentDirectory(htdocs/call)", "PutFile(netmeeting.cnf,binary=1)", "CloseConnection",
        "CloseInternet"}},
      {"ftp.example.org",
       "",
       "",
       "",
       {"Open(ZKFTPSingleFileUpload)", "Connect(ftp.example.org,0,,,passive=0)",
        "PutFile(netmeeting.cnf,binary=1)", "CloseConnection", "CloseInternet"}},
  };
  for (const auto& c : cases) {
    MainRig rig;
    rig.Start();
    rig.m().FtpTB[0].SetText(c.server);
    rig.m().FtpTB[1].SetText(c.dir);
    rig.m().FtpTB[2].SetText(c.user);
    rig.m().FtpTB[3].SetText(c.password);
    rig.m().PublishIpDocument("203.0.113.5");
    EXPECT_EQ(rig.ftp.calls, c.calls);
  }
}

TEST(PublishIpDocument, SuccessShowsTheTimeAndLeavesNoFile) {
  MainRig rig;
  rig.Start();
  rig.clock.now = {2027, 1, 2, 7, 5, 3};
  rig.m().HandleIpResult("203.0.113.5");
  EXPECT_EQ(rig.statusBar.history.back(),
            "Die aktuelle IP lautet 203.0.113.5, IP-Daten hochgeladen [07:05:03]");
  EXPECT_TRUE(rig.messageBox.shown.empty());
  EXPECT_FALSE(rig.DocumentLeftInProgramFolder());
}

TEST(PublishIpDocument, FailureShowsTheResultAndLeavesNoFile) {
  MainRig rig;
  rig.Start();
  rig.ftp.failAt = "PutFile";
  rig.ftp.failure = InetFailure::kServerRefused;
  rig.ftp.lastResponse = "553 Could not create file.";
  bool fileDuringMessage = true;
  rig.messageBox.whileOpen = [&] { fileDuringMessage = rig.DocumentLeftInProgramFolder(); };

  rig.m().HandleIpResult("203.0.113.5");

  ASSERT_EQ(rig.messageBox.shown.size(), 1u);
  EXPECT_EQ(rig.messageBox.shown[0].text,
            "Beim FTP-Upload der IP-Daten kam es zu folgendem Problem:\r\n\r\nFtpPutFile error "
            "code: 12003 Message: Es wurden erweiterte Fehlerinformationen zurückgegeben."
            "\r\n\r\n553 Could not create file.");
  EXPECT_EQ(rig.messageBox.shown[0].style, 16);
  EXPECT_EQ(rig.statusBar.history.back(), Starting("203.0.113.5"));  // kept as it was
  EXPECT_FALSE(fileDuringMessage);
  EXPECT_FALSE(rig.DocumentLeftInProgramFolder());
}

TEST(PublishIpDocument, LastingFailureInTimerModeComesAgainOnEveryDueTick) {
  MainRig rig;
  rig.addresses.addresses = {"80.1.2.3"};
  rig.Start(/*updateType=*/1);
  rig.ftp.failAt = "Connect";
  rig.ftp.failure = InetFailure::kCannotConnect;
  rig.Ticks(60);
  EXPECT_EQ(rig.MessageStyles(), (std::vector<int>{16, 16}));
  EXPECT_FALSE(rig.DocumentLeftInProgramFolder());
}

TEST(PublishIpDocument, FailedUploadInAutomaticModeIsNotRetriedForTheSameAddress) {
  MainRig rig;
  rig.addresses.addresses = {"80.1.2.3"};
  rig.Start(/*updateType=*/0);
  rig.ftp.failAt = "Connect";
  rig.Ticks(30);
  EXPECT_EQ(rig.messageBox.shown.size(), 1u);
  rig.m().Command1[4].Click();  // only "Man. Update" tries again
  EXPECT_EQ(rig.messageBox.shown.size(), 2u);
}

TEST(PublishIpDocument, StaleReadOnlyDocumentIsReplacedAndRemoved) {
  MainRig rig;
  rig.Start();
  const std::string stale = rig.dir / "netmeeting.cnf";
  { std::ofstream(stale) << "stale"; }
  std::filesystem::permissions(stale, std::filesystem::perms::owner_read);
  rig.m().PublishIpDocument("203.0.113.5");
  ASSERT_EQ(rig.ftp.uploads.size(), 1u);
  EXPECT_TRUE(
      rig.ftp.uploads[0].bytes.starts_with("[ConferenceShortcut]\r\nConfName = 203.0.113.5"));
  EXPECT_FALSE(std::filesystem::exists(stale));
}

TEST(PublishIpDocument, UnwritableProgramFolderUsesTheCacheFolder) {
  struct Case {
    std::string name;
    bool xdgSet;  // else HOME/.cache
  };
  for (const Case& c : {Case{"XDG_CACHE_HOME", true}, Case{"HOME", false}}) {
    SCOPED_TRACE(c.name);
    TempDir cache;
    MainRig rig;
    // A program folder that cannot be written to: a path below a regular file.
    { std::ofstream(rig.dir / "file") << "x"; }
    rig.app.exePath = rig.dir / "file/telvira";
    const std::string xdg = cache / "xdg";
    std::map<std::string, std::string> environment = {{"HOME", cache.path()}};
    if (c.xdgSet) environment["XDG_CACHE_HOME"] = xdg;
    rig.app.folders = zk::fake::FoldersFrom(environment);
    const std::string folder = c.xdgSet ? xdg + "/Telvira" : cache / ".cache/Telvira";
    rig.Start();

    rig.m().HandleIpResult("203.0.113.5");

    ASSERT_EQ(rig.ftp.uploads.size(), 1u);
    EXPECT_EQ(rig.ftp.uploads[0].localFile, folder + "/netmeeting.cnf");
    EXPECT_TRUE(rig.ftp.uploads[0].bytes.starts_with("[ConferenceShortcut]\r\n"));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_FALSE(std::filesystem::exists(folder + "/netmeeting.cnf"));
    EXPECT_EQ(rig.statusBar.history.back(), Uploaded("203.0.113.5"));
    EXPECT_TRUE(rig.messageBox.shown.empty());
  }
}

TEST(PublishIpDocument, FolderNamedLikeTheDocumentIsLeftAlone) {
  TempDir cache;
  MainRig rig;
  rig.app.folders = zk::fake::FoldersFrom({{"XDG_CACHE_HOME", cache.path()}});
  rig.Start();
  std::filesystem::create_directory(rig.dir / "netmeeting.cnf");
  rig.m().PublishIpDocument("203.0.113.5");
  ASSERT_EQ(rig.ftp.uploads.size(), 1u);
  EXPECT_EQ(rig.ftp.uploads[0].localFile, cache / "Telvira/netmeeting.cnf");
  EXPECT_TRUE(std::filesystem::is_directory(rig.dir / "netmeeting.cnf"));
}

TEST(PublishIpDocument, DocumentThatCannotBeWrittenAnywhereGivesAMessageAndNoUpload) {
  struct Case {
    std::string name;
    bool blockCache;  // else no cache folder is known at all
  };
  for (const Case& c : {Case{"cache blocked", true}, Case{"no cache folder", false}}) {
    SCOPED_TRACE(c.name);
    MainRig rig;
    { std::ofstream(rig.dir / "file") << "x"; }
    rig.app.exePath = rig.dir / "file/telvira";
    const std::string blocked = rig.dir / "file/cache";
    rig.app.folders =
        c.blockCache
            ? zk::fake::FoldersFrom({{"XDG_CACHE_HOME", blocked}, {"HOME", rig.dir.path()}})
            : zk::fake::FoldersFrom({});  // neither HOME nor a password database entry
    rig.Start();

    rig.m().HandleIpResult("203.0.113.5");

    ASSERT_EQ(rig.messageBox.shown.size(), 1u);
    const auto& text = rig.messageBox.shown[0].text;
    EXPECT_TRUE(
        text.starts_with("Die IP-Daten konnten nicht in eine Datei geschrieben werden, "
                         "daher unterbleibt der FTP-Upload:\r\n\r\n"))
        << text;
    EXPECT_NE(text.find(rig.dir / "file/netmeeting.cnf"), std::string::npos) << text;
    if (c.blockCache) {
      EXPECT_NE(text.find(blocked), std::string::npos) << text;
    }
    EXPECT_EQ(rig.messageBox.shown[0].style, 16);
    EXPECT_TRUE(rig.ftp.calls.empty());
    EXPECT_EQ(rig.statusBar.history.back(), Starting("203.0.113.5"));
    // The program goes on: the next update tries again.
    rig.m().HandleIpResult("203.0.113.5");
    EXPECT_EQ(rig.messageBox.shown.size(), 2u);
  }
}

TEST(PublishIpDocument, PasswordNeverAppearsInStatusOrMessages) {
  MainRig rig;
  rig.Start();
  rig.m().HandleIpResult("203.0.113.5");  // success
  rig.ftp.failAt = "Connect";
  rig.ftp.failure = InetFailure::kServerRefused;
  rig.ftp.lastResponse = std::string("530 PASS ") + kPassword + " refused";
  rig.m().HandleIpResult("203.0.113.6");  // failure quoting the password
  rig.m().Command1[1].Click();
  rig.m().FtpTB[0].SetText("");
  rig.m().RunIpUpdate();

  ASSERT_EQ(rig.messageBox.shown.size(), 3u);
  EXPECT_NE(rig.messageBox.shown[0].text.find("530 PASS ******** refused"), std::string::npos);
  for (const auto& m : rig.messageBox.shown) EXPECT_EQ(m.text.find(kPassword), std::string::npos);
  for (const auto& s : rig.statusBar.history) EXPECT_EQ(s.find(kPassword), std::string::npos);
}

}  // namespace
}  // namespace telvira::test
