// The SFTP client (libssh) against a real OpenSSH server (tests/fixtures/SshServer.h): the whole
// upload as the upload operation drives it, over the client that picks the transport; the host
// key checked against known_hosts in every form, and nothing of the login sent to a server whose
// key is unknown or changed; refused logins, folders and files with the German explanation; the
// rename over an existing file with and without the server's one-step rename; time-outs, a
// dropped connection and Abort from another thread (on a server that never speaks, one that
// stalls, and a name server that never answers).
//
// Each test runs a copy of itself in a private network and mount namespace (only the loopback;
// the test user exists only there), where it starts its own sshd.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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

#include "InetFailure.h"
#include "PrivateNetwork.h"
#include "ServerProcess.h"
#include "SftpClient.h"
#include "SimpleFtpMod.h"
#include "SshServer.h"
#include "ThreadFtpWorker.h"
#include "TransportFtpClient.h"

namespace telvira {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using zk::fixtures::ReadFileBytes;
using zk::fixtures::SshServer;
using zk::fixtures::TempDir;
using zk::fixtures::WriteFileBytes;

// A password beyond ASCII: it must reach the server as its UTF-8 bytes.
const std::string kPassword = "hasło-пароль";

// Runs the test again in a private network and mount namespace, and checks that copy's verdict.
// Outside of it the test ends here.
#define RUN_IN_PRIVATE_NETWORK()                                                        \
  if (!zk::fixtures::InPrivateNetwork()) {                                              \
    if (geteuid() != 0) GTEST_SKIP() << "the SSH server's test user needs root";        \
    const std::string refusal = zk::fixtures::PrivateNetworkRefusal();                  \
    if (!refusal.empty()) GTEST_SKIP() << refusal;                                      \
    const auto run = zk::fixtures::RunTestInPrivateNetwork(ZK_CURRENT_TEST_NAME(), {}); \
    EXPECT_TRUE(zk::fixtures::PassedOneTest(run)) << run.out;                           \
    return;                                                                             \
  }

// The number and system text that the failure text shows for a failure.
std::string NumberAndText(InetFailure failure) {
  const int number = InetFailureNumber(failure);
  return std::to_string(number) + " " + FtpSystemText(number);
}

// Polls until done holds; false when the guard (which only keeps a broken build from hanging)
// ran out first.
bool WaitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds guard = std::chrono::seconds(20)) {
  const auto end = Clock::now() + guard;
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (auto pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1)) ++n;
  return n;
}

// The upload's client with SFTP and the known_hosts file put into every login: the upload
// operation (SimpleFtpMod) fills in host, port, user and password only.
class AsSftp : public FtpClientPort {
 public:
  AsSftp(FtpClientPort& client, std::string knownHosts)
      : client_(client), knownHosts_(std::move(knownHosts)) {}
  bool Open(const std::string& agent) override { return client_.Open(agent); }
  bool Connect(const FtpLogin& login) override {
    FtpLogin sftp = login;
    sftp.transport = FtpTransport::kSftp;
    sftp.knownHostsFile = knownHosts_;
    return client_.Connect(sftp);
  }
  bool SetCurrentDirectory(const std::string& dir) override {
    return client_.SetCurrentDirectory(dir);
  }
  bool PutFile(const std::string& l, const std::string& r, bool binary) override {
    return client_.PutFile(l, r, binary);
  }
  bool RenameFile(const std::string& from, const std::string& to) override {
    return client_.RenameFile(from, to);
  }
  bool DeleteFile(const std::string& name) override { return client_.DeleteFile(name); }
  void CloseConnection() override { client_.CloseConnection(); }
  void CloseInternet() override { client_.CloseInternet(); }
  void Abort() override { client_.Abort(); }
  InetFailure LastFailure() const override { return client_.LastFailure(); }
  std::string LastResponseInfo() const override { return client_.LastResponseInfo(); }

 private:
  FtpClientPort& client_;
  std::string knownHosts_;
};

// A loopback port that takes connections (the kernel completes them) and never says a word.
class SilentServer {
 public:
  SilentServer() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd_, 16);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~SilentServer() { close(fd_); }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A loopback port whose server ends every connection at once, without a word.
class ClosingServer {
 public:
  ClosingServer() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd_, 16);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] {
      for (int c; (c = accept(fd_, nullptr, nullptr)) >= 0;) close(c);
    });
  }
  ~ClosingServer() {
    shutdown(fd_, SHUT_RDWR);  // ends the accept
    thread_.join();
    close(fd_);
  }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// A loopback port on which nothing listens: connecting to it is refused.
