// The libcurl FTP client against a real FTP server (pyftpdlib) on loopback: the steps of one
// upload, the transfer modes and types, renaming and deleting, every kind of failure with the
// server's reply (and the number and system text the user reads for it), line breaks in any
// field never reaching the server as a command, and Abort from another thread ending a step that
// hangs (on a server, or in a name lookup in a private network whose name server never answers).
// FTPS against the same server with TLS required (the test's own certificate authority): the
// upload with the CaFile, and every certificate, CaFile or server without TLS that must fail
// before the login, shown by the server's command log.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CurlFtpClient.h"
#include "InetFailure.h"
#include "PrivateNetwork.h"
#include "ServerProcess.h"
#include "SimpleFtpMod.h"
#include "TestCertificates.h"

namespace telvira {
namespace {

namespace fs = std::filesystem;
using zk::fixtures::MakeTestCertificates;
using zk::fixtures::ReadFileBytes;
using zk::fixtures::ServerProcess;
using zk::fixtures::TempDir;
using zk::fixtures::TestCertificates;
using zk::fixtures::WriteFileBytes;

// The login the test server is started with, since StartServer passes both; a test that changes
// one of them expects a refusal.
constexpr const char* kUser = "tester";
constexpr const char* kPassword = "geheim";

// Connects over plain FTP.
bool ConnectFtp(FtpClientPort& client, const std::string& host, int port, const std::string& user,
                const std::string& password, bool passive) {
  // Transport and CaFile keep their defaults; the FTPS tests set them through FtpsLogin instead.
  FtpLogin login;
  login.host = host;
  login.port = port;
  login.user = user;
  login.password = password;
  login.passive = passive;
  return client.Connect(login);
}

// The steps of one upload, as the upload operation drives them. Returns the name of the step
// that failed, or an empty text.
struct UploadRequest {
  // port 0 is filled in by Request with the running server's port. active=false connects passive,
  // since RunUpload passes !active as the passive flag.
  std::string server = "127.0.0.1";
  int port = 0;
  std::string user = kUser;
  std::string password = kPassword;
  bool active = false;
  bool binary = true;
  std::string localFile;
  std::string remoteDir;
  std::string remoteFile = "netmeeting.txt";
};

// failedStep names the first step that failed; failure and reply are read from the client right
// when it failed.
struct UploadOutcome {
  std::string failedStep;  // empty on success
  InetFailure failure = InetFailure::kNone;
  std::string reply;
};

// The number and system text that the failure text shows for a failure.
std::string NumberAndText(InetFailure failure) {
  // kServerRefused, for example, gives "12003 " followed by its system text, which ends in CR LF.
  const int number = InetFailureNumber(failure);
  return std::to_string(number) + " " + FtpSystemText(number);
}

// The else-if chain stops at the first failing step, as the upload operation does, and an empty
// remote directory skips the directory change. fail() reads the failure and the reply before
// CloseConnection and CloseInternet. Those two run after every upload that got past Open; a failed
// Open returns without closing anything.
UploadOutcome RunUpload(CurlFtpClient& client, const UploadRequest& r) {
  UploadOutcome out;
  auto fail = [&](const char* step) {
    out.failedStep = step;
    out.failure = client.LastFailure();
    out.reply = client.LastResponseInfo();
  };
  if (!client.Open("ZKFTPSingleFileUpload")) {
    fail("Open");
    return out;
  }
  if (!ConnectFtp(client, r.server, r.port, r.user, r.password, !r.active)) {
    fail("Connect");
  } else if (!r.remoteDir.empty() && !client.SetCurrentDirectory(r.remoteDir)) {
    fail("SetCurrentDirectory");
  } else if (!client.PutFile(r.localFile, r.remoteFile, r.binary)) {
    fail("PutFile");
  }
  client.CloseConnection();
  client.CloseInternet();
  return out;
}

// Splits at LF only: a CR stays at the end of its line, and a last line without LF is kept.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// rfind from position 0 can only match at the start, so this is a prefix test.
bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// Counts lines that are the verb itself or the verb followed by a space. The verb may carry an
// argument: "CWD htdocs" counts "CWD htdocs" but not "CWD htdocs/ip", while "STOR" counts every
// store.
int CountCommands(const std::vector<std::string>& log, const std::string& verb) {
  int n = 0;
  for (const auto& l : log) n += StartsWith(l, verb + " ") || l == verb;
  return n;
}

// A loopback port on which nothing listens: bound but never listening, so connecting to it is
// refused for as long as the socket lives.
class ClosedPort {
 public:
  // Binding to port 0 lets the kernel choose a free loopback port, which getsockname then reads
  // back. listen is never called, so every connection to the port is refused while the object
  // lives.
  ClosedPort() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~ClosedPort() { close(fd_); }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Each test gets a fresh temporary folder holding the server root, the server's command log and
// the local file. server_ is optional so that a test can stop the server and start one with other
// arguments. client_ is one client used for every case of a test, so several sessions run on it in
// a row.
class FtpClientTest : public ::testing::Test {
 protected:
  // The root gets an htdocs folder, and "--readonly readonly" names a folder the user may not
  // write to, which the refusal tests rely on. emplace destroys any earlier ServerProcess before
  // it builds the new one.
  void StartServer(const std::vector<std::string>& extra = {}) {
    root_ = tmp_ / "root";
    fs::create_directories(root_ + "/htdocs");
    std::vector<std::string> args{"--root",     root_,     "--user",        kUser,
                                  "--password", kPassword, "--command-log", tmp_ / "commands.log",
                                  "--readonly", "readonly"};
    args.insert(args.end(), extra.begin(), extra.end());
    server_.emplace("ftp_server.py", args);
  }
  // The server writes one command per line. Tests remove the file before a case, so that the
  // counts cover that case alone.
  std::vector<std::string> CommandLog() const {
    return Lines(ReadFileBytes(tmp_ / "commands.log"));
  }
  // Always the same path, so each call replaces the local file of the previous one.
  std::string Local(const std::string& bytes) {
    const std::string path = tmp_ / "local-document";
    WriteFileBytes(path, bytes);
    return path;
  }
  // Takes the port from the running server, so StartServer must have been called first.
  UploadRequest Request(const std::string& localBytes = "<a href='callto:203.0.113.5'>") {
    UploadRequest r;
    r.port = server_->port();
    r.localFile = Local(localBytes);
    return r;
  }

