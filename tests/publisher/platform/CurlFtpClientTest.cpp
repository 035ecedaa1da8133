// The libcurl FTP client against a real FTP server (pyftpdlib) on loopback: the steps of one
// upload, the transfer modes and types, every kind of failure with the server's reply (and the
// number and system text the user reads for it), and line breaks in any field never reaching the
// server as a command.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "CurlFtpClient.h"
#include "InetFailure.h"
#include "ServerProcess.h"

namespace telvira {
namespace {

namespace fs = std::filesystem;
using zk::fixtures::ReadFileBytes;
using zk::fixtures::ServerProcess;
using zk::fixtures::TempDir;
using zk::fixtures::WriteFileBytes;

constexpr const char* kUser = "tester";
constexpr const char* kPassword = "geheim";

// The steps of one upload, as the upload operation drives them. Returns the name of the step
// that failed, or an empty text.
struct UploadRequest {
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

struct UploadOutcome {
  std::string failedStep;  // empty on success
  InetFailure failure = InetFailure::kNone;
  std::string reply;
};

// The number and system text that the failure text shows for a failure.
std::string NumberAndText(InetFailure failure) {
  const int number = InetFailureNumber(failure);
  return std::to_string(number) + " " + FtpSystemText(number);
}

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
  if (!client.Connect(r.server, r.port, r.user, r.password, !r.active)) {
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

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

int CountCommands(const std::vector<std::string>& log, const std::string& verb) {
  int n = 0;
  for (const auto& l : log) n += StartsWith(l, verb + " ") || l == verb;
  return n;
}

// A loopback port on which nothing listens: bound but never listening, so connecting to it is
// refused for as long as the socket lives.
class ClosedPort {
 public:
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

class FtpClientTest : public ::testing::Test {
 protected:
  void StartServer(const std::vector<std::string>& extra = {}) {
    root_ = tmp_ / "root";
    fs::create_directories(root_ + "/htdocs");
    std::vector<std::string> args{"--root",     root_,     "--user",        kUser,
                                  "--password", kPassword, "--command-log", tmp_ / "commands.log",
                                  "--readonly", "readonly"};
    args.insert(args.end(), extra.begin(), extra.end());
    server_.emplace("ftp_server.py", args);
  }
  std::vector<std::string> CommandLog() const {
    return Lines(ReadFileBytes(tmp_ / "commands.log"));
  }
  std::string Local(const std::string& bytes) {
    const std::string path = tmp_ / "local-document";
    WriteFileBytes(path, bytes);
    return path;
  }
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
    fs::remove(root_ + "/" + c.expectedPath);
  }
}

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
  EXPECT_FALSE(fs::exists(root_ + "/readonly/netmeeting.txt"));
  EXPECT_FALSE(fs::exists(root_ + "/netmeeting.txt"));
  EXPECT_EQ(NumberAndText(InetFailure::kServerRefused),
            "12003 Es wurden erweiterte Fehlerinformationen zurückgegeben.\r\n");
}

TEST_F(FtpClientTest, ARefusalOfSeveralLinesIsKeptWholeAndAlone) {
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
  ClosedPort deadProxy;
  const std::string proxy = "http://127.0.0.1:" + std::to_string(deadProxy.port());
  const char* names[] = {"ftp_proxy", "FTP_PROXY", "all_proxy", "ALL_PROXY"};
  for (const char* n : names) setenv(n, proxy.c_str(), 1);
  const UploadOutcome out = RunUpload(client_, Request("direct"));
  for (const char* n : names) unsetenv(n);
  EXPECT_EQ(out.failedStep, "") << NumberAndText(out.failure);
  EXPECT_EQ(ReadFileBytes(root_ + "/netmeeting.txt"), "direct");
}

TEST_F(FtpClientTest, ConnectionFailuresSayWhatWentWrong) {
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
  EXPECT_EQ(CountCommands(CommandLog(), "STOR"), 0);
}

// A line break in any field would end the command it travels in and start another one. Each
// payload here tries to make the server create a folder.
TEST_F(FtpClientTest, LineBreaksInAnyFieldAreRefusedBeforeTheyReachTheServer) {
  StartServer();
  const std::string payloads[] = {"x\r\nMKD injected", "x\nMKD injected", "x\rMKD injected",
                                  std::string("x\0\r\nMKD injected", 16)};
  struct Field {
    const char* name;
    const char* failedStep;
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

TEST_F(FtpClientTest, StepsOutOfOrderFailWithoutTouchingTheNetwork) {
  const std::string local = Local("x");
  EXPECT_FALSE(client_.SetCurrentDirectory("htdocs"));
  EXPECT_EQ(client_.LastFailure(), InetFailure::kInvalidHandle);
  ASSERT_TRUE(client_.Open("ZKFTPSingleFileUpload"));
  EXPECT_EQ(client_.LastFailure(), InetFailure::kNone) << "a new session starts clean";
  EXPECT_EQ(client_.Agent(), "ZKFTPSingleFileUpload");
  EXPECT_FALSE(client_.PutFile(local, "x.txt", true));
  EXPECT_EQ(client_.LastFailure(), InetFailure::kInvalidHandle);
  EXPECT_FALSE(client_.Connect("127.0.0.1", 70000, kUser, kPassword, true));
  EXPECT_EQ(client_.LastFailure(), InetFailure::kInvalidParameter);
  client_.CloseInternet();
  EXPECT_FALSE(client_.Connect("127.0.0.1", 21, kUser, kPassword, true));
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

}  // namespace
}  // namespace telvira
