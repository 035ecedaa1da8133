// The publication step: the documents byte for byte as the FTP client finds them on disk,
// the call of the upload, the success text and the failure message, the local file's life,
// and where the document goes when the program folder cannot take it.
#include <gtest/gtest.h>

#include <algorithm>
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
    // Stored under a temporary name, then renamed over the published one.
    EXPECT_EQ(upload.remoteFile, "." + c.file + ".part");
    EXPECT_EQ(rig.ftp.stored, (std::map<std::string, std::string>{{c.file, c.bytes}}));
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
        "SetCurrentDirectory(htdocs/call)", "PutFile(.netmeeting.cnf.part,binary=1)",
        "RenameFile(.netmeeting.cnf.part,netmeeting.cnf)", "CloseConnection", "CloseInternet"}},
      {"ftp.example.org",
       "",
       "",
       "",
       {"Open(ZKFTPSingleFileUpload)", "Connect(ftp.example.org,0,,,passive=0)",
        "PutFile(.netmeeting.cnf.part,binary=1)", "RenameFile(.netmeeting.cnf.part,netmeeting.cnf)",
        "CloseConnection", "CloseInternet"}},
      // The server field may name a port (an IPv6 address in brackets).
      {"[2001:db8::5]:2121",
       "",
       "hans",
       "",
       {"Open(ZKFTPSingleFileUpload)", "Connect(2001:db8::5,2121,hans,,passive=0)",
        "PutFile(.netmeeting.cnf.part,binary=1)", "RenameFile(.netmeeting.cnf.part,netmeeting.cnf)",
        "CloseConnection", "CloseInternet"}},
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
  // The newest failure stands in the status text, and when the next try comes.
  EXPECT_EQ(rig.statusBar.history.back(),
            "Beim FTP-Upload der IP-Daten kam es zu einem Problem [21:09:49]: FtpPutFile error "
            "code: 12003 Message: Es wurden erweiterte Fehlerinformationen zurückgegeben. 553 "
            "Could not create file. - nächster Versuch in 5 s");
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

int ConnectCalls(const FakeFtpClient& ftp) {
  return static_cast<int>(std::count_if(ftp.calls.begin(), ftp.calls.end(),
                                        [](const auto& c) { return c.rfind("Connect(", 0) == 0; }));
}

// Automatic mode: a failed upload is tried again at later watch passes, after 1, 2, 4, ... passes
// and at most every 60 passes, until it succeeds; then the address counts as published.
TEST(PublishIpDocument, AFailedUploadInAutomaticModeIsTriedAgainBackingOff) {
  MainRig rig;
  rig.addresses.addresses = {"80.1.2.3"};
  rig.Start(/*updateType=*/0);
  rig.ftp.failAt = "Connect";
  std::vector<int> tries;
  std::vector<std::string> nextTry;
  for (int tick = 1; tick <= 700; ++tick) {
    const int before = ConnectCalls(rig.ftp);
    rig.Ticks(1);
    if (ConnectCalls(rig.ftp) == before) continue;
    tries.push_back(tick);
    const std::string status = rig.statusBar.StatusText();
    nextTry.push_back(status.substr(status.rfind(" - ") + 3));
  }
  EXPECT_EQ(tries, (std::vector<int>{5, 10, 20, 40, 80, 160, 320, 620}));
  EXPECT_EQ(nextTry, (Lines{"nächster Versuch in 5 s", "nächster Versuch in 10 s",
                            "nächster Versuch in 20 s", "nächster Versuch in 40 s",
                            "nächster Versuch in 80 s", "nächster Versuch in 160 s",
                            "nächster Versuch in 300 s", "nächster Versuch in 300 s"}));
  EXPECT_EQ(rig.messageBox.shown.size(), tries.size());
  EXPECT_TRUE(rig.statusBar.StatusText().starts_with(
      "Beim FTP-Upload der IP-Daten kam es zu einem Problem [21:09:49]: InternetConnect error "
      "code: 12003 Message: Es wurden erweiterte Fehlerinformationen zurückgegeben. "))
      << rig.statusBar.StatusText();
  EXPECT_EQ(rig.desktop.calls.back(), "NotifyIconModify(0,Telvira: FTP-Upload fehlgeschlagen)");

  // The server is back: the next try publishes, and nothing more is tried for this address.
  rig.ftp.failAt.clear();
  rig.Ticks(300);  // up to tick 1000: the try at tick 920
  EXPECT_EQ(ConnectCalls(rig.ftp), 9);
  EXPECT_EQ(rig.ftp.stored.count("netmeeting.cnf"), 1u);
  EXPECT_EQ(rig.statusBar.StatusText(), Uploaded("80.1.2.3"));
  EXPECT_EQ(rig.desktop.calls.back(), "NotifyIconModify(0,Telvira)");
  rig.Ticks(700);
  EXPECT_EQ(ConnectCalls(rig.ftp), 9);
}

