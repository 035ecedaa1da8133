// The client that picks the transport's client: made on Connect with the login's transport and
// Open's agent, every step handed on with its outcome, an abort before Connect remembered and
// one during a step passed on from another thread. With fake clients that record what they
// are asked.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "TransportFtpClient.h"

namespace telvira {
namespace {

using namespace std::chrono_literals;

// What the fake clients were asked, and how they answer; shared with the test.
struct Record {
  // Guards calls, made, aborted and connecting; Abort and a blocking Connect also use it with
  // changed, so the abort from one thread wakes the step on another.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> calls;
  std::vector<FtpTransport> made;
  bool fail = false;          // every step fails with kServerRefused and the reply "550 nein"
  bool blockConnect = false;  // Connect waits for the abort
  // Set by Abort under the lock; a blocking Connect waits for it.
  bool aborted = false;
  // Set once Connect has begun to block, so a test can abort while the step is under way rather
  // than before it.
  bool connecting = false;

  // Takes the lock because Abort may record from another thread while a step records.
  void Add(const std::string& call) {
    const std::lock_guard<std::mutex> lock(mutex);
    calls.push_back(call);
  }
};

// Each call is recorded with "#n " before it, where n is the client's place in the order of
// making, so the tests can tell clients apart: the second client made records "#2 Open agent2".
class FakeClient : public FtpClientPort {
 public:
  FakeClient(std::shared_ptr<Record> record, int number)
      : record_(std::move(record)), name_("#" + std::to_string(number) + " ") {}
  bool Open(const std::string& agent) override {
    record_->Add(name_ + "Open " + agent);
    return Result();
  }
  // Records host, user and known-hosts file but not the password, so the expected lines read
  // "Connect host user kh".
  bool Connect(const FtpLogin& login) override {
    record_->Add(name_ + "Connect " + login.host + " " + login.user + " " + login.knownHostsFile);
    std::unique_lock<std::mutex> lock(record_->mutex);
    if (record_->blockConnect) {
      record_->connecting = true;
      record_->changed.notify_all();
      // The guard only keeps a broken build from hanging.
      record_->changed.wait_for(lock, 20s, [this] { return record_->aborted; });
      // Fails as cancelled however the wait ended, whether by the abort or by the guard, and
      // leaves the reply as it was.
      failure_ = InetFailure::kCancelled;
      return false;
    }
    lock.unlock();
    return Result();
  }
  bool SetCurrentDirectory(const std::string& dir) override {
    record_->Add(name_ + "SetCurrentDirectory " + dir);
    return Result();
  }
  bool PutFile(const std::string& local, const std::string& remote, bool binary) override {
    record_->Add(name_ + "PutFile " + local + " " + remote + (binary ? " binary" : " ascii"));
    return Result();
  }
  bool RenameFile(const std::string& from, const std::string& to) override {
    record_->Add(name_ + "RenameFile " + from + " " + to);
    return Result();
  }
  bool DeleteFile(const std::string& name) override {
    record_->Add(name_ + "DeleteFile " + name);
    return Result();
  }
  void CloseConnection() override { record_->Add(name_ + "CloseConnection"); }
  void CloseInternet() override { record_->Add(name_ + "CloseInternet"); }
  // Pushes into calls directly instead of calling Add, which would lock the same mutex a second
  // time; aborted is set and the waiter notified under that one lock.
  void Abort() override {
    const std::lock_guard<std::mutex> lock(record_->mutex);
    record_->calls.push_back(name_ + "Abort");
    record_->aborted = true;
    record_->changed.notify_all();
  }
  InetFailure LastFailure() const override { return failure_; }
  std::string LastResponseInfo() const override { return reply_; }

 private:
  // The outcome of every ordinary step: with fail unset the reply becomes "250 gut" and failure_
  // is left as it was, so a client that never failed keeps kNone; with fail set it is
  // kServerRefused and "550 nein".
  bool Result() {
    if (!record_->fail) {
      reply_ = "250 gut";
      return true;
    }
    failure_ = InetFailure::kServerRefused;
    reply_ = "550 nein";
    return false;
  }