  TempDir tmp_;
  std::string root_;
  std::optional<ServerProcess> server_;
  CurlFtpClient client_;
};

// All 256 byte values, then CR LF, LF and CR: 260 bytes that a binary transfer must store
// unchanged.
std::string AllByteValues() {
  std::string s;
  for (int i = 0; i < 256; ++i) s.push_back(static_cast<char>(i));
  return s + "\r\n\n\r";
}

struct ModeCase {
  const char* name;
  bool active;
  bool binary;
  std::string local;
  std::string expectedOnServer;
  const char* dataCommand;  // how the data connection is set up
  const char* typeCommand;
};

TEST_F(FtpClientTest, StoresTheFileInEveryModeAndTypeOverOneLogin) {
  // In ASCII type every line end travels as CR LF; the server stores its own (LF) line ends.
  // A lone CR is no line end and stays.
  const std::string text =
      "[ConferenceShortcut]\r\nConfName = 203.0.113.5\nCallFlags = 65551\rX\r\n";
  // Traced through: the CR LF after the section name and the lone LF both arrive as LF. "\rX"
  // keeps its CR, and the final CR LF becomes LF.
  const std::string textOnServer =
      "[ConferenceShortcut]\nConfName = 203.0.113.5\nCallFlags = 65551\rX\n";
  const ModeCase cases[] = {
      {"passive binary", false, true, AllByteValues(), AllByteValues(), "EPSV", "TYPE I"},
      {"active binary", true, true, AllByteValues(), AllByteValues(), "EPRT", "TYPE I"},
      {"passive ascii", false, false, text, textOnServer, "EPSV", "TYPE A"},
      {"active ascii", true, false, text, textOnServer, "EPRT", "TYPE A"},
  };
  StartServer();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh log per case, so that each count below belongs to this upload only.
    fs::remove(tmp_ / "commands.log");
    UploadRequest r = Request(c.local);
    r.active = c.active;
    r.binary = c.binary;
    r.remoteDir = "htdocs";
    r.remoteFile = "netmeeting.cnf";
    const UploadOutcome out = RunUpload(client_, r);
    EXPECT_EQ(out.failedStep, "") << NumberAndText(out.failure) << out.reply;
    EXPECT_EQ(ReadFileBytes(root_ + "/htdocs/netmeeting.cnf"), c.expectedOnServer);
    const auto log = CommandLog();
    EXPECT_EQ(CountCommands(log, "USER"), 1) << "the steps share one control connection";
    EXPECT_EQ(CountCommands(log, c.dataCommand), 1);
    EXPECT_EQ(CountCommands(log, c.typeCommand), 1);
    EXPECT_EQ(CountCommands(log, "STOR"), 1);
    EXPECT_EQ(CountCommands(log, "CWD htdocs"), 1);
    EXPECT_EQ(CountCommands(log, "QUIT"), 1);
  }
}

// Names with spaces, "#", "%", "?", ";" and non-ASCII letters reach the server unchanged, and ".."
// is passed through for the server to resolve. expectedPath is relative to the server root.
TEST_F(FtpClientTest, DirectoryAndFileNamesReachTheServerAsGiven) {
  struct Case {
    std::string dir;
    std::string file;
    std::string expectedPath;  // below the user's home
    std::string expectedCwd;   // the one CWD for the directory, empty: none
  };
  const Case cases[] = {
      {"", "netmeeting.txt", "netmeeting.txt", ""},
      {"htdocs", "netmeeting.txt", "htdocs/netmeeting.txt", "CWD htdocs"},
      {"/htdocs", "netmeeting.txt", "htdocs/netmeeting.txt", "CWD /htdocs"},
      {"htdocs/ip", "net meeting.txt", "htdocs/ip/net meeting.txt", "CWD htdocs/ip"},
      {"Mein Ordner ä#%?;", "Datei 100%#?.txt", "Mein Ordner ä#%?;/Datei 100%#?.txt",
       "CWD Mein Ordner ä#%?;"},
      {"htdocs/../htdocs", "x.txt", "htdocs/x.txt", "CWD htdocs/../htdocs"},
  };
  StartServer();
  fs::create_directories(root_ + "/htdocs/ip");
  fs::create_directories(root_ + "/Mein Ordner ä#%?;");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir + " | " + c.file);
    fs::remove(tmp_ / "commands.log");
    UploadRequest r = Request("payload");
    r.remoteDir = c.dir;
    r.remoteFile = c.file;
    const UploadOutcome out = RunUpload(client_, r);
    EXPECT_EQ(out.failedStep, "") << NumberAndText(out.failure) << out.reply;
    EXPECT_EQ(ReadFileBytes(root_ + "/" + c.expectedPath), "payload");
    const auto log = CommandLog();
    EXPECT_EQ(CountCommands(log, "STOR " + c.file), 1);
    if (!c.expectedCwd.empty()) {
      EXPECT_EQ(CountCommands(log, c.expectedCwd), 1);
    }
    // Removing the stored file keeps a later case from finding it already there.
    fs::remove(root_ + "/" + c.expectedPath);
  }
}

// Each refusal stops at a different step: a wrong password at Connect, a missing folder at the
// directory change, and the read-only folder at the store. All three are kServerRefused, with a
// reply that starts with the server's code.
TEST_F(FtpClientTest, ServerRefusalsAreRefusalsWithTheServersReply) {
  struct Case {
    const char* name;
    std::string password;
    std::string dir;
    std::string failedStep;
    std::string replyStart;
  };
  const Case cases[] = {
      {"wrong password", "falsch", "", "Connect", "530 "},
      {"missing directory", kPassword, "gibtsnicht", "SetCurrentDirectory", "550 "},
      {"directory without write permission", kPassword, "readonly", "PutFile", "550 "},
  };
  StartServer();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UploadRequest r = Request();
    r.password = c.password;
    r.remoteDir = c.dir;
    const UploadOutcome out = RunUpload(client_, r);
    EXPECT_EQ(out.failedStep, c.failedStep);
    EXPECT_EQ(out.failure, InetFailure::kServerRefused);
    EXPECT_TRUE(StartsWith(out.reply, c.replyStart)) << out.reply;
    EXPECT_EQ(out.reply.find('\n'), std::string::npos) << "one reply line, no line end";
    // Closing the session (QUIT and its reply) leaves the refusal readable.
    EXPECT_EQ(client_.LastResponseInfo(), out.reply);
  }
  // None of the refused stores left a file behind.
  EXPECT_FALSE(fs::exists(root_ + "/readonly/netmeeting.txt"));
  EXPECT_FALSE(fs::exists(root_ + "/netmeeting.txt"));
  EXPECT_EQ(NumberAndText(InetFailure::kServerRefused),
            "12003 Es wurden erweiterte Fehlerinformationen zurückgegeben.\r\n");
}

TEST_F(FtpClientTest, ARefusalOfSeveralLinesIsKeptWholeAndAlone) {
  // --refuse STOR makes the server answer the store with a reply of three lines.
  StartServer({"--refuse", "STOR"});
  UploadRequest r = Request();
  r.remoteDir = "htdocs";
  const UploadOutcome out = RunUpload(client_, r);
  EXPECT_EQ(out.failedStep, "PutFile");
  EXPECT_EQ(out.failure, InetFailure::kServerRefused);
  // Only the last reply, all its lines, CR LF between them; none of the earlier replies.
  EXPECT_EQ(out.reply,
            "550-Kein Platz für die Datei.\r\n550-Bitte räumen Sie auf.\r\n550 Ende der Antwort.");
}

// Proxy settings in the environment do not divert the upload: it goes straight to the server.
TEST_F(FtpClientTest, ProxyVariablesOfTheEnvironmentAreNotUsed) {
  StartServer();
  // deadProxy is a port that refuses connections, so an upload that went through one of these
  // proxies would fail to connect.
  ClosedPort deadProxy;
  const std::string proxy = "http://127.0.0.1:" + std::to_string(deadProxy.port());
  const char* names[] = {"ftp_proxy", "FTP_PROXY", "all_proxy", "ALL_PROXY"};
  for (const char* n : names) setenv(n, proxy.c_str(), 1);
  const UploadOutcome out = RunUpload(client_, Request("direct"));
  // Unset right after the upload, so that the variables reach no later test.
  for (const char* n : names) unsetenv(n);
  EXPECT_EQ(out.failedStep, "") << NumberAndText(out.failure);
  EXPECT_EQ(ReadFileBytes(root_ + "/netmeeting.txt"), "direct");
}