class ClosedPort {
 public:
  ClosedPort() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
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

// Limits far beyond what the abort tests wait: only Abort can end their hanging steps in time.
SftpClient::Timeouts Patient() {
  SftpClient::Timeouts t;
  t.connectMs = 30000;
  t.responseSeconds = 30;
  t.totalMs = 60000;
  t.lowSpeedSeconds = 30;
  return t;
}

SftpClient::Timeouts Quick() {
  SftpClient::Timeouts t;
  t.connectMs = 1000;
  t.responseSeconds = 1;
  t.totalMs = 4000;
  t.lowSpeedSeconds = 1;
  return t;
}

SshServer::Options OnPort(int port) {
  SshServer::Options o;
  o.port = port;
  return o;
}

class SftpClientTest : public ::testing::Test {
 protected:
  SshServer& StartServer(SshServer::Options options = SshServer::Options()) {
    server_.reset();
    if (options.password == SshServer::Options{}.password) options.password = kPassword;
    server_.emplace(options);
    return *server_;
  }
  std::string KnownHosts() const { return tmp_ / "known_hosts"; }
  // The login of the test server's user, its key in known_hosts (plain) unless told otherwise.
  FtpLogin Login(bool writeKnownHosts = true) const {
    if (writeKnownHosts) server_->WriteKnownHosts(KnownHosts(), false);
    FtpLogin login;
    login.transport = FtpTransport::kSftp;
    login.host = server_->address();
    login.port = server_->port() == 22 ? 0 : server_->port();
    login.user = server_->user();
    login.password = server_->password();
    login.knownHostsFile = KnownHosts();
    return login;
  }
  std::string Local(const std::string& bytes, const std::string& name = "local-document") {
    const std::string path = tmp_ / name;
    WriteFileBytes(path, bytes);
    return path;
  }
  // Opens a session of the test server's user, in dir when it is not empty.
  ::testing::AssertionResult OpenSession(SftpClient& client, const std::string& dir = {},
                                         bool writeKnownHosts = true) {
    if (!client.Open(kFtpAgent) || !client.Connect(Login(writeKnownHosts)) ||
        (!dir.empty() && !client.SetCurrentDirectory(dir))) {
      return ::testing::AssertionFailure()
             << NumberAndText(client.LastFailure()) << client.LastResponseInfo();
    }
    return ::testing::AssertionSuccess();
  }
  // Waits until sshd has logged the end of every connection it took.
  void WaitForConnectionsToEnd() {
    const auto ended = [this] {
      std::istringstream log(server_->log());
      std::vector<std::string> ports;
      std::vector<std::string> endings;
      for (std::string line; std::getline(log, line);) {
        const auto at = line.find(" port ");
        if (at == std::string::npos) continue;
        std::string port = line.substr(at + 6);
        port = port.substr(0, port.find_first_not_of("0123456789"));
        if (line.rfind("Connection from ", 0) == 0) ports.push_back(port);
        for (const char* end :
             {"Connection closed by ", "Disconnected from ", "Connection reset by ",
              "Unable to negotiate with ", "Read error from remote host "}) {
          if (line.find(end) != std::string::npos) endings.push_back(port);
        }
      }
      return std::all_of(ports.begin(), ports.end(), [&](const std::string& p) {
        return std::find(endings.begin(), endings.end(), p) != endings.end();
      });
    };
    EXPECT_TRUE(WaitUntil(ended, std::chrono::seconds(10))) << server_->log();
  }
  // The files below the home folder, as relative paths.
  std::vector<std::string> HomeFiles() const {
    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(server_->homeDir())) {
      if (e.is_regular_file()) files.push_back(fs::relative(e.path(), server_->homeDir()));
    }
    std::sort(files.begin(), files.end());
    return files;
  }

  TempDir tmp_;
  std::optional<SshServer> server_;
};

// ---- The whole upload ---------------------------------------------------------------------------