  std::shared_ptr<Record> record_;
  std::string name_;
  InetFailure failure_ = InetFailure::kNone;
  std::string reply_;
};

// The factory pushes the transport first and then numbers the client by the size of made, so the
// first client is #1 and the second #2.
struct Fakes {
  std::shared_ptr<Record> record = std::make_shared<Record>();
  TransportFtpClient::ClientFactory Factory() const {
    // Copies the shared record into the factory, so the record lives as long as any client made
    // from it.
    return [record = record](FtpTransport transport) -> std::unique_ptr<FtpClientPort> {
      const std::lock_guard<std::mutex> lock(record->mutex);
      record->made.push_back(transport);
      return std::make_unique<FakeClient>(record, static_cast<int>(record->made.size()));
    };
  }
  // Returns a copy taken under the lock, so a test can compare it while another thread may still
  // record.
  std::vector<std::string> Calls() const {
    const std::lock_guard<std::mutex> lock(record->mutex);
    return record->calls;
  }
};

FtpLogin Login(FtpTransport transport) {
  FtpLogin login;
  login.transport = transport;
  login.host = "host";
  login.user = "user";
  login.password = "secret";
  login.knownHostsFile = "kh";
  return login;
}

// A fresh Fakes for each transport keeps the numbering at #1. The recorded "#1 Open agent" comes
// from the client made on Connect, so Open's agent reaches the inner client only once Connect has
// made it.
TEST(TransportFtpClientTest, ConnectMakesTheTransportsClientAndEveryStepGoesToIt) {
  for (const FtpTransport transport :
       {FtpTransport::kFtp, FtpTransport::kFtps, FtpTransport::kSftp}) {
    SCOPED_TRACE(static_cast<int>(transport));
    Fakes fakes;
    TransportFtpClient client(fakes.Factory());
    ASSERT_TRUE(client.Open("agent"));
    EXPECT_EQ(client.Agent(), "agent");
    EXPECT_TRUE(fakes.record->made.empty()) << "no client before Connect";
    EXPECT_TRUE(client.Connect(Login(transport)));
    EXPECT_TRUE(client.SetCurrentDirectory("htdocs"));
    EXPECT_TRUE(client.PutFile("local", ".x.part", false));
    EXPECT_TRUE(client.RenameFile(".x.part", "x"));
    EXPECT_TRUE(client.DeleteFile("x"));
    EXPECT_EQ(client.LastResponseInfo(), "250 gut");
    client.CloseConnection();
    client.CloseInternet();
    EXPECT_EQ(fakes.record->made, std::vector<FtpTransport>{transport});
    EXPECT_EQ(fakes.Calls(),
              (std::vector<std::string>{
                  "#1 Open agent", "#1 Connect host user kh", "#1 SetCurrentDirectory htdocs",
                  "#1 PutFile local .x.part ascii", "#1 RenameFile .x.part x", "#1 DeleteFile x",
                  "#1 CloseConnection", "#1 CloseInternet"}));
    EXPECT_EQ(client.LastFailure(), InetFailure::kNone);
  }
}

TEST(TransportFtpClientTest, FailuresAndRepliesAreTheClientsAndOutliveTheClose) {
  Fakes fakes;
  TransportFtpClient client(fakes.Factory());
  ASSERT_TRUE(client.Open("agent"));
  ASSERT_TRUE(client.Connect(Login(FtpTransport::kSftp)));
  // Set only after Connect, so the failure comes from a later step of the same client.
  fakes.record->fail = true;
  EXPECT_FALSE(client.SetCurrentDirectory("fehlt"));
  EXPECT_EQ(client.LastFailure(), InetFailure::kServerRefused);
  EXPECT_EQ(client.LastResponseInfo(), "550 nein");
  client.CloseConnection();
  client.CloseInternet();
  EXPECT_EQ(client.LastFailure(), InetFailure::kServerRefused);
  EXPECT_EQ(client.LastResponseInfo(), "550 nein") << "closing keeps the last reply";
  // A new session drops the old client (closed once more) and starts clean.
  fakes.record->fail = false;
  // Opening again closes the old client once more (its second CloseInternet) before a new one is
  // made on the next Connect.
  ASSERT_TRUE(client.Open("agent2"));
  EXPECT_EQ(client.LastFailure(), InetFailure::kNone);
  EXPECT_EQ(client.LastResponseInfo(), "");
  ASSERT_TRUE(client.Connect(Login(FtpTransport::kFtp)));
  EXPECT_EQ(fakes.record->made,
            (std::vector<FtpTransport>{FtpTransport::kSftp, FtpTransport::kFtp}));
  const auto calls = fakes.Calls();
  // Only the last three calls matter here: the drop of client #1 and the first two steps of client
  // #2.
  EXPECT_EQ(
      std::vector<std::string>(calls.end() - 3, calls.end()),
      (std::vector<std::string>{"#1 CloseInternet", "#2 Open agent2", "#2 Connect host user kh"}));
}

// With no client made, every step fails with kInvalidHandle and the closes do nothing, so no fake
// is ever made or asked.
TEST(TransportFtpClientTest, StepsOutOfOrderFailAsTheFtpClientsDo) {
  Fakes fakes;
  TransportFtpClient client(fakes.Factory());
  EXPECT_FALSE(client.Connect(Login(FtpTransport::kSftp)));
  EXPECT_EQ(client.LastFailure(), InetFailure::kInvalidHandle) << "Connect before Open";
  ASSERT_TRUE(client.Open("agent"));
  EXPECT_FALSE(client.SetCurrentDirectory("htdocs"));
  EXPECT_EQ(client.LastFailure(), InetFailure::kInvalidHandle);
  EXPECT_FALSE(client.PutFile("l", "r", true));
  EXPECT_FALSE(client.RenameFile("a", "b"));
  EXPECT_FALSE(client.DeleteFile("a"));
  EXPECT_EQ(client.LastFailure(), InetFailure::kInvalidHandle);
  client.CloseConnection();
  client.CloseInternet();
  EXPECT_EQ(client.LastResponseInfo(), "");
  EXPECT_TRUE(fakes.record->made.empty());
  EXPECT_TRUE(fakes.Calls().empty());
}

// The factory gives back no client, and Connect reports that as kInternal.
TEST(TransportFtpClientTest, AClientThatCannotBeMadeIsAnInternalFailure) {
  TransportFtpClient client([](FtpTransport) { return std::unique_ptr<FtpClientPort>(); });
  ASSERT_TRUE(client.Open("agent"));
  EXPECT_FALSE(client.Connect(Login(FtpTransport::kSftp)));
  EXPECT_EQ(client.LastFailure(), InetFailure::kInternal);
}

// The abort comes after Open but before any client exists; it is kept, so Connect, later steps and
// even a new Open fail as cancelled.
TEST(TransportFtpClientTest, AnAbortBeforeConnectIsRememberedAndMakesNoClient) {
  Fakes fakes;
  TransportFtpClient client(fakes.Factory());
  ASSERT_TRUE(client.Open("agent"));
  client.Abort();
  EXPECT_FALSE(client.Connect(Login(FtpTransport::kSftp)));
  EXPECT_EQ(client.LastFailure(), InetFailure::kCancelled);
  EXPECT_FALSE(client.SetCurrentDirectory("htdocs"));
  EXPECT_EQ(client.LastFailure(), InetFailure::kCancelled);
  EXPECT_FALSE(client.Open("agent"));
  EXPECT_EQ(client.LastFailure(), InetFailure::kCancelled);
  client.CloseConnection();
  client.CloseInternet();
  EXPECT_TRUE(fakes.record->made.empty()) << "nothing touched the network";
}

TEST(TransportFtpClientTest, AnAbortFromAnotherThreadReachesTheRunningStepAndEveryLaterOne) {
  Fakes fakes;
  fakes.record->blockConnect = true;
  TransportFtpClient client(fakes.Factory());
  ASSERT_TRUE(client.Open("agent"));
  // Connect runs on its own thread so this thread can call Abort while the step blocks.
  auto connect =
      std::async(std::launch::async, [&] { return client.Connect(Login(FtpTransport::kSftp)); });
  {
    // Waiting until the step blocks makes the abort reach a running step; without this wait it
    // could land before Connect, which is the remembered-abort case.
    std::unique_lock<std::mutex> lock(fakes.record->mutex);
    ASSERT_TRUE(
        fakes.record->changed.wait_for(lock, 20s, [&] { return fakes.record->connecting; }));
  }
  client.Abort();
  ASSERT_EQ(connect.wait_for(20s), std::future_status::ready);
  EXPECT_FALSE(connect.get());
  EXPECT_EQ(client.LastFailure(), InetFailure::kCancelled);
  // Fails as cancelled without reaching the client: the recorded calls hold no PutFile.
  EXPECT_FALSE(client.PutFile("l", "r", true));
  EXPECT_EQ(client.LastFailure(), InetFailure::kCancelled);
  client.CloseConnection();
  client.CloseInternet();
  const auto calls = fakes.Calls();
  EXPECT_EQ(calls, (std::vector<std::string>{"#1 Open agent", "#1 Connect host user kh", "#1 Abort",
                                             "#1 CloseConnection", "#1 CloseInternet"}))
      << "the later step never reached the client";
}

}  // namespace
}  // namespace telvira