TEST_F(FtpClientTest, ConnectionFailuresSayWhatWentWrong) {
  // ClosedPort lives across the whole loop, so its port stays refused. The local file does not
  // exist, which does not matter because each case fails before the put.
  ClosedPort closed;
  struct Case {
    const char* name;
    std::string server;
    int port;
    InetFailure failure;
    std::string numberAndText;  // as the failure text shows them
  };
  const Case cases[] = {
      {"closed port", "127.0.0.1", closed.port(), InetFailure::kCannotConnect,
       "12029 Es konnte keine Verbindung mit dem Server hergestellt werden.\r\n"},
      {"unknown host", "nohost.invalid", 21, InetFailure::kNameNotResolved,
       "12007 Der Servername oder die Serveradresse konnte nicht verarbeitet werden.\r\n"},
      {"empty server name", "", 21, InetFailure::kNameNotResolved,
       "12007 Der Servername oder die Serveradresse konnte nicht verarbeitet werden.\r\n"},
      {"server name that is no host name", "ftp.example.com/htdocs", 21,
       InetFailure::kNameNotResolved,
       "12007 Der Servername oder die Serveradresse konnte nicht verarbeitet werden.\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UploadRequest r;
    r.server = c.server;
    r.port = c.port;
    r.localFile = "/nonexistent";
    const UploadOutcome out = RunUpload(client_, r);
    EXPECT_EQ(out.failedStep, "Connect");
    EXPECT_EQ(out.failure, c.failure);
    EXPECT_EQ(NumberAndText(out.failure), c.numberAndText);
  }
}

// The local file is read before anything is sent. A missing file or folder gives number 2, a
// folder in place of the file gives 5, and each system text ends in CR LF.
TEST_F(FtpClientTest, LocalFileThatCannotBeReadFailsThePut) {
  StartServer();
  fs::create_directories(tmp_ / "a-folder");
  struct Case {
    const char* name;
    std::string localFile;
    InetFailure failure;
    int number;
  };
  const Case cases[] = {
      {"missing file", tmp_ / "missing.txt", InetFailure::kFileNotFound, 2},
      {"missing folder", tmp_ / "nofolder/missing.txt", InetFailure::kFileNotFound, 2},
      {"a folder", tmp_ / "a-folder", InetFailure::kAccessDenied, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UploadRequest r = Request();
    r.localFile = c.localFile;
    const UploadOutcome out = RunUpload(client_, r);
    EXPECT_EQ(out.failedStep, "PutFile");
    EXPECT_EQ(out.failure, c.failure);
    EXPECT_EQ(InetFailureNumber(out.failure), c.number);
    const std::string message = FtpSystemText(InetFailureNumber(out.failure));
    EXPECT_FALSE(message.empty());
    EXPECT_TRUE(message.size() > 2 && message.substr(message.size() - 2) == "\r\n");
  }
  // No case got as far as a STOR on the server.
  EXPECT_EQ(CountCommands(CommandLog(), "STOR"), 0);
}

// A line break in any field would end the command it travels in and start another one. Each
// payload here tries to make the server create a folder.
TEST_F(FtpClientTest, LineBreaksInAnyFieldAreRefusedBeforeTheyReachTheServer) {
  StartServer();
  // The fourth payload is 16 bytes with a NUL before the CR LF; the length argument keeps the NUL
  // and everything after it in the string.
  const std::string payloads[] = {"x\r\nMKD injected", "x\nMKD injected", "x\rMKD injected",
                                  std::string("x\0\r\nMKD injected", 16)};
  struct Field {
    const char* name;
    const char* failedStep;
    // Server, user and password are refused inside Connect, before the session reaches the server.
    // Directory and file names are refused after the login, at their own step.
    bool loginSent;  // whether the session reached the server before the refusal
  };
  const Field fields[] = {{"server", "Connect", false},
                          {"user", "Connect", false},
                          {"password", "Connect", false},
                          {"directory", "SetCurrentDirectory", true},
                          {"file", "PutFile", true}};
  for (const auto& f : fields) {
    for (const auto& p : payloads) {
      SCOPED_TRACE(std::string(f.name) + " / payload of " + std::to_string(p.size()) + " bytes");
      fs::remove(tmp_ / "commands.log");
      UploadRequest r = Request();
      const std::string field(f.name);
      // Exactly one field gets the payload appended; the others keep the values Request gave them.
      if (field == "server") r.server = "127.0.0.1" + p;
      if (field == "user") r.user = kUser + p;
      if (field == "password") r.password = kPassword + p;
      if (field == "directory") r.remoteDir = "htdocs" + p;
      if (field == "file") r.remoteFile = "netmeeting.txt" + p;
      const UploadOutcome out = RunUpload(client_, r);
      EXPECT_EQ(out.failedStep, f.failedStep);
      EXPECT_EQ(out.failure, InetFailure::kInvalidParameter);
      EXPECT_TRUE(StartsWith(NumberAndText(out.failure), "87 "));
      EXPECT_NE(NumberAndText(out.failure).find("Zeilenumbruch"), std::string::npos);
      const auto log = CommandLog();
      EXPECT_EQ(CountCommands(log, "USER"), f.loginSent ? 1 : 0);
      EXPECT_EQ(CountCommands(log, "MKD"), 0);
      EXPECT_EQ(CountCommands(log, "STOR"), 0);
      EXPECT_FALSE(fs::exists(root_ + "/injected"));
      EXPECT_FALSE(fs::exists(root_ + "/htdocs/injected"));
    }
  }
}

// No server is started; every step is refused by the client itself. Before Open and before Connect
// the steps fail as kInvalidHandle, and Open clears the last failure and keeps the agent name.
// Port 70000 is out of range and fails as kInvalidParameter before any connection. After
// CloseInternet, a Connect has no session to use again.
TEST_F(FtpClientTest, StepsOutOfOrderFailWithoutTouchingTheNetwork) {
  const std::string local = Local("x");
  EXPECT_FALSE(client_.SetCurrentDirectory("htdocs"));
  EXPECT_EQ(client_.LastFailure(), InetFailure::kInvalidHandle);
  ASSERT_TRUE(client_.Open("ZKFTPSingleFileUpload"));
  EXPECT_EQ(client_.LastFailure(), InetFailure::kNone) << "a new session starts clean";
  EXPECT_EQ(client_.Agent(), "ZKFTPSingleFileUpload");
  EXPECT_FALSE(client_.PutFile(local, "x.txt", true));
  EXPECT_EQ(client_.LastFailure(), InetFailure::kInvalidHandle);
  EXPECT_FALSE(client_.RenameFile("x.txt", "y.txt"));
  EXPECT_EQ(client_.LastFailure(), InetFailure::kInvalidHandle);
  EXPECT_FALSE(client_.DeleteFile("x.txt"));
  EXPECT_EQ(client_.LastFailure(), InetFailure::kInvalidHandle);
  EXPECT_FALSE(ConnectFtp(client_, "127.0.0.1", 70000, kUser, kPassword, true));
  EXPECT_EQ(client_.LastFailure(), InetFailure::kInvalidParameter);
  client_.CloseInternet();
  EXPECT_FALSE(ConnectFtp(client_, "127.0.0.1", 21, kUser, kPassword, true));
  EXPECT_EQ(client_.LastFailure(), InetFailure::kInvalidHandle);
  EXPECT_EQ(NumberAndText(client_.LastFailure()), "6 Das Handle ist ungültig.\r\n");
}

// A server that stops answering makes the step fail with a time-out instead of hanging. The limits
// are configured short here; what the defaults bound is their sum.
TEST_F(FtpClientTest, ServerThatStopsAnsweringFailsWithTimeOut) {
  struct Case {
    const char* name;
    std::vector<std::string> serverArgs;
    bool silent;
    bool active;
    std::string failedStep;
  };
  // The silent case uses a server that accepts and never sends its greeting. The others restart
  // the test server with "--stall-on <command>", so that it stops answering at that command.
  const Case cases[] = {
      {"accepts and never greets", {}, true, false, "Connect"},
      {"never answers the password", {"--stall-on", "PASS"}, false, false, "Connect"},
      {"never answers the directory change",
       {"--stall-on", "CWD"},
       false,
       false,
       "SetCurrentDirectory"},
      {"never answers the store (passive)", {"--stall-on", "STOR"}, false, false, "PutFile"},
      {"never answers the store (active)", {"--stall-on", "STOR"}, false, true, "PutFile"},
      {"never answers the data connection setup", {"--stall-on", "EPSV"}, false, false, "PutFile"},
  };
  // Short enough that each of the six cases ends within seconds.
  CurlFtpClient::Timeouts quick;
  quick.connectMs = 2000;
  quick.responseSeconds = 1;
  quick.totalMs = 5000;
  quick.lowSpeedSeconds = 1;
  client_.SetTimeouts(quick);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<ServerProcess> silent;
    UploadRequest r;
    if (c.silent) {
      silent.emplace("ftp_server.py", std::vector<std::string>{"--silent"});
      r.port = silent->port();
      r.localFile = Local("x");
    } else {
      // reset destroys the previous ServerProcess before StartServer builds one with the case's
      // arguments.
      server_.reset();
      StartServer(c.serverArgs);
      r = Request();
    }
    r.active = c.active;
    r.remoteDir = "htdocs";
    const UploadOutcome out = RunUpload(client_, r);
    EXPECT_EQ(out.failedStep, c.failedStep);
    EXPECT_EQ(out.failure, InetFailure::kTimeout);
    EXPECT_EQ(NumberAndText(out.failure),
              "12002 Das Zeitlimit für die Anforderung wurde überschritten.\r\n");
  }
}

using Clock = std::chrono::steady_clock;

// Polls until done holds; false when the guard (which only keeps a broken build from hanging)
// ran out first.
bool WaitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds guard = std::chrono::seconds(20)) {
  // Checks every 10 ms and returns true as soon as done holds.
  const auto end = Clock::now() + guard;
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// ---- Renaming and deleting ---------------------------------------------------------------------

// Opens a session on the test's server, in dir when it is not empty.
::testing::AssertionResult OpenSession(CurlFtpClient& client, int port, const std::string& dir) {
  // Short-circuit: the first failing step ends the chain, and its number and reply become the
  // assertion's message. ConnectFtp is called with passive=true.
  if (!client.Open("ZKFTPSingleFileUpload") ||
      !ConnectFtp(client, "127.0.0.1", port, kUser, kPassword, true) ||
      (!dir.empty() && !client.SetCurrentDirectory(dir))) {
    return ::testing::AssertionFailure()
           << NumberAndText(client.LastFailure()) << client.LastResponseInfo();
  }
  return ::testing::AssertionSuccess();
}

// For each folder the target name already holds "alt", and a put stores "neu" under the temporary
// name. The rename must then replace the target, and the delete must remove it. A new client per
// case and a fresh log give exactly one login and one QUIT per case.
TEST_F(FtpClientTest, RenameReplacesTheFileOfTheNewNameAndDeleteRemovesAFile) {
  struct Case {
    std::string dir;  // the session's directory, below the user's home
    std::string from;
    std::string to;
  };
  const Case cases[] = {
      {"", ".netmeeting.txt.part", "netmeeting.txt"},
      {"htdocs", ".netmeeting.cnf.part", "netmeeting.cnf"},
      {"Mein Ordner ä#%?;", ".Datei 100%#?.txt.part", "Datei 100%#?.txt"},
  };
  StartServer();
  fs::create_directories(root_ + "/Mein Ordner ä#%?;");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir + " | " + c.from + " -> " + c.to);
    fs::remove(tmp_ / "commands.log");
    // The root, then the folder and a slash, e.g. "<root>/htdocs/", or just "<root>/" when the
    // session stays in the login folder.
    const std::string folder = root_ + "/" + c.dir + (c.dir.empty() ? "" : "/");
    WriteFileBytes(folder + c.to, "alt");
    CurlFtpClient client;
    ASSERT_TRUE(OpenSession(client, server_->port(), c.dir));
    // The put goes under the temporary name first; the rename then moves it over the old file.
    ASSERT_TRUE(client.PutFile(Local("neu"), c.from, true));
    EXPECT_TRUE(client.RenameFile(c.from, c.to))
        << NumberAndText(client.LastFailure()) << client.LastResponseInfo();
    EXPECT_EQ(ReadFileBytes(folder + c.to), "neu") << "the file of the new name is replaced";
    EXPECT_FALSE(fs::exists(folder + c.from));
    EXPECT_TRUE(client.DeleteFile(c.to)) << NumberAndText(client.LastFailure());
    EXPECT_FALSE(fs::exists(folder + c.to));
    EXPECT_EQ(client.LastFailure(), InetFailure::kNone);
    client.CloseConnection();
    client.CloseInternet();
    const auto log = CommandLog();
    EXPECT_EQ(CountCommands(log, "RNFR " + c.from), 1);
    EXPECT_EQ(CountCommands(log, "RNTO " + c.to), 1);
    EXPECT_EQ(CountCommands(log, "DELE " + c.to), 1);
    EXPECT_EQ(CountCommands(log, "USER"), 1) << "all steps share one control connection";
    EXPECT_EQ(CountCommands(log, "QUIT"), 1);
    if (c.dir.empty()) {
      EXPECT_EQ(CountCommands(log, "CWD"), 0) << "no directory: the login one";
    }
  }
}