// A new address is published at the next pass, whatever the backing off of the old one; and
// without a complete login nothing is tried again by itself.
TEST(PublishIpDocument, ANewAddressStartsAfreshAndAnIncompleteLoginIsNotRetried) {
  MainRig rig;
  rig.addresses.addresses = {"80.1.2.3"};
  rig.Start(/*updateType=*/0);
  rig.ftp.failAt = "Connect";
  rig.Ticks(45);  // tries at 5, 10, 20, 40
  EXPECT_EQ(ConnectCalls(rig.ftp), 4);
  rig.addresses.addresses = {"80.1.2.4"};
  rig.Ticks(5);
  EXPECT_EQ(ConnectCalls(rig.ftp), 5);
  EXPECT_EQ(rig.m().RetryBackoff(), 2) << "backing off starts again for the new address";

  MainRig noLogin;
  noLogin.addresses.addresses = {"80.1.2.3"};
  noLogin.m().Form_Load();
  noLogin.Ticks(200);
  EXPECT_EQ(noLogin.MessageTexts(), Lines{kLoginIncompleteMessage}) << "once, for the new address";
  EXPECT_TRUE(noLogin.ftp.calls.empty());
}

// Timer mode tries every due tick anyway; its failure says when that is.
TEST(PublishIpDocument, AFailureInTimerModeNamesTheNextDueTick) {
  MainRig rig;
  rig.addresses.addresses = {"80.1.2.3"};
  rig.Start(/*updateType=*/1);
  rig.ftp.failAt = "PutFile";
  rig.Ticks(30);
  EXPECT_TRUE(rig.statusBar.StatusText().ends_with(" - nächster Versuch in 30 s"))
      << rig.statusBar.StatusText();
  rig.m().TickCount = 17;
  rig.m().Command1[4].Click();
  EXPECT_TRUE(rig.statusBar.StatusText().ends_with(" - nächster Versuch in 13 s"))
      << rig.statusBar.StatusText();
}

