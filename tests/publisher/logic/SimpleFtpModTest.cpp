// SimpleFtpMod: the steps of one upload, the progress words in the result text, and the
// failure texts of each failing step.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "PublisherFakes.h"
#include "SimpleFtpMod.h"

namespace telvira::test {
namespace {

using Lines = std::vector<std::string>;

// Bundles a fake client, the upload operation built on it and the result text, which starts as
// "(before)" so the first progress word can be told apart from it. A fresh rig per case keeps the
// recorded calls, stored files and failure settings of one case out of the next. Upload fixes the
// local file and the published name. Its return value is false when the upload succeeded and true
// when it failed, as every test here reads it.
struct FtpRig {
  FakeFtpClient ftp;
  SimpleFtpMod mod{ftp};
  std::string result = "(before)";
  // Giving the fake the address of result lets it note, at each call it receives, the text the
  // upload had written there so far; resultAtStep is built from those notes.
  FtpRig() { ftp.watchedResult = &result; }
  // active=true reaches the client as passive=0, and binary reaches it as binary=1, as the Connect
  // and PutFile entries in the expected calls show.
  bool Upload(const std::string& dir, bool active = true, bool binary = true) {
    return mod.FtpSingleFileUpload(kServer, kUser, kPassword, active, binary, "/tmp/doc.cnf", dir,
                                   "netmeeting.cnf", result);
  }
};

// resultAtStep[i] is the result text at the moment call i arrived, so each progress word shows up
// one call after the step that wrote it. In the first case Open sees "(before)" and Connect sees
// "Got handle". The directory change sees "Connected", and both the put and the rename see
// "RemoteDir = htdocs/call". CloseConnection sees "Uploaded netmeeting.cnf", CloseInternet sees
// the disconnect word, and the final text is "OK".
TEST(SimpleFtpMod, SuccessGoesThroughEveryProgressWord) {
  struct Case {
    std::string dir;
    Lines calls;
    Lines resultAtStep;
  };
  // Port 0 here is what a server field without a port parses to; passive=0 follows from Upload's
  // default of active mode.
  const std::string connect = "Connect(ftp.example.org,0,hans,geheim123,passive=0)";
  const std::vector<Case> cases{
      // Stored under the temporary name, then renamed over the published one.
      {"htdocs/call",
       {"Open(ZKFTPSingleFileUpload)", connect, "SetCurrentDirectory(htdocs/call)",
        "PutFile(.netmeeting.cnf.part,binary=1)", "RenameFile(.netmeeting.cnf.part,netmeeting.cnf)",
        "CloseConnection", "CloseInternet"},
       {"(before)", "Got handle", "Connected", "RemoteDir = htdocs/call", "RemoteDir = htdocs/call",
        "Uploaded netmeeting.cnf", "Disonnected"}},
      // No directory: no change of directory; the file lands in the login directory.
      {"",
       {"Open(ZKFTPSingleFileUpload)", connect, "PutFile(.netmeeting.cnf.part,binary=1)",
        "RenameFile(.netmeeting.cnf.part,netmeeting.cnf)", "CloseConnection", "CloseInternet"},
       {"(before)", "Got handle", "Connected", "Connected", "Uploaded netmeeting.cnf",
        "Disonnected"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("directory '" + c.dir + "'");
    FtpRig rig;
    // False means success; after all the progress words the result text must end as "OK".
    EXPECT_FALSE(rig.Upload(c.dir));
    EXPECT_EQ(rig.result, "OK");
    EXPECT_EQ(rig.ftp.calls, c.calls);
    EXPECT_EQ(rig.ftp.resultAtStep, c.resultAtStep);
    // Only the published name is left on the fake server, holding the local file's bytes; the
    // temporary ".part" name is gone because the rename moved it.
    EXPECT_EQ(rig.ftp.stored, (std::map<std::string, std::string>{
                                  {"netmeeting.cnf", FakeFtpClient::ReadFile("/tmp/doc.cnf")}}));
  }
}

// A server that refuses to rename over the published file gets the file stored directly, as
// before, and the temporary file is removed; a failure of that direct store is the failure.
TEST(SimpleFtpMod, ARefusedRenameStoresTheFileDirectly) {
  // failing names fake calls that are made to fail, each with a number the fake reads; failed is
  // the expected return value of the upload. The second case adds PutFile, so that the direct
  // store after the refused rename fails as well.
  struct Case {
    std::map<std::string, int> failing;
    bool failed;
    Lines calls;
  };
  // The calls up to the refused rename are the same in both cases; with appends what follows them.
  const Lines start{
      "Open(ZKFTPSingleFileUpload)", "Connect(ftp.example.org,0,hans,geheim123,passive=0)",
      "PutFile(.netmeeting.cnf.part,binary=1)", "RenameFile(.netmeeting.cnf.part,netmeeting.cnf)"};
  const auto with = [&](Lines more) {
    Lines all = start;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  const std::vector<Case> cases{
      {{{"RenameFile", 0}},
       false,
       with({"PutFile(netmeeting.cnf,binary=1)", "DeleteFile(.netmeeting.cnf.part)",
             "CloseConnection", "CloseInternet"})},
      {{{"RenameFile", 0}, {"PutFile", 2}},
       true,
       with({"PutFile(netmeeting.cnf,binary=1)", "DeleteFile(.netmeeting.cnf.part)",
             "CloseConnection", "CloseInternet"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.failing));
    FtpRig rig;
    rig.ftp.failing = c.failing;
    // The server reply held after the refusal. It only shows in the result text when the direct
    // store fails, after the system text and a blank line.
    rig.ftp.lastResponse = "550 Rename refused.";
    EXPECT_EQ(rig.Upload(""), c.failed);
    EXPECT_EQ(rig.ftp.calls, c.calls);
    // A failing direct store is reported as a PutFile failure with number 12003, the
    // extended-information text, a blank line and the reply. A successful one leaves "OK",
    // although the rename before it had failed.
    EXPECT_EQ(rig.result, c.failed ? "FtpPutFile error code: 12003 Message: Es wurden erweiterte "
                                     "Fehlerinformationen zurückgegeben.\r\n\r\n550 Rename "
                                     "refused."
                                   : "OK");
    // Nothing of the temporary file stays on the server.
    EXPECT_EQ(rig.ftp.stored.count(".netmeeting.cnf.part"), 0u);
  }
}

// The server field: a host, a host with a port, an IPv6 address with or without brackets and
// port; a port that is no whole number from 1 to 65535 fails at the connection step.
TEST(SimpleFtpMod, TheServerFieldMayNameAPort) {
  // ok tells whether the field parses. host and port are the expected parse results, with port 0
  // for a field that names no port.
  struct Case {
    std::string field;
    bool ok;
    std::string host;
    int port;
  };
  // A bare IPv6 address is taken whole as the host with port 0, a bracketed one loses its
  // brackets, and spaces around a host stay in it. Ports 0, 65536, "21a" and "+21" are refused,
  // and so is an empty port. Also refused: an unclosed bracket, text after "]" that does not start
  // with ":", and a "]" without "[".
  const std::vector<Case> cases{
      {"ftp.example.org", true, "ftp.example.org", 0},
      {"ftp.example.org:2121", true, "ftp.example.org", 2121},
      {"192.0.2.7:21", true, "192.0.2.7", 21},
      {"[2001:db8::1]:990", true, "2001:db8::1", 990},
      {"[2001:db8::1]", true, "2001:db8::1", 0},
      {"2001:db8::1", true, "2001:db8::1", 0},
      {" ftp.example.org ", true, " ftp.example.org ", 0},
      {"ftp.example.org:0", false, "", 0},
      {"ftp.example.org:65536", false, "", 0},
      {"ftp.example.org:21a", false, "", 0},
      {"ftp.example.org:", false, "", 0},
      {"ftp.example.org:+21", false, "", 0},
      {"[2001:db8::1", false, "", 0},
      {"[2001:db8::1]21", false, "", 0},
      {"ftp]:21", false, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    std::string host;
    // Preset to -1, so that a valid field without a port is seen to set port to 0 rather than
    // leave it untouched.
    int port = -1;
    EXPECT_EQ(ParseFtpServer(c.field, host, port), c.ok);
    if (c.ok) {
      EXPECT_EQ(host, c.host);
      EXPECT_EQ(port, c.port);
    }
    // Each field also goes through a whole upload with an empty password. A field that parses
    // reaches Connect with the parsed host and port; one that does not fails with number 87 right
    // after Open.
    FtpRig rig;
    std::string result;
    const bool failed =
        rig.mod.FtpSingleFileUpload(c.field, "hans", "", true, true, "/tmp/x", "", "x.txt", result);
    EXPECT_EQ(failed, !c.ok);
    if (c.ok) {
      // calls[1] is the Connect entry, since Open is always the first call.
      EXPECT_EQ(rig.ftp.calls[1],
                "Connect(" + c.host + "," + std::to_string(c.port) + ",hans,,passive=0)");
    } else {
      EXPECT_EQ(result,
                "InternetConnect error code: 87 Message: Falscher Parameter: Eine Angabe ist "
                "ungültig oder enthält einen Zeilenumbruch oder ein NUL-Zeichen.\r\n");
      // A refused field never reaches Connect; the upload closes only the internet handle that
      // Open gave.
      EXPECT_EQ(rig.ftp.calls, (Lines{"Open(ZKFTPSingleFileUpload)", "CloseInternet"}));
    }
  }
}

// Runs each of the four switch combinations. active=false turns into passive=1, and binary reaches
// PutFile unchanged. With no directory, calls[2] is the PutFile entry, because no
// SetCurrentDirectory comes between.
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

// Empty server, user and password are not refused before the connection. They reach Connect as
// empty fields with port 0, and the upload against the fake succeeds.
TEST(SimpleFtpMod, EmptyLoginIsPassedUnchanged) {
  FtpRig rig;
  EXPECT_FALSE(
      rig.mod.FtpSingleFileUpload("", "", "", true, true, "/tmp/x", "", "x.txt", rig.result));
  EXPECT_EQ(rig.ftp.calls[1], "Connect(,0,,,passive=0)");
}

// failAt names the fake call that fails, failure its kind and response the server reply the fake
// holds. What was opened is closed in reverse: a failed Open closes nothing, and a failed Connect
// closes only the internet handle. Any later failure closes the connection and then the internet
// handle. A failed put also deletes the temporary file, except when it was cancelled.
TEST(SimpleFtpMod, EachFailingStepGivesItsTextAndClosesWhatWasOpened) {
  struct Case {
    std::string failAt;
    InetFailure failure;
    std::string response;
    std::string text;
    Lines calls;
  };
  // Open and the Connect entry that every case after the first begins with; with appends the rest.
  const Lines opened{"Open(ZKFTPSingleFileUpload)",
                     "Connect(ftp.example.org,0,hans,geheim123,passive=0)"};
  const auto with = [&](Lines tail) {
    Lines all = opened;
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
  };
  // Only a refusal (12003) appends the server reply: the time-out case holds "426 ignored", but
  // its text ends after the system text. A reply's own trailing CR LF is kept, as the 553 case
  // shows.
  const std::vector<Case> cases{
      {"Open",
       InetFailure::kInternal,
       "",
       "InternetOpen error code: 12004 Message: Ein interner Fehler ist aufgetreten.\r\n",
       {"Open(ZKFTPSingleFileUpload)"}},
      {"Connect", InetFailure::kNameNotResolved, "",
       "InternetConnect error code: 12007 Message: Der Servername oder die Serveradresse "
       "konnte nicht verarbeitet werden.\r\n",
       with({"CloseInternet"})},
      {"Connect", InetFailure::kServerRefused, "530 Login incorrect.",
       "InternetConnect error code: 12003 Message: Es wurden erweiterte Fehlerinformationen "
       "zurückgegeben.\r\n\r\n530 Login incorrect.",
       with({"CloseInternet"})},
      {"SetCurrentDirectory", InetFailure::kServerRefused, "550 htdocs: No such file or directory.",
       "FtpSetCurrentDirectory error code: 12003 Message: Es wurden erweiterte "
       "Fehlerinformationen zurückgegeben.\r\n\r\n550 htdocs: No such file or directory.",
       with({"SetCurrentDirectory(htdocs)", "CloseConnection", "CloseInternet"})},
      {"PutFile", InetFailure::kServerRefused, "553 Could not create file.\r\n",
       "FtpPutFile error code: 12003 Message: Es wurden erweiterte Fehlerinformationen "
       "zurückgegeben.\r\n\r\n553 Could not create file.\r\n",
       with({"SetCurrentDirectory(htdocs)", "PutFile(.netmeeting.cnf.part,binary=1)",
             "DeleteFile(.netmeeting.cnf.part)", "CloseConnection", "CloseInternet"})},
      {"PutFile", InetFailure::kTimeout, "426 ignored",
       "FtpPutFile error code: 12002 Message: Das Zeitlimit für die Anforderung wurde "
       "überschritten.\r\n",
       with({"SetCurrentDirectory(htdocs)", "PutFile(.netmeeting.cnf.part,binary=1)",
             "DeleteFile(.netmeeting.cnf.part)", "CloseConnection", "CloseInternet"})},
      // A cancelled store (the program ends) sends nothing more than the closing.
      {"PutFile", InetFailure::kCancelled, "",
       "FtpPutFile error code: 12017 Message: Der Vorgang wurde abgebrochen.\r\n",
       with({"SetCurrentDirectory(htdocs)", "PutFile(.netmeeting.cnf.part,binary=1)",
             "CloseConnection", "CloseInternet"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failAt + " " + c.text);
    FtpRig rig;
    rig.ftp.failAt = c.failAt;
    rig.ftp.failure = c.failure;
    rig.ftp.lastResponse = c.response;
    // True means the upload failed.
    EXPECT_TRUE(rig.Upload("htdocs"));
    EXPECT_EQ(rig.result, c.text);
    EXPECT_EQ(rig.ftp.calls, c.calls);
  }
}

// Each kind of failure of the put step, as the user reads it: its number and its system text,
// the server's reply only after a refusal.
TEST(SimpleFtpMod, FailureTextOfEachKindOfFailure) {
  // Each failure kind maps to a number and a system text. The reply "452 Kein Platz." is set for
  // every case, but only the refusal's text carries it.
  struct Case {
    InetFailure failure;
    std::string text;
  };
  // The number comes from the failure kind: kAccessDenied gives 5, kConnectionAborted gives 12030.
  // kInvalidUrl's 12005 has no system text, so the text ends right after "Message: " with no line
  // end.
  const std::vector<Case> cases{
      {InetFailure::kFileNotFound,
       "FtpPutFile error code: 2 Message: Das System kann die angegebene Datei nicht finden.\r\n"},
      {InetFailure::kAccessDenied, "FtpPutFile error code: 5 Message: Zugriff verweigert.\r\n"},
      {InetFailure::kInvalidHandle,
       "FtpPutFile error code: 6 Message: Das Handle ist ungültig.\r\n"},
      {InetFailure::kReadFault,
       "FtpPutFile error code: 30 Message: Das System kann nicht vom angegebenen Gerät "
       "lesen.\r\n"},
      {InetFailure::kInvalidParameter,
       "FtpPutFile error code: 87 Message: Falscher Parameter: Eine Angabe ist ungültig oder "
       "enthält einen Zeilenumbruch oder ein NUL-Zeichen.\r\n"},
      {InetFailure::kCannotConnect,
       "FtpPutFile error code: 12029 Message: Es konnte keine Verbindung mit dem Server "
       "hergestellt werden.\r\n"},
      {InetFailure::kConnectionAborted,
       "FtpPutFile error code: 12030 Message: Die Verbindung mit dem Server wurde unerwartet "
       "beendet.\r\n"},
      {InetFailure::kServerRefused,
       "FtpPutFile error code: 12003 Message: Es wurden erweiterte Fehlerinformationen "
       "zurückgegeben.\r\n\r\n452 Kein Platz."},
      // A kind that the upload has no system text for keeps the shape with an empty text.
      {InetFailure::kInvalidUrl, "FtpPutFile error code: 12005 Message: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    FtpRig rig;
    rig.ftp.failAt = "PutFile";
    rig.ftp.failure = c.failure;
    rig.ftp.lastResponse = "452 Kein Platz.";
    EXPECT_TRUE(rig.Upload(""));
    EXPECT_EQ(rig.result, c.text);
  }
}

// FtpErrorText(number, step) builds "<step> error code: <number> Message: <system text>". Numbers
// without a system text (4711, -1, 0) leave the message empty and add nothing. For 12007 the held
// reply is not used. For 12003 a blank line and the reply follow, cut at the reply's first NUL:
// the 23-byte reply with three trailing NULs ends the text as "530 Login incorrect.".
TEST(SimpleFtpMod, FtpErrorTextByNumberCutsTheReplyAtNul) {
  struct Case {
    int number;
    std::string response;
    std::string text;
  };
  const std::vector<Case> cases{
      {4711, "", "X error code: 4711 Message: "},
      {-1, "", "X error code: -1 Message: "},
      {0, "", "X error code: 0 Message: "},
      {12007, "530 ignored",
       "X error code: 12007 Message: Der Servername oder die Serveradresse konnte nicht "
       "verarbeitet werden.\r\n"},
      {12003, std::string("530 Login incorrect.\0\0\0", 23),
       "X error code: 12003 Message: Es wurden erweiterte Fehlerinformationen "
       "zurückgegeben.\r\n\r\n530 Login incorrect."},
  };
  for (const auto& c : cases) {
    FtpRig rig;
    rig.ftp.lastResponse = c.response;
    EXPECT_EQ(rig.mod.FtpErrorText(c.number, "X"), c.text);
  }
}

// A Connect refused by the server puts the reply into the result text. Every occurrence of the
// password in it becomes eight asterisks, whatever the password's length, so two copies side by
// side give sixteen. A password counts only where it stands alone: "abc" inside "abcd" stays. Its
// percent-encoded form (upper- or lower-case hex) and its UTF-8 bytes read as Windows-1252 are
// masked too.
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
      // A short password goes where it stands alone, and only there.
      {"abc", "530 abc", "530 ********"},
      {"abc", "530 PASS abc; abcd is no password", "530 PASS ********; abcd is no password"},
      {"a", "530 a: no", "530 ********: no"},
      // Any script; also percent-encoded and with its UTF-8 read as Windows-1252.
      {"hasło-пароль", "530 hasło-пароль refused", "530 ******** refused"},
      {"hasło-пароль", "530 has%C5%82o-%D0%BF%D0%B0%D1%80%D0%BE%D0%BB%D1%8C refused",
       "530 ******** refused"},
      {"hasło", "530 hasÅ‚o refused", "530 ******** refused"},
      {"pärchen", "530 p%c3%a4rchen refused", "530 ******** refused"},
  };
  for (const auto& c : cases) {
    FtpRig rig;
    rig.ftp.failAt = "Connect";
    rig.ftp.failure = InetFailure::kServerRefused;
    rig.ftp.lastResponse = c.response;
    EXPECT_TRUE(rig.mod.FtpSingleFileUpload(kServer, kUser, c.password, true, true, "/tmp/x", "",
                                            "x", rig.result));
    // Only the end of the text is checked, because the reply follows the text's last CR LF.
    EXPECT_TRUE(rig.result.ends_with("\r\n" + c.tail)) << rig.result;
  }
}

// The four-argument ParseFtpServer also reads a scheme. None gives plain FTP, while "ftp", "ftps"
// and "sftp" choose the transport regardless of case. One trailing "/" is allowed but a path is
// not, and "http" is refused. Port 0 stays invalid under a scheme.
TEST(SimpleFtpMod, TheServerFieldNamesTheTransport) {
  struct Case {
    std::string field;
    bool valid;
    FtpTransport transport;
    std::string host;
    int port;
  };
  const std::vector<Case> cases{
      {"ftp.example.org", true, FtpTransport::kFtp, "ftp.example.org", 0},
      {"ftp://ftp.example.org:2121", true, FtpTransport::kFtp, "ftp.example.org", 2121},
      {"FTPS://ftp.example.org", true, FtpTransport::kFtps, "ftp.example.org", 0},
      {"ftps://ftp.example.org:990/", true, FtpTransport::kFtps, "ftp.example.org", 990},
      {"sftp://[2001:db8::1]:2222", true, FtpTransport::kSftp, "2001:db8::1", 2222},
      {"sftp://ssh.example.org", true, FtpTransport::kSftp, "ssh.example.org", 0},
      {"http://ftp.example.org", false, FtpTransport::kFtp, "", 0},
      {"sftp://host/folder", false, FtpTransport::kSftp, "", 0},
      {"ftps://host:0", false, FtpTransport::kFtps, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    FtpTransport transport = FtpTransport::kFtp;
    std::string host;
    int port = -1;
    ASSERT_EQ(ParseFtpServer(c.field, transport, host, port), c.valid);
    // For a refused field, transport, host and port are not checked.
    if (!c.valid) continue;
    EXPECT_EQ(transport, c.transport);
    EXPECT_EQ(host, c.host);
    EXPECT_EQ(port, c.port);
  }
}

// SetTrust gives a CA file and a known-hosts file. Both reach the fake's last login, beside the
// transport, host and port parsed from the server field.
TEST(SimpleFtpMod, TheLoginCarriesTransportAndTrust) {
  FtpRig rig;
  rig.mod.SetTrust({"/etc/my-ca.pem", "/home/hans/.ssh/known_hosts"});
  EXPECT_FALSE(rig.mod.FtpSingleFileUpload("sftp://ssh.example.org:2222", kUser, kPassword, true,
                                           true, "/tmp/doc.cnf", "", "netmeeting.cnf", rig.result));
  EXPECT_EQ(rig.ftp.lastLogin.transport, FtpTransport::kSftp);
  EXPECT_EQ(rig.ftp.lastLogin.host, "ssh.example.org");
  EXPECT_EQ(rig.ftp.lastLogin.port, 2222);
  EXPECT_EQ(rig.ftp.lastLogin.caFile, "/etc/my-ca.pem");
  EXPECT_EQ(rig.ftp.lastLogin.knownHostsFile, "/home/hans/.ssh/known_hosts");

  // Active mode is plain FTP's; FTPS goes passive.
  for (const auto& [server, passive] : std::vector<std::pair<std::string, bool>>{
           {"ftp.example.org", false}, {"ftps://ftp.example.org", true}}) {
    FtpRig active;
    EXPECT_FALSE(active.mod.FtpSingleFileUpload(
        server, kUser, kPassword, true, true, "/tmp/doc.cnf", "", "netmeeting.cnf", active.result));
    EXPECT_EQ(active.ftp.lastLogin.passive, passive) << server;
  }
}

// Covers each trust failure at Connect. The text names InternetConnect and the failure's number,
// and a word the user can act on (the certificate or the CaFile option). For a host key it gives
// instead the key the client reported, after a line end. In every case it says that nothing was
// sent.
TEST(SimpleFtpMod, AServerThatIsNotTrustedIsExplained) {
  struct Case {
    InetFailure failure;
    std::string info;  // what the client reported
    std::string says;  // a part of the text the user reads
  };
  const std::vector<Case> cases{
      {InetFailure::kCertificateUntrusted, "", "Zertifikat"},
      {InetFailure::kCertificateNameMismatch, "", "Zertifikat"},
      {InetFailure::kCertificateDate, "", "Zertifikat"},
      {InetFailure::kCaFileUnusable, "", "CaFile"},
      {InetFailure::kHostKeyUnknown, "ssh-ed25519 SHA256:abc", "\r\nssh-ed25519 SHA256:abc"},
      {InetFailure::kHostKeyChanged, "ssh-ed25519 SHA256:abc", "\r\nssh-ed25519 SHA256:abc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(InetFailureNumber(c.failure));
    FtpRig rig;
    rig.ftp.failAt = "Connect";
    rig.ftp.failure = c.failure;
    rig.ftp.lastResponse = c.info;
    EXPECT_TRUE(rig.mod.FtpSingleFileUpload("ftps://h", kUser, kPassword, true, true, "/tmp/x", "",
                                            "x", rig.result));
    EXPECT_NE(rig.result.find("InternetConnect error code: " +
                              std::to_string(InetFailureNumber(c.failure))),
              std::string::npos)
        << rig.result;
    EXPECT_NE(rig.result.find(c.says), std::string::npos) << rig.result;
    EXPECT_NE(rig.result.find("nichts gesendet"), std::string::npos) << rig.result;
  }
}

}  // namespace
}  // namespace telvira::test