// A server may drop the session's connection between two steps; the next step logs in anew, and a
// rename or delete still happens in the session's directory.
TEST_F(FtpClientTest, RenameAndDeleteOnANewConnectionHappenInTheSessionsDirectory) {
  // --close-after-upload makes the server drop the control connection after each store and log
  // CLOSED. The file "x" in the login folder must stay untouched, which shows that the rename on
  // the new connection happens in htdocs.
  StartServer({"--close-after-upload"});
  WriteFileBytes(root_ + "/x", "anderswo");
  CurlFtpClient client;
  ASSERT_TRUE(OpenSession(client, server_->port(), "htdocs"));
  // closed(n) waits for the n-th CLOSED, so the next step meets a dropped connection.
  const auto closed = [this](int n) {
    return WaitUntil([&] { return CountCommands(CommandLog(), "CLOSED") == n; });
  };
  ASSERT_TRUE(client.PutFile(Local("neu"), ".x.part", true));
  ASSERT_TRUE(closed(1));
  EXPECT_TRUE(client.RenameFile(".x.part", "x"))
      << NumberAndText(client.LastFailure()) << client.LastResponseInfo();
  EXPECT_EQ(ReadFileBytes(root_ + "/htdocs/x"), "neu");
  EXPECT_FALSE(fs::exists(root_ + "/htdocs/.x.part"));
  ASSERT_TRUE(client.PutFile(Local("weg"), ".y.part", true));
  ASSERT_TRUE(closed(2));
  EXPECT_TRUE(client.DeleteFile(".y.part")) << NumberAndText(client.LastFailure());
  EXPECT_FALSE(fs::exists(root_ + "/htdocs/.y.part"));
  EXPECT_EQ(ReadFileBytes(root_ + "/x"), "anderswo") << "the login directory stays as it was";
  client.CloseConnection();
  client.CloseInternet();
  // Three logins: the first, and one after each of the two dropped connections.
  EXPECT_EQ(CountCommands(CommandLog(), "USER"), 3) << "a new login after each upload";
}