// The upload runs on the FTP worker; the window waits for it through the event pump, so ticks
// and clicks go on meanwhile. No second upload starts then, and its address is not lost: the
// watch publishes it once the first upload is through.
TEST(PublishIpDocument, TicksAndClicksGoOnWhileTheUploadRunsAndNoSecondOneStarts) {
  MainRig rig;
  rig.addresses.addresses = {"80.1.2.3"};
  rig.Start(/*updateType=*/0);
  rig.ftpWorker.waitsPerJob = 40;
  std::vector<bool> busyDuringWaits;
  rig.eventPump.onWait = [&] {
    busyDuringWaits.push_back(rig.m().UploadBusy());
    rig.Ticks(1);  // a tick comes while the upload runs
    if (busyDuringWaits.size() == 3) rig.addresses.addresses = {"80.1.2.4"};
    if (busyDuringWaits.size() == 4) rig.m().Command1[4].Click();  // "Man. Update"
    rig.ftpWorker.Advance();
  };
  rig.Ticks(5);  // the first watch pass: 80.1.2.3, its upload takes 40 waits

  EXPECT_EQ(rig.ftpWorker.starts, 1) << "the manual update started no second upload";
  ASSERT_EQ(busyDuringWaits.size(), 40u);
  EXPECT_TRUE(
      std::all_of(busyDuringWaits.begin(), busyDuringWaits.end(), [](bool busy) { return busy; }));
  EXPECT_EQ(rig.m().TickCount, 45) << "the ticks went on during the upload";
  // The watch pass that started the upload was still running: the new address is for the next
  // pass, which publishes it.
  EXPECT_EQ(rig.m().LastIp, "80.1.2.3");
  EXPECT_EQ(rig.m().PublishedFor(), "80.1.2.3");
  rig.ftpWorker.waitsPerJob = 0;
  rig.Ticks(5);
  EXPECT_EQ(rig.ftpWorker.starts, 2);
  EXPECT_EQ(rig.ftp.stored.at("netmeeting.cnf").find("Address = 80.1.2.4") != std::string::npos,
            true);
  EXPECT_EQ(rig.m().PublishedFor(), "80.1.2.4");
  EXPECT_TRUE(rig.messageBox.shown.empty());
}

// The program ends while an upload runs (a signal, a logout, "Ende"): the settings are stored,
// the upload is given up without a question, and nothing of it is reported afterwards.
TEST(PublishIpDocument, AnEndWhileTheUploadRunsStoresTheSettingsAndGivesTheUploadUp) {
  MainRig rig;
  rig.Start(/*updateType=*/0);
  rig.ftpWorker.waitsPerJob = 1000;  // a server that hangs
  int waits = 0;
  rig.messageBox.answers = {zk::kAnswerCancel};  // no beta mail
  rig.eventPump.onWait = [&] {
    if (++waits == 3) rig.window.RequestClose(zk::kUnloadSessionEnd);
    rig.ftpWorker.Advance();
  };
  rig.m().HandleIpResult("203.0.113.5");

  EXPECT_EQ(waits, 3);
  EXPECT_TRUE(rig.m().Ended());
  EXPECT_EQ(rig.ftpWorker.cancels, 1);
  EXPECT_TRUE(rig.ftp.aborted);
  EXPECT_FALSE(rig.m().UploadBusy());
  EXPECT_EQ(rig.MessageStyles(), std::vector<int>{zk::kMsgOkCancelStop}) << "the beta report only";
  EXPECT_TRUE(rig.settings.Stored("FTP").has_value());
  EXPECT_EQ(rig.statusBar.StatusText(), Starting("203.0.113.5")) << "nothing reported after";
  EXPECT_FALSE(rig.DocumentLeftInProgramFolder());
}

// Repeated failures do not stack up boxes: a notice that is open is not opened again while it
// is; a different one is.
TEST(PublishIpDocument, AnOpenNoticeIsNotOpenedASecondTime) {
  MainRig rig;
  rig.Start(/*updateType=*/1);
  rig.addresses.addresses = {"80.1.2.3"};
  rig.ftp.failAt = "Connect";
  int nested = 0;
  rig.messageBox.whileOpen = [&] {
    if (nested++ > 0) return;
    rig.Ticks(30);  // the same failure again
    rig.ftp.failure = InetFailure::kCannotConnect;
    rig.Ticks(30);  // a different failure
  };
  rig.Ticks(30);
  ASSERT_EQ(rig.messageBox.shown.size(), 2u);
  EXPECT_NE(rig.messageBox.shown[0].text, rig.messageBox.shown[1].text);
  EXPECT_NE(rig.messageBox.shown[1].text.find("12029"), std::string::npos);
  EXPECT_EQ(rig.ftp.calls.size() > 6, true);
  EXPECT_EQ(std::count_if(rig.ftp.calls.begin(), rig.ftp.calls.end(),
                          [](const auto& c) { return c.rfind("Connect(", 0) == 0; }),
            3);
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

#ifndef _WIN32
// Linux only: the folders come from the XDG variables here.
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
#endif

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