TEST_F(SftpClientTest, UploadAsTheUploadDoesReplacesThePublishedFileInOneStep) {
  RUN_IN_PRIVATE_NETWORK();
  StartServer();  // port 22: the login names no port
  const std::string folder = server_->MakeFolder("htdocs/ip");
  WriteFileBytes(folder + "/netmeeting.txt", "alt");
  server_->WriteKnownHosts(KnownHosts(), true);

  TransportFtpClient transport;
  AsSftp client(transport, KnownHosts());
  SimpleFtpMod upload(client);
  const std::string document = "<a href='callto:203.0.113.5'>\r\n" + std::string(100000, 'x');
  std::string result;
  const bool failed =
      upload.FtpSingleFileUpload("127.0.0.1", "tester", kPassword, false, false, Local(document),
                                 "htdocs/ip", "netmeeting.txt", result);
  EXPECT_FALSE(failed) << result;
  EXPECT_EQ(result, "OK");
  EXPECT_EQ(ReadFileBytes(folder + "/netmeeting.txt"), document) << "bytes as they are";
  EXPECT_EQ(HomeFiles(), std::vector<std::string>{"htdocs/ip/netmeeting.txt"});
  struct stat st {};
  ASSERT_EQ(stat((folder + "/netmeeting.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(transport.Agent(), kFtpAgent);
  WaitForConnectionsToEnd();
  const std::string log = server_->log();
  EXPECT_EQ(Count(log, "Accepted password for tester"), 1) << log;
  EXPECT_EQ(Count(log, "posix-rename old"), 1) << "one step: " << log;
  EXPECT_FALSE(Has(log, kPassword));
}

// The FTP worker's own client (no factory given) takes SFTP logins; its Cancel gives a job up
// that hangs on a server that never speaks, and the job's client ends the step at once.
TEST_F(SftpClientTest, TheFtpWorkersDefaultClientUploadsOverSftpAndCancelEndsAHangingJob) {
  RUN_IN_PRIVATE_NETWORK();
  StartServer();
  const std::string folder = server_->MakeFolder("htdocs");
  server_->WriteKnownHosts(KnownHosts(), false);
  SilentServer silent;
  const std::string local = Local("über den Arbeiter");
  struct Outcome {
    std::atomic<bool> done{false};
    bool failed = true;
    std::string result;
  };
  const auto job = [&](int port, std::shared_ptr<Outcome> out) {
    return [port, out, local, knownHosts = KnownHosts()](FtpClientPort& ftp) {
      AsSftp client(ftp, knownHosts);
      SimpleFtpMod upload(client);
      out->failed =
          upload.FtpSingleFileUpload("127.0.0.1:" + std::to_string(port), "tester", kPassword,
                                     false, true, local, "htdocs", "netmeeting.txt", out->result);
      out->done = true;
    };
  };
  ThreadFtpWorker worker(MakeTransportFtpClient);
  auto uploaded = std::make_shared<Outcome>();
  ASSERT_TRUE(worker.Start(job(22, uploaded)));
  ASSERT_TRUE(WaitUntil([&] { return !worker.Running(); }));
  EXPECT_FALSE(uploaded->failed) << uploaded->result;
  EXPECT_EQ(ReadFileBytes(folder + "/netmeeting.txt"), "über den Arbeiter");

  auto hanging = std::make_shared<Outcome>();
  ASSERT_TRUE(worker.Start(job(silent.port(), hanging)));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_TRUE(worker.Running());
  worker.Cancel();
  EXPECT_FALSE(worker.Running());
  ASSERT_TRUE(WaitUntil([&] { return hanging->done.load(); }, std::chrono::seconds(1)))
      << "the job's step ends at once";
  EXPECT_TRUE(hanging->failed);
  EXPECT_TRUE(Has(hanging->result, "InternetConnect error code: 12017")) << hanging->result;
}

// The password travels as its UTF-8 bytes; the keyboard-interactive login (the only one some
// servers offer) is answered with it, too. A wrong one is refused, and the refusal says so.
TEST_F(SftpClientTest, PasswordLoginAndKeyboardInteractiveLoginWithAUnicodePassword) {
  RUN_IN_PRIVATE_NETWORK();
  struct Case {
    const char* name;
    bool keyboardInteractiveOnly;
    std::string user;
    std::string password;
    bool accepted;
  };
  const Case cases[] = {
      {"password", false, "tester", kPassword, true},
      {"password, wrong", false, "tester", "hasło-парол", false},
      {"password, unknown user", false, "niemand", kPassword, false},
      {"keyboard-interactive", true, "tester", kPassword, true},
      {"keyboard-interactive, wrong", true, "tester", "falsch", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SshServer::Options o;
    o.port = 2222;
    o.keyboardInteractiveOnly = c.keyboardInteractiveOnly;
    StartServer(o);
    SftpClient client;
    FtpLogin login = Login();
    login.user = c.user;
    login.password = c.password;
    ASSERT_TRUE(client.Open(kFtpAgent));
    EXPECT_EQ(client.Connect(login), c.accepted)
        << NumberAndText(client.LastFailure()) << client.LastResponseInfo();
    if (c.accepted) {
      EXPECT_TRUE(client.PutFile(Local("drin"), "x.txt", true));
      EXPECT_EQ(ReadFileBytes(server_->homeDir() + "/x.txt"), "drin");
    } else {
      EXPECT_EQ(client.LastFailure(), InetFailure::kServerRefused);
      EXPECT_EQ(client.LastResponseInfo(),
                "Anmeldung abgelehnt: Benutzername oder Passwort falsch.");
      EXPECT_FALSE(client.PutFile(Local("x"), "x.txt", true));
      EXPECT_EQ(client.LastFailure(), InetFailure::kInvalidHandle);
    }
    client.CloseConnection();
    client.CloseInternet();
    EXPECT_EQ(client.LastResponseInfo().empty(), c.accepted) << "closing keeps the explanation";
    WaitForConnectionsToEnd();
    EXPECT_FALSE(Has(server_->log(), c.password));
  }
}

// ---- The host key -------------------------------------------------------------------------------

// known_hosts names a host by its address, or "[address]:port" for a port but 22; plain or
// hashed; IPv6 addresses alike.
TEST_F(SftpClientTest, KnownHostsEntriesPlainOrHashedWithOrWithoutPortVouchForTheKey) {
  RUN_IN_PRIVATE_NETWORK();
  struct Case {
    std::string address;
    int port;
    bool hashed;
    std::string plainName;
  };
  const Case cases[] = {
      {"127.0.0.1", 22, false, "127.0.0.1 "},
      {"127.0.0.1", 22, true, ""},
      {"127.0.0.1", 2222, false, "[127.0.0.1]:2222 "},
      {"127.0.0.1", 2222, true, ""},
      {"::1", 22, false, "::1 "},
      {"::1", 2222, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address + " port " + std::to_string(c.port) + (c.hashed ? ", hashed" : ""));
    SshServer::Options o;
    o.address = c.address;
    o.port = c.port;
    StartServer(o);
    server_->WriteKnownHosts(KnownHosts(), c.hashed);
    const std::string entry = ReadFileBytes(KnownHosts());
    EXPECT_EQ(entry.rfind(c.hashed ? "|1|" : c.plainName, 0), 0u) << entry;
    SftpClient client;
    EXPECT_TRUE(OpenSession(client, "", false));
    client.CloseConnection();
    client.CloseInternet();
  }
}

// A key that known_hosts does not vouch for: nothing of the login is sent, and the explanation
// names the key's type and fingerprint and how to accept it. Neither the system-wide known_hosts
// and SSH configuration nor the user's own (~/.ssh) change that.
TEST_F(SftpClientTest, AnUnknownHostKeyStopsBeforeTheLoginAndSaysHowToAcceptIt) {
  RUN_IN_PRIVATE_NETWORK();
  StartServer(OnPort(2222));
  // Everything else that could vouch for the key, or turn the check off.
  const std::string etc = tmp_ / "etc-ssh";
  fs::create_directories(etc);
  server_->WriteKnownHosts(etc + "/ssh_known_hosts", false);
  WriteFileBytes(etc + "/ssh_config", "Host *\n  StrictHostKeyChecking no\n");
  ASSERT_EQ(zk::fixtures::RunShell("mount --bind " + etc + " /etc/ssh").status, 0);
  const std::string home = tmp_ / "home";
  fs::create_directories(home + "/.ssh");
  server_->WriteKnownHosts(home + "/.ssh/known_hosts", false);
  WriteFileBytes(home + "/.ssh/config",
                 "Host *\n  StrictHostKeyChecking no\n  UserKnownHostsFile /dev/null\n");
  setenv("HOME", home.c_str(), 1);

  struct Case {
    const char* name;
    std::function<void()> writeKnownHosts;
  };
  const Case cases[] = {
      {"no known_hosts file", [&] { fs::remove(KnownHosts()); }},
      {"an empty one", [&] { WriteFileBytes(KnownHosts(), ""); }},
      {"the key for another host",
       [&] { server_->WriteKnownHosts(KnownHosts(), false, "[127.0.0.2]:2222"); }},
      {"the key for the other port",
       [&] { server_->WriteKnownHosts(KnownHosts(), true, "127.0.0.1"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.writeKnownHosts();
    SftpClient client;
    ASSERT_TRUE(client.Open(kFtpAgent));
    EXPECT_FALSE(client.Connect(Login(false)));
    EXPECT_EQ(client.LastFailure(), InetFailure::kHostKeyUnknown);
    const std::string info = client.LastResponseInfo();
    EXPECT_TRUE(Has(info, "ED25519 " + server_->fingerprint())) << info;
    EXPECT_TRUE(Has(info, "ssh-keyscan -t ed25519 -p 2222 127.0.0.1 >> " + KnownHosts())) << info;
    EXPECT_TRUE(Has(info, "Es wurde nichts gesendet.")) << info;
    EXPECT_TRUE(Has(info, "Vergleichen Sie diesen Fingerabdruck")) << info;
    EXPECT_FALSE(client.PutFile(Local("x"), "x.txt", true));
    client.CloseInternet();
  }
  WaitForConnectionsToEnd();
  const std::string log = server_->log();
  EXPECT_EQ(Count(log, "Connection from "), 4) << log;
  EXPECT_FALSE(Has(log, "userauth")) << "no login was tried: " << log;
  EXPECT_FALSE(Has(log, "tester")) << log;
  EXPECT_EQ(HomeFiles(), std::vector<std::string>{}) << "nothing was written";
  EXPECT_EQ(NumberAndText(InetFailure::kHostKeyUnknown).substr(0, 6), "12230 ");
}

// The text for port 22 names no port.
TEST_F(SftpClientTest, TheAcceptCommandForPort22NamesNoPort) {
  RUN_IN_PRIVATE_NETWORK();
  StartServer();
  WriteFileBytes(KnownHosts(), "");
  SftpClient client;
  ASSERT_TRUE(client.Open(kFtpAgent));
  EXPECT_FALSE(client.Connect(Login(false)));
  EXPECT_EQ(client.LastFailure(), InetFailure::kHostKeyUnknown);
  EXPECT_TRUE(
      Has(client.LastResponseInfo(), "\r\nssh-keyscan -t ed25519 127.0.0.1 >> " + KnownHosts()))
      << client.LastResponseInfo();
}

std::string NewPublicKeyLine(const TempDir& tmp, const std::string& type) {
  const std::string path = tmp / ("other-" + type);
  fs::remove(path);
  fs::remove(path + ".pub");
  const auto r = zk::fixtures::RunShell("ssh-keygen -q -t " + type + " -N '' -C '' -f " + path);
  EXPECT_EQ(r.status, 0) << r.out;
  std::istringstream in(ReadFileBytes(path + ".pub"));
  std::string kind, key;
  in >> kind >> key;
  return kind + " " + key;
}

// known_hosts holds another key for the server (of its type or another type): a warning, and
// nothing of the login is sent.
TEST_F(SftpClientTest, AChangedHostKeyStopsBeforeTheLoginWithAWarning) {
  RUN_IN_PRIVATE_NETWORK();
  StartServer(OnPort(2222));
  struct Case {
    const char* name;
    std::string line;
  };
  const Case cases[] = {
      {"another ed25519 key", "[127.0.0.1]:2222 " + NewPublicKeyLine(tmp_, "ed25519")},
      {"an ecdsa key", "[127.0.0.1]:2222 " + NewPublicKeyLine(tmp_, "ecdsa")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(KnownHosts(), c.line + "\n");
    SftpClient client;
    ASSERT_TRUE(client.Open(kFtpAgent));
    EXPECT_FALSE(client.Connect(Login(false)));
    EXPECT_EQ(client.LastFailure(), InetFailure::kHostKeyChanged);
    const std::string info = client.LastResponseInfo();
    EXPECT_TRUE(Has(info, "WARNUNG")) << info;
    EXPECT_TRUE(Has(info, "ED25519 " + server_->fingerprint())) << info;
    EXPECT_TRUE(Has(info, "ssh-keygen -R '[127.0.0.1]:2222' -f " + KnownHosts())) << info;
    EXPECT_TRUE(Has(info, "ssh-keyscan -t ed25519 -p 2222 127.0.0.1 >> " + KnownHosts())) << info;
    client.CloseInternet();
  }
  WaitForConnectionsToEnd();
  EXPECT_FALSE(Has(server_->log(), "userauth")) << server_->log();
  EXPECT_EQ(HomeFiles(), std::vector<std::string>{});
}

// ---- Folders, files, refusals -------------------------------------------------------------------

TEST_F(SftpClientTest, FoldersAreRelativeToTheLoginFolderOrAbsoluteAndMustExist) {
  RUN_IN_PRIVATE_NETWORK();
  StartServer();
  server_->MakeFolder("htdocs/ip");
  server_->MakeFolder("Mein Ordner ä#%?;");
  WriteFileBytes(server_->homeDir() + "/htdocs/datei", "");
  const std::string home = server_->homeDir();
  struct Case {
    std::vector<std::string> dirs;  // one change after the other
    std::string file;
    std::string expectedPath;  // below the home folder; empty: the last change is refused
    std::string refusal;       // what the explanation says then
  };
  const Case cases[] = {
      {{}, "a.txt", "a.txt", ""},
      {{"htdocs"}, "a.txt", "htdocs/a.txt", ""},
      {{"htdocs", "ip"}, "a.txt", "htdocs/ip/a.txt", ""},
      {{home + "/htdocs/ip"}, "a.txt", "htdocs/ip/a.txt", ""},
      {{"htdocs", home}, "a.txt", "a.txt", ""},
      {{"Mein Ordner ä#%?;"}, "Datei 100%#?.txt", "Mein Ordner ä#%?;/Datei 100%#?.txt", ""},
      {{"gibtsnicht"}, "", "", "Der Ordner \"gibtsnicht\" existiert auf dem Server nicht"},
      {{"htdocs", "gibtsnicht"},
       "",
       "",
       "Der Ordner \"htdocs/gibtsnicht\" existiert auf dem Server nicht"},
      {{"htdocs/datei"}, "", "", "\"htdocs/datei\" ist auf dem Server kein Ordner"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dirs.empty() ? std::string("no folder") : c.dirs.back());
    SftpClient client;
    ASSERT_TRUE(OpenSession(client));
    bool changed = true;
    for (const auto& d : c.dirs) changed = changed && client.SetCurrentDirectory(d);
    if (c.expectedPath.empty()) {
      EXPECT_FALSE(changed);
      EXPECT_EQ(client.LastFailure(), InetFailure::kServerRefused);
      EXPECT_TRUE(Has(client.LastResponseInfo(), c.refusal)) << client.LastResponseInfo();
    } else {
      ASSERT_TRUE(changed) << client.LastResponseInfo();
      EXPECT_TRUE(client.PutFile(Local("payload"), c.file, true)) << client.LastResponseInfo();
      EXPECT_EQ(ReadFileBytes(home + "/" + c.expectedPath), "payload");
      fs::remove(home + "/" + c.expectedPath);
    }
    client.CloseConnection();
    client.CloseInternet();
  }
}

TEST_F(SftpClientTest, RefusedStoreRenameAndDeleteAreExplainedAndTheSessionGoesOn) {
  RUN_IN_PRIVATE_NETWORK();
  StartServer();
  server_->MakeFolder("htdocs");
  fs::create_directories(server_->homeDir() + "/readonly");  // the root's: the user may not write
  WriteFileBytes(server_->homeDir() + "/readonly/a", "alt");
  SftpClient client;
  ASSERT_TRUE(OpenSession(client));
  struct Case {
    const char* name;
    std::function<bool()> step;
    std::string explanation;
  };
  const Case cases[] = {
      {"store where the user may not write",
       [&] { return client.PutFile(Local("x"), "readonly/b", true); },
       "Die Datei \"readonly/b\" kann nicht gespeichert werden: Zugriff verweigert"},
      {"store into a missing folder", [&] { return client.PutFile(Local("x"), "fehlt/b", true); },
       "Die Datei \"fehlt/b\" kann nicht gespeichert werden: nicht vorhanden"},
      {"rename of a file that is not there", [&] { return client.RenameFile("fehlt", "a"); },
       "\"fehlt\" kann nicht in \"a\" umbenannt werden: nicht vorhanden"},
      {"rename where the user may not write",
       [&] { return client.RenameFile("readonly/a", "readonly/c"); },
       "\"readonly/a\" kann nicht in \"readonly/c\" umbenannt werden: Zugriff verweigert"},
      {"delete of a file that is not there", [&] { return client.DeleteFile("fehlt"); },
       "Die Datei \"fehlt\" kann nicht gelöscht werden: nicht vorhanden"},
      {"delete where the user may not write", [&] { return client.DeleteFile("readonly/a"); },
       "Die Datei \"readonly/a\" kann nicht gelöscht werden: Zugriff verweigert"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(c.step());
    EXPECT_EQ(client.LastFailure(), InetFailure::kServerRefused);
    const std::string info = client.LastResponseInfo();
    EXPECT_TRUE(Has(info, c.explanation)) << info;
    EXPECT_TRUE(Has(info, "(Server: \"")) << "the server's own words: " << info;
    // The session goes on.
    EXPECT_TRUE(client.PutFile(Local("weiter"), "htdocs/weiter", true));
    EXPECT_EQ(ReadFileBytes(server_->homeDir() + "/htdocs/weiter"), "weiter");
  }
  EXPECT_EQ(ReadFileBytes(server_->homeDir() + "/readonly/a"), "alt");
  EXPECT_EQ(NumberAndText(InetFailure::kServerRefused),
            "12003 Es wurden erweiterte Fehlerinformationen zurückgegeben.\r\n");
}

// Where the server refuses its one-step rename, the file of the new name is moved aside, the
// file renamed into place and the old one removed.
TEST_F(SftpClientTest, RenameReplacesAnExistingFileAlsoWithoutTheOneStepRename) {
  RUN_IN_PRIVATE_NETWORK();
  struct Case {
    const char* name;
    std::string sftpOptions;
    bool oneStep;
  };
  const Case cases[] = {
      {"posix-rename", "", true},
      {"posix-rename refused", "-P posix-rename", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SshServer::Options o;
    o.sftpOptions = c.sftpOptions;
    StartServer(o);
    const std::string folder = server_->MakeFolder("htdocs");
    SftpClient client;
    ASSERT_TRUE(OpenSession(client, "htdocs"));
    // Into a free name, then over an existing file, then from a file that is not there.
    EXPECT_TRUE(client.PutFile(Local("eins"), ".x.part", true));
    EXPECT_TRUE(client.RenameFile(".x.part", "x")) << client.LastResponseInfo();
    EXPECT_TRUE(client.PutFile(Local("zwei"), ".x.part", true));
    EXPECT_TRUE(client.RenameFile(".x.part", "x")) << client.LastResponseInfo();
    EXPECT_EQ(ReadFileBytes(folder + "/x"), "zwei");
    EXPECT_FALSE(client.RenameFile(".x.part", "x"));
    EXPECT_EQ(client.LastFailure(), InetFailure::kServerRefused);
    EXPECT_TRUE(Has(client.LastResponseInfo(),
                    "\".x.part\" kann nicht in \"x\" umbenannt werden: nicht vorhanden"))
        << client.LastResponseInfo();
    EXPECT_EQ(ReadFileBytes(folder + "/x"), "zwei") << "a failed rename leaves the file";
    EXPECT_EQ(HomeFiles(), std::vector<std::string>{"htdocs/x"});
    EXPECT_TRUE(client.DeleteFile("x"));
    EXPECT_EQ(HomeFiles(), std::vector<std::string>{});
    client.CloseConnection();
    client.CloseInternet();
    WaitForConnectionsToEnd();
    const std::string log = server_->log();
    EXPECT_EQ(Count(log, "posix-rename old \"htdocs/.x.part\" new \"htdocs/x\""), c.oneStep ? 3 : 0)
        << log;
    // Without it: the existing file aside, the new one into place, the old one removed.
    EXPECT_EQ(Count(log, "\nrename old \"htdocs/x\" new \"htdocs/.x.old-"), c.oneStep ? 0 : 1)
        << log;
    EXPECT_EQ(Count(log, "\nremove name \"htdocs/.x.old-"), c.oneStep ? 0 : 1) << log;
  }
}

TEST_F(SftpClientTest, AServerWithoutSftpIsARefusal) {
  RUN_IN_PRIVATE_NETWORK();
  SshServer::Options o;
  o.sftp = false;
  StartServer(o);
  SftpClient client;
  ASSERT_TRUE(client.Open(kFtpAgent));
  EXPECT_FALSE(client.Connect(Login()));
  EXPECT_EQ(client.LastFailure(), InetFailure::kServerRefused);
  EXPECT_TRUE(Has(client.LastResponseInfo(), "bietet kein SFTP an")) << client.LastResponseInfo();
}

// A line break or NUL in any field is refused before anything reaches the server.
TEST_F(SftpClientTest, LineBreaksInAnyFieldAreRefusedBeforeTheyReachTheServer) {
  RUN_IN_PRIVATE_NETWORK();
  StartServer();
  server_->MakeFolder("htdocs");
  const std::string payloads[] = {"x\r\ny", "x\ny", "x\ry", std::string("x\0y", 3)};
  for (const auto& p : payloads) {
    SCOPED_TRACE("payload of " + std::to_string(p.size()) + " bytes");
    for (const char* field : {"host", "user", "password", "knownHostsFile"}) {
      SCOPED_TRACE(field);
      SftpClient client;
      ASSERT_TRUE(client.Open(kFtpAgent));
      FtpLogin login = Login();
      const std::string f(field);
      if (f == "host") login.host += p;
      if (f == "user") login.user += p;
      if (f == "password") login.password += p;
      if (f == "knownHostsFile") login.knownHostsFile += p;
      EXPECT_FALSE(client.Connect(login));
      EXPECT_EQ(client.LastFailure(), InetFailure::kInvalidParameter);
    }
    EXPECT_EQ(Count(server_->log(), "Connection from "), 0) << "nothing reached the server";
    SftpClient client;
    ASSERT_TRUE(OpenSession(client));
    EXPECT_FALSE(client.SetCurrentDirectory("htdocs" + p));
    EXPECT_EQ(client.LastFailure(), InetFailure::kInvalidParameter);
    EXPECT_FALSE(client.PutFile(Local("x"), "a" + p, true));
    EXPECT_EQ(client.LastFailure(), InetFailure::kInvalidParameter);
    EXPECT_FALSE(client.RenameFile("a" + p, "b"));
    EXPECT_EQ(client.LastFailure(), InetFailure::kInvalidParameter);
    EXPECT_FALSE(client.RenameFile("a", "b" + p));
    EXPECT_EQ(client.LastFailure(), InetFailure::kInvalidParameter);
    EXPECT_FALSE(client.DeleteFile("a" + p));
    EXPECT_EQ(client.LastFailure(), InetFailure::kInvalidParameter);
    EXPECT_FALSE(client.DeleteFile(""));
    EXPECT_EQ(client.LastFailure(), InetFailure::kInvalidParameter);
    client.CloseInternet();
    WaitForConnectionsToEnd();
    EXPECT_FALSE(Has(server_->log(), "open \"")) << server_->log();
    fs::remove(tmp_ / "unused");
    server_.reset();
    StartServer();
    server_->MakeFolder("htdocs");
  }
  EXPECT_EQ(HomeFiles(), std::vector<std::string>{});
}

TEST_F(SftpClientTest, LocalFileThatCannotBeReadFailsThePutAsTheFtpClientsDoes) {
  RUN_IN_PRIVATE_NETWORK();
  StartServer();
  fs::create_directories(tmp_ / "a-folder");
  struct Case {
    const char* name;
    std::string localFile;
    InetFailure failure;
  };
  const Case cases[] = {
      {"missing file", tmp_ / "missing.txt", InetFailure::kFileNotFound},
      {"missing folder", tmp_ / "nofolder/missing.txt", InetFailure::kFileNotFound},
      {"a folder", tmp_ / "a-folder", InetFailure::kAccessDenied},
  };
  SftpClient client;
  ASSERT_TRUE(OpenSession(client));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(client.PutFile(c.localFile, "x.txt", true));
    EXPECT_EQ(client.LastFailure(), c.failure);
  }
  EXPECT_EQ(HomeFiles(), std::vector<std::string>{});
  EXPECT_TRUE(client.PutFile(Local("doch"), "x.txt", false)) << "the session goes on";
  EXPECT_EQ(ReadFileBytes(server_->homeDir() + "/x.txt"), "doch");
}

TEST_F(SftpClientTest, StepsOutOfOrderFailWithoutTouchingTheNetwork) {
  RUN_IN_PRIVATE_NETWORK();
  StartServer();
  SftpClient client;
  EXPECT_FALSE(client.SetCurrentDirectory("htdocs"));
  EXPECT_EQ(client.LastFailure(), InetFailure::kInvalidHandle);
  EXPECT_FALSE(client.Connect(Login()));
  EXPECT_EQ(client.LastFailure(), InetFailure::kInvalidHandle) << "Connect before Open";
  ASSERT_TRUE(client.Open(kFtpAgent));
  EXPECT_EQ(client.LastFailure(), InetFailure::kNone) << "a new session starts clean";
  EXPECT_EQ(client.Agent(), kFtpAgent);
  EXPECT_FALSE(client.PutFile(Local("x"), "x.txt", true));
  EXPECT_EQ(client.LastFailure(), InetFailure::kInvalidHandle);
  EXPECT_FALSE(client.RenameFile("x.txt", "y.txt"));
  EXPECT_EQ(client.LastFailure(), InetFailure::kInvalidHandle);
  EXPECT_FALSE(client.DeleteFile("x.txt"));
  EXPECT_EQ(client.LastFailure(), InetFailure::kInvalidHandle);
  FtpLogin login = Login();
  login.port = 70000;
  EXPECT_FALSE(client.Connect(login));
  EXPECT_EQ(client.LastFailure(), InetFailure::kInvalidParameter);
  login = Login();
  login.transport = FtpTransport::kFtp;
  EXPECT_FALSE(client.Connect(login));
  EXPECT_EQ(client.LastFailure(), InetFailure::kInvalidParameter);
  EXPECT_EQ(Count(server_->log(), "Connection from "), 0);
  // A session after a session on one client: each logs in anew.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(OpenSession(client));
    EXPECT_TRUE(client.PutFile(Local("x"), "x.txt", true));
    client.CloseConnection();
    EXPECT_FALSE(client.PutFile(Local("x"), "x.txt", true)) << "closed";
    EXPECT_EQ(client.LastFailure(), InetFailure::kInvalidHandle);
    client.CloseInternet();
  }
  WaitForConnectionsToEnd();
  EXPECT_EQ(Count(server_->log(), "Accepted password"), 2);
}

// ---- Connections that fail ----------------------------------------------------------------------

TEST_F(SftpClientTest, ConnectionFailuresSayWhatWentWrong) {
  RUN_IN_PRIVATE_NETWORK();
  ClosedPort closed;
  SilentServer silent;
  ClosingServer closing;
  struct Case {
    const char* name;
    std::string host;
    int port;
    InetFailure failure;
  };
  const Case cases[] = {
      {"closed port", "127.0.0.1", closed.port(), InetFailure::kCannotConnect},
      {"unreachable address", "192.0.2.1", 22, InetFailure::kCannotConnect},
      {"unknown host", "nohost.invalid", 22, InetFailure::kNameNotResolved},
      {"empty host", "", 22, InetFailure::kNameNotResolved},
      {"server name that is no host name", "sftp.example.com/htdocs", 22,
       InetFailure::kNameNotResolved},
      {"a server that never speaks", "127.0.0.1", silent.port(), InetFailure::kTimeout},
      {"a server that hangs up at once", "127.0.0.1", closing.port(),
       InetFailure::kConnectionAborted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SftpClient client;
    client.SetTimeouts(Quick());
    FtpLogin login;
    login.transport = FtpTransport::kSftp;
    login.host = c.host;
    login.port = c.port;
    login.user = "tester";
    login.password = kPassword;
    login.knownHostsFile = KnownHosts();
    ASSERT_TRUE(client.Open(kFtpAgent));
    const auto started = Clock::now();
    EXPECT_FALSE(client.Connect(login));
    EXPECT_EQ(client.LastFailure(), c.failure) << NumberAndText(client.LastFailure());
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(3));
    client.CloseInternet();
  }
}

// A server that stops answering makes the step fail with a time-out instead of hanging (a
// request: no answer within the response time; a store: nothing moves for the low-speed time);
// a connection that drops fails the step as broken off. Either way every later step fails at
// once, and closing waits for nothing.
TEST_F(SftpClientTest, AStallingServerTimesOutAndADroppedConnectionIsAborted) {
  RUN_IN_PRIVATE_NETWORK();
  StartServer();
  server_->MakeFolder("htdocs");
  const std::string big = Local(std::string(8u << 20, 'x'), "big");
  struct Case {
    const char* name;
    bool stall;  // else drop
    std::function<bool(SftpClient&)> step;
  };
  const auto changeDirectory = [](SftpClient& s) { return s.SetCurrentDirectory("htdocs"); };
  const auto store = [&](SftpClient& s) { return s.PutFile(big, "big", true); };
  const auto rename = [](SftpClient& s) { return s.RenameFile("a", "b"); };
  const auto remove = [](SftpClient& s) { return s.DeleteFile("a"); };
  const Case cases[] = {
      {"stalls: directory change", true, changeDirectory},
      {"stalls: store", true, store},
      {"drops: directory change", false, changeDirectory},
      {"drops: store", false, store},
      {"drops: rename", false, rename},
      {"drops: delete", false, remove},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const InetFailure failure = c.stall ? InetFailure::kTimeout : InetFailure::kConnectionAborted;
    SftpClient client;
    client.SetTimeouts(Quick());
    ASSERT_TRUE(OpenSession(client));
    if (c.stall) {
      server_->Stall();
    } else {
      server_->DropSessions();
    }
    const auto started = Clock::now();
    EXPECT_FALSE(c.step(client));
    EXPECT_EQ(client.LastFailure(), failure) << NumberAndText(client.LastFailure());
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(3));
    const auto later = Clock::now();
    EXPECT_FALSE(client.DeleteFile("a")) << "the connection is not used again";
    EXPECT_EQ(client.LastFailure(), failure);
    client.CloseConnection();
    client.CloseInternet();
    EXPECT_LT(Clock::now() - later, std::chrono::milliseconds(500)) << "nothing waits";
    server_->Resume();
  }
}

// Every way a session ends leaves no descriptor open (libssh closes its own where a connection
// fails, but not where it ends well).
TEST_F(SftpClientTest, NoDescriptorStaysOpenHoweverTheSessionEnds) {
  RUN_IN_PRIVATE_NETWORK();
  StartServer();
  server_->MakeFolder("htdocs");
  const std::string local = Local("x");
  const auto openDescriptors = [] {
    return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{});
  };
  const auto before = openDescriptors();
  struct Case {
    const char* name;
    std::function<void(SftpClient&)> run;
  };
  const Case cases[] = {
      {"an upload",
       [&](SftpClient& c) {
         EXPECT_TRUE(OpenSession(c, "htdocs"));
         EXPECT_TRUE(c.PutFile(local, "x", true));
       }},
      {"an unknown key",
       [&](SftpClient& c) {
         WriteFileBytes(KnownHosts(), "");
         EXPECT_FALSE(OpenSession(c, "", false));
       }},
      {"a wrong password",
       [&](SftpClient& c) {
         FtpLogin login = Login();
         login.password = "falsch";
         c.Open(kFtpAgent);
         EXPECT_FALSE(c.Connect(login));
       }},
      {"a time-out",
       [&](SftpClient& c) {
         EXPECT_TRUE(OpenSession(c));
         server_->Stall();
         EXPECT_FALSE(c.SetCurrentDirectory("htdocs"));
         server_->Resume();
       }},
      {"a dropped connection",
       [&](SftpClient& c) {
         EXPECT_TRUE(OpenSession(c));
         server_->DropSessions();
         EXPECT_FALSE(c.SetCurrentDirectory("htdocs"));
       }},
      {"an abort",
       [&](SftpClient& c) {
         EXPECT_TRUE(OpenSession(c));
         c.Abort();
         EXPECT_FALSE(c.SetCurrentDirectory("htdocs"));
       }},
      {"no close at all", [&](SftpClient& c) { EXPECT_TRUE(OpenSession(c)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      SftpClient client;
      client.SetTimeouts(Quick());
      c.run(client);
      if (std::string(c.name) != "no close at all") {
        client.CloseConnection();
        client.CloseInternet();
      }
    }
    EXPECT_EQ(openDescriptors(), before);
  }
}

// ---- Abort --------------------------------------------------------------------------------------

// The steps of an upload into place, run on a thread of their own until the first one fails.
struct StepsOutcome {
  std::string failedStep;
  InetFailure failure = InetFailure::kNone;
  Clock::time_point failedAt;
};

StepsOutcome RunSteps(SftpClient& client, const FtpLogin& login, const std::string& local,
                      const std::function<void()>& afterLogin) {
  StepsOutcome out;
  const auto step = [&](const char* name, bool ok) {
    if (!ok && out.failedStep.empty()) {
      out.failedAt = Clock::now();
      out.failedStep = name;
      out.failure = client.LastFailure();
    }
    return ok;
  };
  step("Open", client.Open(kFtpAgent)) && step("Connect", client.Connect(login)) &&
      (afterLogin(), true) && step("SetCurrentDirectory", client.SetCurrentDirectory("htdocs")) &&
      step("PutFile", client.PutFile(local, ".x.part", true)) &&
      step("RenameFile", client.RenameFile(".x.part", "x")) &&
      step("DeleteFile", client.DeleteFile("x"));
  return out;
}

// After an abort every step fails at once with kCancelled.
void ExpectEveryLaterStepCancelled(SftpClient& client, const FtpLogin& login,
                                   const std::string& local) {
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
      {"Connect", [&] { return client.Connect(login); }},
      {"Open", [&] { return client.Open(kFtpAgent); }},
  };
  for (const auto& call : calls) {
    SCOPED_TRACE(call.name);
    const auto started = Clock::now();
    EXPECT_FALSE(call.run());
    EXPECT_EQ(client.LastFailure(), InetFailure::kCancelled);
    EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(100));
  }
}

TEST_F(SftpClientTest, AbortFromAnotherThreadEndsAHangingStepAtOnceAndEveryLaterStep) {
  RUN_IN_PRIVATE_NETWORK();
  StartServer();
  server_->MakeFolder("htdocs");
  SilentServer silent;
  const std::string small = Local("x");
  struct Case {
    const char* name;
    bool silent;  // else the server stalls once logged in
    std::string failedStep;
  };
  const Case cases[] = {
      {"accepts and never speaks", true, "Connect"},
      {"never answers the directory change", false, "SetCurrentDirectory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SftpClient client;
    client.SetTimeouts(Patient());
    FtpLogin login = Login();
    if (c.silent) login.port = silent.port();
    std::atomic<bool> loggedIn{false};
    auto steps = std::async(std::launch::async, [&] {
      return RunSteps(client, login, small, [&] {
        if (!c.silent) server_->Stall();
        loggedIn = true;
      });
    });
    if (c.silent) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    } else {
      ASSERT_TRUE(WaitUntil([&] { return loggedIn.load(); }));
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ASSERT_EQ(steps.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout)
        << "the step hangs before the abort";
    const auto abortedAt = Clock::now();
    client.Abort();
    ASSERT_EQ(steps.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const StepsOutcome out = steps.get();
    EXPECT_EQ(out.failedStep, c.failedStep);
    EXPECT_EQ(out.failure, InetFailure::kCancelled);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(out.failedAt - abortedAt).count();
    EXPECT_LT(ms, 1000) << "the step ended " << ms << " ms after the abort";
    std::cout << "[          ] " << c.name << ": ended " << ms << " ms after the abort\n";
    ExpectEveryLaterStepCancelled(client, Login(), small);
    client.CloseConnection();
    client.CloseInternet();
    server_->Resume();
  }
  EXPECT_EQ(NumberAndText(InetFailure::kCancelled), "12017 Der Vorgang wurde abgebrochen.\r\n");
}

// The store and the rename against a server that stalls while they run.
TEST_F(SftpClientTest, AbortEndsAStoreOrRenameOfAStalledServer) {
  RUN_IN_PRIVATE_NETWORK();
  StartServer();
  server_->MakeFolder("htdocs");
  const std::string big = Local(std::string(32u << 20, 'x'), "big");
  struct Case {
    const char* name;
    std::function<bool(SftpClient&)> step;
  };
  const Case cases[] = {
      {"PutFile", [&](SftpClient& s) { return s.PutFile(big, ".x.part", true); }},
      {"RenameFile", [](SftpClient& s) { return s.RenameFile(".x.part", "x"); }},
      {"DeleteFile", [](SftpClient& s) { return s.DeleteFile(".x.part"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SftpClient client;
    client.SetTimeouts(Patient());
    ASSERT_TRUE(OpenSession(client, "htdocs"));
    server_->Stall();
    auto step = std::async(std::launch::async, [&] { return c.step(client); });
    ASSERT_EQ(step.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    const auto abortedAt = Clock::now();
    client.Abort();
    ASSERT_EQ(step.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_FALSE(step.get());
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - abortedAt).count();
    EXPECT_LT(ms, 1000);
    EXPECT_EQ(client.LastFailure(), InetFailure::kCancelled);
    client.CloseInternet();
    server_->Resume();
  }
}

TEST_F(SftpClientTest, AbortBeforeTheFirstStepFailsEveryStep) {
  RUN_IN_PRIVATE_NETWORK();
  StartServer();
  SftpClient client;
  client.Abort();
  EXPECT_FALSE(client.Open(kFtpAgent));
  EXPECT_EQ(client.LastFailure(), InetFailure::kCancelled);
  ExpectEveryLaterStepCancelled(client, Login(), Local("x"));
  EXPECT_EQ(Count(server_->log(), "Connection from "), 0) << "nothing reached the server";
}

// A name lookup whose name server never answers: inside this namespace the resolver asks a name
// server of the test's that reads every question and answers none.
TEST_F(SftpClientTest, AbortEndsAStepThatHangsInTheNameLookup) {
  RUN_IN_PRIVATE_NETWORK();
  WriteFileBytes(tmp_ / "resolv.conf", "nameserver 127.0.0.1\noptions timeout:30 attempts:1\n");
  ASSERT_EQ(
      zk::fixtures::RunShell("mount --bind " + tmp_ / "resolv.conf" + " /etc/resolv.conf").status,
      0);
  const int dns = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(53);
  ASSERT_EQ(bind(dns, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  SftpClient client;
  client.SetTimeouts(Patient());
  FtpLogin login;
  login.transport = FtpTransport::kSftp;
  login.host = "sftp.never-answers.example";
  login.user = "tester";
  login.password = kPassword;
  auto steps = std::async(std::launch::async,
                          [&] { return RunSteps(client, login, "/nonexistent", [] {}); });
  pollfd question{dns, POLLIN, 0};
  ASSERT_EQ(poll(&question, 1, 20000), 1) << "the lookup asks the name server";
  ASSERT_EQ(steps.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  const auto abortedAt = Clock::now();
  client.Abort();
  ASSERT_EQ(steps.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  const StepsOutcome out = steps.get();
  EXPECT_EQ(out.failedStep, "Connect");
  EXPECT_EQ(out.failure, InetFailure::kCancelled);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(out.failedAt - abortedAt).count();
  EXPECT_LT(ms, 1000) << "the step ended " << ms << " ms after the abort";
  ExpectEveryLaterStepCancelled(client, login, "/nonexistent");
  close(dns);
}

}  // namespace
}  // namespace telvira