// The server and its root are made anew for each case. Each folder holds ".a.part" with "neu" and
// "a" with "alt", so any rename or delete would show in the files. A reply that ends in a space is
// checked as a prefix, any other as the whole reply.
TEST_F(FtpClientTest, RefusedRenameOrDeleteIsARefusalWithTheServersReplyAndTheSessionGoesOn) {
  struct Case {
    const char* name;
    std::vector<std::string> serverArgs;
    std::string dir;
    bool rename;  // else delete
    std::string name1, name2;
    std::string reply;  // the reply exactly, or its start when it ends with a space
  };
  const Case cases[] = {
      {"rename the server refuses",
       {"--refuse-rename"},
       "htdocs",
       true,
       ".a.part",
       "a",
       "550 Umbenennen nicht erlaubt."},
      {"rename of a file that is not there", {}, "htdocs", true, "fehlt", "a", "550 "},
      {"delete of a file that is not there", {}, "htdocs", false, "fehlt", "", "550 "},
      {"delete where the user may not write", {}, "readonly", false, "a", "", "550 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_.reset();
    fs::remove_all(tmp_ / "root");
    fs::remove(tmp_ / "commands.log");
    StartServer(c.serverArgs);
    const std::string folder = root_ + "/" + c.dir + "/";
    fs::create_directories(folder);
    WriteFileBytes(folder + ".a.part", "neu");
    WriteFileBytes(folder + "a", "alt");
    CurlFtpClient client;
    ASSERT_TRUE(OpenSession(client, server_->port(), c.dir));
    // Either a rename of name1 to name2 or a delete of name1, as the case says.
    const bool done = c.rename ? client.RenameFile(c.name1, c.name2) : client.DeleteFile(c.name1);
    EXPECT_FALSE(done);
    EXPECT_EQ(client.LastFailure(), InetFailure::kServerRefused);
    const std::string reply = client.LastResponseInfo();
    if (c.reply.back() == ' ') {
      EXPECT_TRUE(StartsWith(reply, c.reply)) << reply;
    } else {
      EXPECT_EQ(reply, c.reply);
    }
    EXPECT_EQ(reply.find('\n'), std::string::npos);
    EXPECT_EQ(ReadFileBytes(folder + ".a.part"), "neu") << "nothing was renamed";
    EXPECT_EQ(ReadFileBytes(folder + "a"), "alt") << "nothing was replaced or deleted";
    // The session goes on: the file can still go straight to its name.
    if (c.dir != "readonly") {
      EXPECT_TRUE(client.PutFile(Local("direkt"), "a", true))
          << NumberAndText(client.LastFailure());
      EXPECT_EQ(ReadFileBytes(folder + "a"), "direkt");
      EXPECT_TRUE(client.DeleteFile(".a.part")) << NumberAndText(client.LastFailure());
      EXPECT_FALSE(fs::exists(folder + ".a.part"));
    }
    // Read before closing, because the QUIT exchange must not replace it.
    const std::string last = client.LastResponseInfo();
    client.CloseConnection();
    client.CloseInternet();
    EXPECT_EQ(client.LastResponseInfo(), last) << "closing keeps the last reply readable";
  }
}

// A name of a rename or delete travels inside a command line; a line break in it would start a
// command of its own. An empty name is no name.
TEST_F(FtpClientTest, LineBreaksOrNoNameInRenameAndDeleteAreRefusedBeforeTheyReachTheServer) {
  StartServer();
  WriteFileBytes(root_ + "/htdocs/a", "alt");
  // The last payload is the empty name. Each payload goes through rename-from, rename-to and
  // delete on one session in htdocs.
  const std::string payloads[] = {"x\r\nMKD injected", "x\nMKD injected", "x\rMKD injected",
                                  std::string("x\0\r\nMKD injected", 16), ""};
  CurlFtpClient client;
  ASSERT_TRUE(OpenSession(client, server_->port(), "htdocs"));
  for (const auto& p : payloads) {
    SCOPED_TRACE("payload of " + std::to_string(p.size()) + " bytes");
    struct Call {
      const char* name;
      std::function<bool()> run;
    };
    const Call calls[] = {
        {"rename from", [&] { return client.RenameFile(p, "b"); }},
        {"rename to", [&] { return client.RenameFile("a", p); }},
        {"delete", [&] { return client.DeleteFile(p); }},
    };
    for (const auto& call : calls) {
      SCOPED_TRACE(call.name);
      EXPECT_FALSE(call.run());
      EXPECT_EQ(client.LastFailure(), InetFailure::kInvalidParameter);
    }
  }
  const auto log = CommandLog();
  EXPECT_EQ(CountCommands(log, "RNFR"), 0);
  EXPECT_EQ(CountCommands(log, "RNTO"), 0);
  EXPECT_EQ(CountCommands(log, "DELE"), 0);
  EXPECT_EQ(CountCommands(log, "MKD"), 0);
  EXPECT_FALSE(fs::exists(root_ + "/htdocs/injected"));
  EXPECT_FALSE(fs::exists(root_ + "/injected"));
  // The refusals left the session as it was.
  EXPECT_TRUE(client.RenameFile("a", "b")) << NumberAndText(client.LastFailure());
  EXPECT_EQ(ReadFileBytes(root_ + "/htdocs/b"), "alt");
}

// A transfer the server breaks off leaves part of the file on the server; the store fails as a
// broken connection, and the session can still delete what was left.
TEST_F(FtpClientTest, ATransferTheServerBreaksOffFailsAndItsRestCanBeDeleted) {
  // --break-transfer-after 65536 makes the server end the data connection after that many bytes.
  // The 32 MiB local file cannot finish before that, so exactly 65536 bytes stay in ".x.part".
  StartServer({"--break-transfer-after", "65536"});
  CurlFtpClient client;
  ASSERT_TRUE(OpenSession(client, server_->port(), "htdocs"));
  EXPECT_FALSE(client.PutFile(Local(std::string(32u << 20, 'x')), ".x.part", true));
  EXPECT_EQ(client.LastFailure(), InetFailure::kConnectionAborted);
  EXPECT_EQ(ReadFileBytes(root_ + "/htdocs/.x.part"), std::string(65536, 'x'));
  EXPECT_TRUE(client.DeleteFile(".x.part")) << NumberAndText(client.LastFailure());
  EXPECT_FALSE(fs::exists(root_ + "/htdocs/.x.part"));
  client.CloseConnection();
  client.CloseInternet();
}

// A server that is down refuses the connection; once it is up, the next session reaches it on
// the same port.
TEST_F(FtpClientTest, AServerThatComesUpLaterIsReachedByTheNextSession) {
  const std::string up = tmp_ / "server-up";
  // --down-until-file keeps the server refusing connections until that file exists.
  StartServer({"--down-until-file", up});
  CurlFtpClient client;
  ASSERT_TRUE(client.Open("ZKFTPSingleFileUpload"));
  // The server refuses this first connection.
  EXPECT_FALSE(ConnectFtp(client, "127.0.0.1", server_->port(), kUser, kPassword, true));
  EXPECT_EQ(client.LastFailure(), InetFailure::kCannotConnect);
  client.CloseInternet();
  WriteFileBytes(up, "");
  bool reached = false;
  // Each try opens a new session until one connects; every failed try must still fail as
  // kCannotConnect.
  ASSERT_TRUE(WaitUntil([&] {  // the server takes a moment to come up
    reached = client.Open("ZKFTPSingleFileUpload") &&
              ConnectFtp(client, "127.0.0.1", server_->port(), kUser, kPassword, true);
    if (!reached) {
      EXPECT_EQ(client.LastFailure(), InetFailure::kCannotConnect);
    }
    return reached;
  }));
  EXPECT_TRUE(client.PutFile(Local("oben"), "netmeeting.txt", true));
  EXPECT_EQ(ReadFileBytes(root_ + "/netmeeting.txt"), "oben");
  client.CloseConnection();
  client.CloseInternet();
}

// ---- FTPS --------------------------------------------------------------------------------------

// The test's certificates (tests/fixtures/TestCertificates.h), made once for every FTPS test.
const TestCertificates& Certificates() {
  // Function-local statics: the certificates are made on the first call only, and the folder lives
  // until the program ends, so every later test can read the same files.
  static TempDir folder;
  static const TestCertificates made = MakeTestCertificates(folder.path().string());
  return made;
}

// FTPS with the test credentials, passive unless asked otherwise.
FtpLogin FtpsLogin(const std::string& host, int port, const std::string& caFile,
                   bool passive = true) {
  FtpLogin login;
  login.transport = FtpTransport::kFtps;
  login.host = host;
  login.port = port;
  login.user = kUser;
  login.password = kPassword;
  login.passive = passive;
  login.caFile = caFile;
  return login;
}

// The failure text the user reads for a failed login (SimpleFtpMod's).
std::string UsersText(FtpClientPort& client) {
  // A SimpleFtpMod over the same client formats the client's last failure as the upload does,
  // under the step name InternetConnect.
  return SimpleFtpMod(client).FtpErrorText(InetFailureNumber(client.LastFailure()),
                                           "InternetConnect");
}

class FtpsClientTest : public FtpClientTest {
 protected:
  // An FTPS server (TLS required for the login and every data connection) that presents
  // the certificate.
  void StartTlsServer(const TestCertificates::Pair& certificate,
                      std::vector<std::string> extra = {}) {
    // Adds the certificate and key to the server's arguments, then restarts the server with them.
    extra.insert(extra.end(), {"--tls-cert", certificate.cert, "--tls-key", certificate.key});
    server_.reset();
    StartServer(extra);
  }
};

TEST_F(FtpsClientTest, UploadsIntoPlaceOverTlsWithTheCaFile) {
  struct Case {
    const char* name;
    std::string host;
    bool passive;
    bool binary;
  };
  // The cases cover an address and a name, passive and active, binary and ASCII. The ASCII case
  // stores "neu\r\n" as "neu\n".
  const Case cases[] = {
      {"address, passive, binary", "127.0.0.1", true, true},
      {"name, passive, ascii", "localhost", true, false},
      {"address, active, binary", "127.0.0.1", false, true},
  };
  // libcurl 7.87 and 7.88 would send an active data connection unencrypted: refused.
  const bool activeRefused = !CurlFtpClient::ActiveModeFtpsWorks();
  StartTlsServer(Certificates().localhost);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(tmp_ / "commands.log");
    // An older file under the published name, so that the rename must replace it.
    WriteFileBytes(root_ + "/htdocs/netmeeting.txt", "alt");
    CurlFtpClient client;
    ASSERT_TRUE(client.Open("ZKFTPSingleFileUpload"));
    const bool connected =
        client.Connect(FtpsLogin(c.host, server_->port(), Certificates().caFile, c.passive));
    // When the client cannot use active mode over FTPS, the active case must fail as
    // kSecureChannel, point to passive mode and leave the command log empty.
    if (!c.passive && activeRefused) {
      EXPECT_FALSE(connected);
      EXPECT_EQ(client.LastFailure(), InetFailure::kSecureChannel);
      EXPECT_NE(client.LastResponseInfo().find("passiven Modus"), std::string::npos)
          << client.LastResponseInfo();
      EXPECT_EQ(CommandLog(), std::vector<std::string>{}) << "nothing reached the server";
      continue;
    }
    ASSERT_TRUE(connected) << NumberAndText(client.LastFailure()) << client.LastResponseInfo();
    ASSERT_TRUE(client.SetCurrentDirectory("htdocs")) << NumberAndText(client.LastFailure());
    ASSERT_TRUE(client.PutFile(Local("neu\r\n"), ".netmeeting.txt.part", c.binary))
        << NumberAndText(client.LastFailure()) << client.LastResponseInfo();
    EXPECT_TRUE(client.RenameFile(".netmeeting.txt.part", "netmeeting.txt"))
        << NumberAndText(client.LastFailure());
    EXPECT_EQ(ReadFileBytes(root_ + "/htdocs/netmeeting.txt"), c.binary ? "neu\r\n" : "neu\n");
    EXPECT_FALSE(fs::exists(root_ + "/htdocs/.netmeeting.txt.part"));
    ASSERT_TRUE(client.PutFile(Local("weg"), ".rest.part", true));
    EXPECT_TRUE(client.DeleteFile(".rest.part")) << NumberAndText(client.LastFailure());
    EXPECT_FALSE(fs::exists(root_ + "/htdocs/.rest.part"));
    EXPECT_EQ(client.LastFailure(), InetFailure::kNone);
    client.CloseConnection();
    client.CloseInternet();
    // TLS first, then the login; the data connections are protected (the server refuses any
    // other).
    const auto log = CommandLog();
    // The server logs the password masked. PROT P is sent once and covers both stores of the one
    // session.
    ASSERT_GE(log.size(), 5u);
    EXPECT_EQ(log[0], "AUTH TLS");
    EXPECT_EQ(log[1], "USER tester");
    EXPECT_EQ(log[2], "PASS ******");
    EXPECT_EQ(CountCommands(log, "PROT P"), 1);
    EXPECT_EQ(CountCommands(log, "STOR"), 2);
    EXPECT_EQ(CountCommands(log, "USER"), 1) << "all steps share one control connection";
  }
}

// The FTPS server's refusals reach the failure text as with plain FTP.
TEST_F(FtpsClientTest, ARefusedRenameIsARefusalWithTheServersReply) {
  // With no directory change, the direct store lands in the login folder, at "<root>/a".
  StartTlsServer(Certificates().localhost, {"--refuse-rename"});
  CurlFtpClient client;
  ASSERT_TRUE(client.Open("ZKFTPSingleFileUpload"));
  ASSERT_TRUE(client.Connect(FtpsLogin("127.0.0.1", server_->port(), Certificates().caFile)))
      << NumberAndText(client.LastFailure());
  ASSERT_TRUE(client.PutFile(Local("neu"), ".a.part", true));
  EXPECT_FALSE(client.RenameFile(".a.part", "a"));
  EXPECT_EQ(client.LastFailure(), InetFailure::kServerRefused);
  EXPECT_EQ(client.LastResponseInfo(), "550 Umbenennen nicht erlaubt.");
  EXPECT_TRUE(client.PutFile(Local("direkt"), "a", true)) << NumberAndText(client.LastFailure());
  EXPECT_EQ(ReadFileBytes(root_ + "/a"), "direkt");
  client.CloseConnection();
  client.CloseInternet();
}

TEST_F(FtpsClientTest, TheFtpsServerRefusesAPlainLogin) {
  // A plain FTP client against the TLS-only server: the server refuses right after USER, so the
  // password was never sent.
  StartTlsServer(Certificates().localhost);
  const UploadOutcome out = RunUpload(client_, Request());
  EXPECT_EQ(out.failedStep, "Connect");
  EXPECT_EQ(out.failure, InetFailure::kServerRefused);
  EXPECT_EQ(out.reply, "550 SSL/TLS required on the control channel.");
  EXPECT_EQ(CommandLog(), std::vector<std::string>{"USER tester"}) << "no password in clear";
}

// A certificate that is not to be trusted ends the connection in the TLS handshake that AUTH
// TLS starts: the server gets nothing after AUTH TLS, neither the user nor the password. The
// failure text the user reads names the certificate.
TEST_F(FtpsClientTest, ACertificateNotToTrustFailsBeforeTheLogin) {
  // Each case pairs a server certificate with the host name used and the CaFile given. presented
  // is the certificate's subject as the client's info must show it, and text is the start of the
  // user's failure text. tls12 runs the same checks with the server held to TLS 1.2.
  struct Case {
    const char* name;
    TestCertificates::Pair server;
    std::string host;
    std::string caFile;
    InetFailure failure;
    const char* presented;  // the subject of the presented certificate
    const char* text;       // the start of the failure text the user reads
    bool tls12 = false;     // the server speaks TLS 1.2 only (else 1.3)
  };
  const TestCertificates& t = Certificates();
  const Case cases[] = {
      {"no CaFile: only the system's authorities", t.localhost, "127.0.0.1", "",
       InetFailure::kCertificateUntrusted, "localhost",
       "InternetConnect error code: 12045 Message: Das Zertifikat des Servers ist nicht "
       "vertrauenswürdig"},
      {"an unrelated authority in the CaFile", t.localhost, "localhost", t.otherCaFile,
       InetFailure::kCertificateUntrusted, "localhost",
       "InternetConnect error code: 12045 Message: Das Zertifikat des Servers ist nicht "
       "vertrauenswürdig"},
      {"a certificate for another name, by address", t.otherName, "127.0.0.1", t.caFile,
       InetFailure::kCertificateNameMismatch, "othername",
       "InternetConnect error code: 12038 Message: Das Zertifikat des Servers gilt nicht"},
      {"a certificate for another name, by name", t.otherName, "localhost", t.caFile,
       InetFailure::kCertificateNameMismatch, "othername",
       "InternetConnect error code: 12038 Message: Das Zertifikat des Servers gilt nicht"},
      {"an expired certificate", t.expired, "localhost", t.caFile, InetFailure::kCertificateDate,
       "expired",
       "InternetConnect error code: 12037 Message: Das Zertifikat des Servers ist abgelaufen"},
      {"no CaFile, TLS 1.2", t.localhost, "127.0.0.1", "", InetFailure::kCertificateUntrusted,
       "localhost",
       "InternetConnect error code: 12045 Message: Das Zertifikat des Servers ist nicht "
       "vertrauenswürdig",
       true},
      {"another name, TLS 1.2", t.otherName, "localhost", t.caFile,
       InetFailure::kCertificateNameMismatch, "othername",
       "InternetConnect error code: 12038 Message: Das Zertifikat des Servers gilt nicht", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The server restarts for each case with that case's certificate, and the log is cleared so
    // that only this case's commands remain.
    StartTlsServer(c.server,
                   c.tls12 ? std::vector<std::string>{"--tls-1.2"} : std::vector<std::string>{});
    fs::remove(tmp_ / "commands.log");
    CurlFtpClient client;
    ASSERT_TRUE(client.Open("ZKFTPSingleFileUpload"));
    EXPECT_FALSE(client.Connect(FtpsLogin(c.host, server_->port(), c.caFile)));
    EXPECT_EQ(client.LastFailure(), c.failure) << NumberAndText(client.LastFailure());
    const std::string info = client.LastResponseInfo();
    // Prints the client's certificate info, so that a run shows what the user reads.
    std::cout << "[          ] " << info << "\n";
    EXPECT_TRUE(StartsWith(
        info, std::string("Vorgelegtes Zertifikat: ausgestellt für \"") + c.presented + "\""))
        << info;
    // Besides the subject, the info names the issuer and gives the certificate's SHA-256
    // fingerprint.
    EXPECT_NE(info.find("von \"Testvira CA\""), std::string::npos) << info;
    EXPECT_NE(info.find("SHA-256-Fingerabdruck "), std::string::npos) << info;
    const std::string text = UsersText(client);
    EXPECT_TRUE(StartsWith(text, c.text)) << text;
    EXPECT_NE(text.find("Zertifikat"), std::string::npos);
    EXPECT_NE(text.find("Es wurde nichts gesendet."), std::string::npos);
    client.CloseConnection();
    client.CloseInternet();
    EXPECT_EQ(CommandLog(), std::vector<std::string>{"AUTH TLS"}) << "nothing after AUTH TLS";
    // kSecureChannel is not a trust failure, while each certificate failure here is one.
    EXPECT_FALSE(IsTrustFailure(InetFailure::kSecureChannel));
    EXPECT_TRUE(IsTrustFailure(client.LastFailure()));
  }
}

// A CaFile that cannot be used fails the connection before anything is connected (the silent
// server counts every connection it accepts).
TEST_F(FtpsClientTest, AnUnusableCaFileFailsBeforeAnythingIsConnected) {
  // The silent server logs each connection it accepts; an empty log at the end shows that no case
  // connected. The CaFiles are a missing path, a folder, plain text, an empty file, a PEM block
  // without a usable certificate, a file holding only a private key, and the valid CA in DER form.
  // Each must fail as kCaFileUnusable, number 12169.
  const std::string log = tmp_ / "connections.log";
  ServerProcess silent("ftp_server.py", {"--silent", "--command-log", log});
  fs::create_directories(tmp_ / "a-folder");
  WriteFileBytes(tmp_ / "garbage.pem", "kein Zertifikat\n");
  WriteFileBytes(tmp_ / "empty.pem", "");
  WriteFileBytes(tmp_ / "broken.pem",
                 "-----BEGIN CERTIFICATE-----\nTUlJQ2dhcmJhZ2U=\n-----END CERTIFICATE-----\n");
  WriteFileBytes(tmp_ / "key-only.pem", ReadFileBytes(Certificates().localhost.key));
  const std::string der = tmp_ / "ca.der";
  // openssl converts the real CA into DER, which is a readable certificate in a form the test
  // expects the client to refuse as a CaFile.
  ASSERT_EQ(std::system(("openssl x509 -in " + Certificates().caFile + " -outform DER -out " + der +
                         " >/dev/null 2>&1")
                            .c_str()),
            0);
  const std::string files[] = {tmp_ / "missing.pem",
                               tmp_ / "a-folder",
                               tmp_ / "garbage.pem",
                               tmp_ / "empty.pem",
                               tmp_ / "broken.pem",
                               tmp_ / "key-only.pem",
                               der};
  for (const auto& file : files) {
    SCOPED_TRACE(file);
    CurlFtpClient client;
    ASSERT_TRUE(client.Open("ZKFTPSingleFileUpload"));
    // Fails before connecting, so the silent server's log stays empty.
    EXPECT_FALSE(client.Connect(FtpsLogin("127.0.0.1", silent.port(), file)));
    EXPECT_EQ(client.LastFailure(), InetFailure::kCaFileUnusable);
    const std::string text = UsersText(client);
    EXPECT_TRUE(StartsWith(text,
                           "InternetConnect error code: 12169 Message: Die Zertifikatsdatei unter "
                           "\"CaFile\" (Option --ca-file) kann nicht gelesen werden"))
        << text;
    client.CloseInternet();
  }
  EXPECT_EQ(ReadFileBytes(log), "") << "no connection was made";
}

// A server that offers no AUTH TLS gets nothing of the login: FTPS never falls back to plain FTP.
TEST_F(FtpsClientTest, AServerWithoutTlsGetsNothingOfTheLogin) {
  // A plain server answers AUTH TLS with a 500 reply. The client must stop there with
  // kSecureChannel (12157) and name AUTH TLS in the user's text. It may send only AUTH commands
  // and QUIT, never USER or PASS.
  StartServer();
  CurlFtpClient client;
  ASSERT_TRUE(client.Open("ZKFTPSingleFileUpload"));
  EXPECT_FALSE(client.Connect(FtpsLogin("127.0.0.1", server_->port(), Certificates().caFile)));
  EXPECT_EQ(client.LastFailure(), InetFailure::kSecureChannel);
  EXPECT_TRUE(StartsWith(client.LastResponseInfo(), "500 ")) << client.LastResponseInfo();
  const std::string text = UsersText(client);
  EXPECT_TRUE(StartsWith(text,
                         "InternetConnect error code: 12157 Message: Es konnte keine "
                         "verschlüsselte Verbindung"))
      << text;
  EXPECT_NE(text.find("AUTH TLS"), std::string::npos);
  client.CloseConnection();
  client.CloseInternet();
  const auto log = CommandLog();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0], "AUTH TLS");
  EXPECT_EQ(CountCommands(log, "USER"), 0);
  EXPECT_EQ(CountCommands(log, "PASS"), 0);
  for (const auto& line : log) {
    EXPECT_TRUE(StartsWith(line, "AUTH ") || line == "QUIT") << line;
  }
}

// In a private mount namespace where the test's authority is the system's only trusted one
// (mounted over /etc/ssl/certs), the server is trusted without a CaFile, and still with a CaFile
// that holds another authority.
TEST_F(FtpsClientTest, TheSystemsAuthoritiesStayTrustedBesideACaFile) {
  // Outside a private namespace the test runs itself again inside one, and passes when that run
  // passed one test; it is skipped where namespaces are refused. Inside, a folder holding only the
  // test CA is bind-mounted over /etc/ssl/certs.
  if (!zk::fixtures::InPrivateNetwork()) {
    const std::string refusal = zk::fixtures::PrivateNetworkRefusal();
    if (!refusal.empty()) GTEST_SKIP() << refusal;
    const auto run = zk::fixtures::RunTestInPrivateNetwork(ZK_CURRENT_TEST_NAME(), {});
    EXPECT_TRUE(zk::fixtures::PassedOneTest(run)) << run.out;
    return;
  }
  zk::fixtures::MakeSystemTrustFolder(tmp_ / "system", Certificates().caFile);
  const auto mounted =
      zk::fixtures::RunShell("mount --bind " + (tmp_ / "system") + " /etc/ssl/certs");
  ASSERT_EQ(mounted.status, 0) << mounted.out;
  StartTlsServer(Certificates().localhost);
  // First no CaFile, then one holding an unrelated authority. Both must connect and store, which
  // makes two STORs in all.
  for (const std::string& caFile : {std::string(), Certificates().otherCaFile}) {
    SCOPED_TRACE(caFile);
    CurlFtpClient client;
    ASSERT_TRUE(client.Open("ZKFTPSingleFileUpload"));
    EXPECT_TRUE(client.Connect(FtpsLogin("localhost", server_->port(), caFile)))
        << NumberAndText(client.LastFailure()) << client.LastResponseInfo();
    EXPECT_TRUE(client.PutFile(Local("neu"), "a", true)) << NumberAndText(client.LastFailure());
    client.CloseConnection();
    client.CloseInternet();
  }
  EXPECT_EQ(CountCommands(CommandLog(), "STOR"), 2);
}

// ---- Abort
// ---------------------------------------------------------------------------------------

bool LogHas(const std::string& path, const std::string& verb) {
  // Reads the log anew on each call, so it can be polled inside WaitUntil while the server writes.
  return CountCommands(Lines(ReadFileBytes(path)), verb) > 0;
}

// Limits far beyond what the abort tests wait: only Abort can end their hanging steps in time.
CurlFtpClient::Timeouts Patient() {
  // 30 s to connect or for a reply and 60 s in all, while the tests require a step to end within 5
  // s of the abort.
  CurlFtpClient::Timeouts t;
  t.connectMs = 30000;
  t.responseSeconds = 30;
  t.totalMs = 60000;
  t.lowSpeedSeconds = 30;
  return t;
}

// The steps of an upload into place, run on a thread of their own until the first one fails.
struct StepsOutcome {
  std::string failedStep;
  InetFailure failure = InetFailure::kNone;
  // Taken when the first step fails, to measure how long after the Abort that was.
  Clock::time_point failedAt;
};

// The && chain runs the steps of an upload into place until one returns false, and step records
// only the first failure. Connect is passive. When every step works, failedStep stays empty.
StepsOutcome RunSteps(CurlFtpClient& client, const std::string& server, int port,
                      const std::string& local) {
  StepsOutcome out;
  const auto step = [&](const char* name, bool ok) {
    if (!ok && out.failedStep.empty()) {
      out.failedAt = Clock::now();
      out.failedStep = name;
      out.failure = client.LastFailure();
    }
    return ok;
  };
  step("Open", client.Open("ZKFTPSingleFileUpload")) &&
      step("Connect", ConnectFtp(client, server, port, kUser, kPassword, true)) &&
      step("SetCurrentDirectory", client.SetCurrentDirectory("htdocs")) &&
      step("PutFile", client.PutFile(local, ".x.part", true)) &&
      step("RenameFile", client.RenameFile(".x.part", "x")) &&
      step("DeleteFile", client.DeleteFile("x"));
  return out;
}

// After an abort every step fails at once with kCancelled and sends nothing.
void ExpectEveryLaterStepCancelled(CurlFtpClient& client, const std::string& local, int port) {
  // Every call must fail with kCancelled, Open and Connect included, so even a new session is
  // refused after the abort.
  struct Call {
    const char* name;
    std::function<bool()> run;
  };
  const Call calls[] = {
      {"SetCurrentDirectory", [&] { return client.SetCurrentDirectory("htdocs"); }},
      {"SetCurrentDirectory to none", [&] { return client.SetCurrentDirectory(""); }},
      {"PutFile", [&] { return client.PutFile(local, "y", true); }},
      {"RenameFile", [&] { return client.RenameFile("a", "b"); }},
      {"DeleteFile", [&] { return client.DeleteFile("a"); }},
      {"Connect", [&] { return ConnectFtp(client, "127.0.0.1", port, kUser, kPassword, true); }},
      {"Open", [&] { return client.Open("ZKFTPSingleFileUpload"); }},
  };
  for (const auto& call : calls) {
    SCOPED_TRACE(call.name);
    EXPECT_FALSE(call.run());
    EXPECT_EQ(client.LastFailure(), InetFailure::kCancelled);
  }
}

TEST_F(FtpClientTest, AbortFromAnotherThreadEndsAHangingStepAtOnceAndEveryLaterStep) {
  struct Case {
    const char* name;
    std::vector<std::string> serverArgs;  // empty with silent
    bool silent;
    std::string failedStep;
    // The silent server logs CONNECT for each connection it accepts, so that is its last line
    // before the hang.
    std::string hangsAfter;  // the last command the server got (silent: "CONNECT")
    std::size_t localBytes;
  };
  // 32 MiB, so the transfer stalls with most of the file still on this side.
  constexpr std::size_t kBig = 32u << 20;  // more than the connection buffers hold
  const Case cases[] = {
      {"accepts and never greets", {}, true, "Connect", "CONNECT", 3},
      {"logs in, then never answers", {"--stall-after-login"}, false, "Connect", "PWD", 3},
      {"never answers the directory change",
       {"--stall-on", "CWD"},
       false,
       "SetCurrentDirectory",
       "CWD",
       3},
      {"never answers the store", {"--stall-on", "STOR"}, false, "PutFile", "STOR", 3},
      {"stalls the transfer", {"--stall-transfer-after", "65536"}, false, "PutFile", "STOR", kBig},
      {"never answers the rename", {"--stall-on", "RNTO"}, false, "RenameFile", "RNTO", 3},
      {"never answers the delete", {"--stall-on", "DELE"}, false, "DeleteFile", "DELE", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string log = tmp_ / "commands.log";
    fs::remove(log);
    std::optional<ServerProcess> silent;
    int port = 0;
    if (c.silent) {
      silent.emplace("ftp_server.py", std::vector<std::string>{"--silent", "--command-log", log});
      port = silent->port();
    } else {
      server_.reset();
      StartServer(c.serverArgs);
      port = server_->port();
    }
    const std::string local = Local(std::string(c.localBytes, 'x'));
    CurlFtpClient client;
    client.SetTimeouts(Patient());
    // The steps run on a thread of their own. This thread waits until the server has logged the
    // command the step hangs after; in the transfer case it also waits until the part file holds
    // the 65536 bytes the server read.
    auto steps =
        std::async(std::launch::async, [&] { return RunSteps(client, "127.0.0.1", port, local); });
    ASSERT_TRUE(WaitUntil([&] { return LogHas(log, c.hangsAfter); }));
    if (c.localBytes == kBig) {  // the server has the first bytes and reads no more
      ASSERT_TRUE(WaitUntil([&] {
        std::error_code ec;
        return fs::file_size(root_ + "/htdocs/.x.part", ec) == 65536;
      }));
    }
    // The step must still be running; a result here would mean it ended without the abort.
    ASSERT_EQ(steps.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout)
        << "the step hangs before the abort";
    // Taken right before Abort; the step's failure time minus this must stay under 5 s.
    const auto abortedAt = Clock::now();
    client.Abort();
    ASSERT_EQ(steps.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const StepsOutcome out = steps.get();
    EXPECT_EQ(out.failedStep, c.failedStep);
    EXPECT_EQ(out.failure, InetFailure::kCancelled);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(out.failedAt - abortedAt).count();
    EXPECT_LT(ms, 5000) << "the step ended " << ms << " ms after the abort";
    std::cout << "[          ] " << c.name << ": ended " << ms << " ms after the abort\n";
    // A snapshot of the log: the later steps and the closing must add nothing to it, not even a
    // QUIT.
    const auto before = Lines(ReadFileBytes(log));
    ExpectEveryLaterStepCancelled(client, local, port);
    client.CloseConnection();
    client.CloseInternet();
    EXPECT_EQ(Lines(ReadFileBytes(log)), before) << "nothing more reached the server";
    EXPECT_EQ(NumberAndText(InetFailure::kCancelled), "12017 Der Vorgang wurde abgebrochen.\r\n");
  }
}

// Abort comes before Open, so the first step fails at once and the server gets no connection at
// all.
TEST_F(FtpClientTest, AbortBeforeTheFirstStepFailsEveryStep) {
  StartServer();
  CurlFtpClient client;
  client.Abort();
  EXPECT_FALSE(client.Open("ZKFTPSingleFileUpload"));
  EXPECT_EQ(client.LastFailure(), InetFailure::kCancelled);
  ExpectEveryLaterStepCancelled(client, Local("x"), server_->port());
  EXPECT_EQ(CommandLog(), std::vector<std::string>{}) << "nothing reached the server";
}

// A name lookup whose name server never answers: the system's resolver would wait half a minute.
// Inside a private network whose resolver asks a name server of this test that reads every
// question and answers none.
TEST_F(FtpClientTest, AbortEndsAStepThatHangsInTheNameLookup) {
  if (!zk::fixtures::InPrivateNetwork()) {
    const std::string refusal = zk::fixtures::PrivateNetworkRefusal();
    if (!refusal.empty()) GTEST_SKIP() << refusal;
    WriteFileBytes(tmp_ / "resolv.conf", "nameserver 127.0.0.1\noptions timeout:30 attempts:1\n");
    const auto run = zk::fixtures::RunTestInPrivateNetwork(
        ZK_CURRENT_TEST_NAME(), {{tmp_ / "resolv.conf", "/etc/resolv.conf"}});
    EXPECT_TRUE(zk::fixtures::PassedOneTest(run)) << run.out;
    std::cout << run.out;
    return;
  }
  // The name server: takes the questions, never answers.
  const int dns = socket(AF_INET, SOCK_DGRAM, 0);
  // A UDP socket on loopback port 53 that takes questions and never replies, so the lookup can
  // only end by its 30 s timeout or by the abort.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(53);
  ASSERT_EQ(bind(dns, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  CurlFtpClient client;
  client.SetTimeouts(Patient());
  auto steps = std::async(std::launch::async, [&] {
    return RunSteps(client, "ftp.never-answers.example", 21, "/nonexistent");
  });
  pollfd question{dns, POLLIN, 0};
  // Waits up to 20 s for the first question, which shows the step is inside the lookup.
  ASSERT_EQ(poll(&question, 1, 20000), 1) << "the lookup asks the name server";
  ASSERT_EQ(steps.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  const auto abortedAt = Clock::now();
  client.Abort();
  // 60 s is only a guard; the test's real demand is the 5 s check below.
  ASSERT_EQ(steps.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  const StepsOutcome out = steps.get();
  EXPECT_EQ(out.failedStep, "Connect");
  EXPECT_EQ(out.failure, InetFailure::kCancelled);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(out.failedAt - abortedAt).count();
  EXPECT_LT(ms, 5000) << "the step ended " << ms << " ms after the abort";
  std::cout << "[          ] the lookup's step ended " << ms << " ms after the abort\n";
  // The local file and the port are never used, because every step fails before it gets to them.
  ExpectEveryLaterStepCancelled(client, "/nonexistent", 21);
  close(dns);
}

}  // namespace
}  // namespace telvira

// Qt reads the certificates of a CaFile (its TLS plugin wants an application object).
int main(int argc, char** argv) {
  // The application object lives for the whole run, so it exists before any test reads a CaFile.
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
