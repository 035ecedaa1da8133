// The FTP worker: jobs off the caller's thread (which keeps running its event loop, waiting with
// the program's event pump), the end of a job with everything it wrote visible, one job at a
// time, Cancel and the destructor giving a hanging job up without waiting for it. With a client
// whose step blocks until the test lets it go (and ignores the abort, as a step stuck in the
// system may), and with the real libcurl client against the FTP test server.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CurlFtpClient.h"
#include "ServerProcess.h"
#include "ThreadFtpWorker.h"
#include "TransportFtpClient.h"
#include "platform/QtEventPump.h"

namespace telvira {
namespace {

constexpr const char* kUser = "tester";
constexpr const char* kPassword = "geheim";

// A plain FTP login of the test server's user.
FtpLogin Login(const std::string& host, int port) {
  FtpLogin login;
  login.host = host;
  login.port = port;
  login.user = kUser;
  login.password = kPassword;
  return login;
}

using namespace std::chrono_literals;
using zk::fixtures::ReadFileBytes;
using zk::fixtures::ServerProcess;
using zk::fixtures::TempDir;
using zk::fixtures::WriteFileBytes;

// What a blocking client and the test share; it outlives the client (a job given up keeps its
// client until its thread ends).
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false;   // a step has begun to block
  bool released = false;  // the test lets every step go
  bool guardRanOut = false;
  std::thread::id stepThread;
  std::thread::id closeThread;
  int closes = 0;
  std::atomic<int> aborts{0};

  void Release() {
    const std::lock_guard<std::mutex> lock(mutex);
    released = true;
    changed.notify_all();
  }
  // Waits until a step blocks; false when the guard (against a broken build) ran out first.
  bool WaitEntered() {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, 20s, [this] { return entered; });
  }
};

// A client whose Connect blocks until the gate is released. The abort is counted but does not
// end the step: the worker must not wait for the step either way.
class BlockingClient : public FtpClientPort {
 public:
  explicit BlockingClient(std::shared_ptr<Gate> gate) : gate_(std::move(gate)) {}
  bool Open(const std::string&) override { return true; }
  bool Connect(const FtpLogin&) override {
    std::unique_lock<std::mutex> lock(gate_->mutex);
    gate_->entered = true;
    gate_->stepThread = std::this_thread::get_id();
    gate_->changed.notify_all();
    // The guard only keeps a broken build from hanging for ever.
    if (!gate_->changed.wait_for(lock, 60s, [this] { return gate_->released; })) {
      gate_->guardRanOut = true;
    }
    return true;
  }
  bool SetCurrentDirectory(const std::string&) override { return true; }
  bool PutFile(const std::string&, const std::string&, bool) override { return true; }
  bool RenameFile(const std::string&, const std::string&) override { return true; }
  bool DeleteFile(const std::string&) override { return true; }
  void CloseConnection() override {}
  void CloseInternet() override {
    const std::lock_guard<std::mutex> lock(gate_->mutex);
    gate_->closeThread = std::this_thread::get_id();
    ++gate_->closes;
  }
  void Abort() override { ++gate_->aborts; }
  InetFailure LastFailure() const override { return InetFailure::kNone; }
  std::string LastResponseInfo() const override { return {}; }

 private:
  std::shared_ptr<Gate> gate_;
};

// Makes blocking clients on one gate and counts them.
struct BlockingFactory {
  std::shared_ptr<Gate> gate = std::make_shared<Gate>();
  std::shared_ptr<std::atomic<int>> made = std::make_shared<std::atomic<int>>(0);
  ThreadFtpWorker::ClientFactory operator()() const {
    return [gate = gate, made = made]() -> std::unique_ptr<FtpClientPort> {
      ++*made;
      return std::make_unique<BlockingClient>(gate);
    };
  }
};

// Waits the way the logic does: the program's event pump while the worker runs. False when the
// guard (against a broken build) ran out first.
bool WaitWithThePump(const ThreadFtpWorker& worker) {
  zk::qt::QtEventPump pump;
  const auto end = std::chrono::steady_clock::now() + 30s;
  while (worker.Running()) {
    if (std::chrono::steady_clock::now() > end) return false;
    pump.WaitForEvents();
  }
  return true;
}

// What a job writes: plain fields, read by the caller once Running is false.
struct Written {
  std::string text;
  std::vector<int> numbers;
  std::thread::id thread;
  bool connected = false;
};

TEST(ThreadFtpWorkerTest, RunsTheJobOffTheCallersThreadWhileTheCallersEventLoopGoesOn) {
  BlockingFactory factory;
  ThreadFtpWorker worker(factory());
  auto written = std::make_shared<Written>();
  ASSERT_TRUE(worker.Start([written](FtpClientPort& ftp) {
    written->thread = std::this_thread::get_id();
    written->connected = ftp.Connect(Login("h", 0));  // until the caller's timer
    for (int i = 0; i < 1000; ++i) written->numbers.push_back(i);
    written->text = "fertig";
  }));
  EXPECT_TRUE(worker.Running());
  // Only the caller's event loop lets the job go on: a job that ran on the caller's thread, or a
  // caller that stopped while the job runs, would never get here.
  int timerRuns = 0;
  QTimer::singleShot(0, [&] {
    ++timerRuns;
    factory.gate->Release();
  });
  ASSERT_TRUE(WaitWithThePump(worker));
  EXPECT_EQ(timerRuns, 1);
  EXPECT_FALSE(factory.gate->guardRanOut);
  EXPECT_NE(written->thread, std::this_thread::get_id());
  EXPECT_EQ(factory.gate->stepThread, written->thread);
  EXPECT_TRUE(written->connected);
  EXPECT_EQ(written->numbers.size(), 1000u);
  EXPECT_EQ(written->numbers.back(), 999);
  EXPECT_EQ(written->text, "fertig");
  EXPECT_EQ(written.use_count(), 1) << "the job let go of what it shares before its end";
  {
    const std::lock_guard<std::mutex> lock(factory.gate->mutex);
    EXPECT_EQ(factory.gate->closes, 1) << "the session is closed after the job";
    EXPECT_EQ(factory.gate->closeThread, written->thread);
  }
  EXPECT_EQ(factory.gate->aborts.load(), 0);
}

TEST(ThreadFtpWorkerTest, StartWhileAJobRunsIsRefusedAndRunsNothing) {
  BlockingFactory factory;
  ThreadFtpWorker worker(factory());
  ASSERT_TRUE(worker.Start([](FtpClientPort& ftp) { ftp.Connect(Login("h", 0)); }));
  ASSERT_TRUE(factory.gate->WaitEntered());
  auto secondRan = std::make_shared<std::atomic<bool>>(false);
  EXPECT_FALSE(worker.Start([secondRan](FtpClientPort&) { *secondRan = true; }));
  EXPECT_TRUE(worker.Running()) << "the first job goes on";
  EXPECT_EQ(factory.made->load(), 1) << "no client for a refused job";
  factory.gate->Release();
  ASSERT_TRUE(WaitWithThePump(worker));
  EXPECT_FALSE(secondRan->load());
  // Once the first has ended, the next one runs.
  auto thirdRan = std::make_shared<std::atomic<bool>>(false);
  ASSERT_TRUE(worker.Start([thirdRan](FtpClientPort&) { *thirdRan = true; }));
  ASSERT_TRUE(WaitWithThePump(worker));
  EXPECT_TRUE(thirdRan->load());
  EXPECT_FALSE(secondRan->load());
}

TEST(ThreadFtpWorkerTest, NothingStartsWithoutAJobOrAClient) {
  ThreadFtpWorker noClient([] { return std::unique_ptr<FtpClientPort>(); });
  auto ran = std::make_shared<std::atomic<bool>>(false);
  EXPECT_FALSE(noClient.Start([ran](FtpClientPort&) { *ran = true; }));
  EXPECT_FALSE(noClient.Running());
  BlockingFactory factory;
  ThreadFtpWorker worker(factory());
  EXPECT_FALSE(worker.Start(FtpWorkerPort::Job()));
  EXPECT_FALSE(worker.Running());
  EXPECT_FALSE(ran->load());
}

TEST(ThreadFtpWorkerTest, AJobThatThrowsEndsLikeOneThatReturns) {
  BlockingFactory factory;
  ThreadFtpWorker worker(factory());
  auto reached = std::make_shared<std::atomic<bool>>(false);
  ASSERT_TRUE(worker.Start([reached](FtpClientPort&) {
    *reached = true;
    throw std::runtime_error("kaputt");
  }));
  ASSERT_TRUE(WaitWithThePump(worker));
  EXPECT_TRUE(reached->load());
  const std::lock_guard<std::mutex> lock(factory.gate->mutex);
  EXPECT_EQ(factory.gate->closes, 1);
}

TEST(ThreadFtpWorkerTest, CancelEndsRunningAtOnceAbortsTheClientAndDoesNotWaitForTheJob) {
  BlockingFactory factory;
  ThreadFtpWorker worker(factory());
  auto ended = std::make_shared<std::promise<void>>();
  auto endedFuture = ended->get_future();
  ASSERT_TRUE(worker.Start([ended](FtpClientPort& ftp) {
    ftp.Connect(Login("h", 0));
    ended->set_value();
  }));
  ASSERT_TRUE(factory.gate->WaitEntered());
  worker.Cancel();  // the step ignores the abort and blocks on: Cancel must not wait for it
  EXPECT_FALSE(worker.Running());
  EXPECT_EQ(factory.gate->aborts.load(), 1);
  EXPECT_EQ(endedFuture.wait_for(0s), std::future_status::timeout) << "the job still hangs";
  // A new job starts (with a new client) while the given-up one still hangs.
  auto nextRan = std::make_shared<std::atomic<bool>>(false);
  ASSERT_TRUE(worker.Start([nextRan](FtpClientPort&) { *nextRan = true; }));
  ASSERT_TRUE(WaitWithThePump(worker));
  EXPECT_TRUE(nextRan->load());
  EXPECT_EQ(factory.made->load(), 2);
  // The given-up job ends on its own once its step returns, with what it shares still alive.
  factory.gate->Release();
  EXPECT_EQ(endedFuture.wait_for(20s), std::future_status::ready);
  worker.Cancel();  // nothing runs: nothing to abort
  EXPECT_EQ(factory.gate->aborts.load(), 1);
}

TEST(ThreadFtpWorkerTest, DestroyingTheWorkerWithAHangingJobDoesNotWaitForIt) {
  BlockingFactory factory;
  auto worker = std::make_unique<ThreadFtpWorker>(factory());
  auto ended = std::make_shared<std::promise<void>>();
  auto endedFuture = ended->get_future();
  ASSERT_TRUE(worker->Start([ended](FtpClientPort& ftp) {
    ftp.Connect(Login("h", 0));
    ended->set_value();
  }));
  ASSERT_TRUE(factory.gate->WaitEntered());
  // The job hangs until released; a destructor that waited for it would never return.
  auto destroyed = std::async(std::launch::async, [&worker] { worker.reset(); });
  const auto status = destroyed.wait_for(5s);
  EXPECT_EQ(status, std::future_status::ready) << "the destructor waits for the job";
  EXPECT_EQ(factory.gate->aborts.load(), 1);
  EXPECT_EQ(endedFuture.wait_for(0s), std::future_status::timeout);
  factory.gate->Release();
  EXPECT_EQ(endedFuture.wait_for(20s), std::future_status::ready);
}

// ---- With the libcurl client and the FTP test server ------------------------------------------

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class ThreadFtpWorkerServerTest : public ::testing::Test {
 protected:
  void StartServer(std::vector<std::string> extra = {}) {
    root_ = tmp_ / "root";
    std::filesystem::create_directories(root_ + "/htdocs");
    std::vector<std::string> args{"--root",     root_,     "--user",        kUser,
                                  "--password", kPassword, "--command-log", log_};
    args.insert(args.end(), extra.begin(), extra.end());
    server_.emplace("ftp_server.py", args);
  }
  TempDir tmp_;
  std::string root_;
  std::string log_ = tmp_ / "commands.log";
  std::optional<ServerProcess> server_;
};

// What an upload job shares with its caller.
struct UploadShared {
  std::string failedStep;
  InetFailure failure = InetFailure::kNone;
  std::promise<void> ended;
};

// The steps of an upload into place, as a job.
FtpWorkerPort::Job UploadJob(std::shared_ptr<UploadShared> shared, int port, std::string local) {
  return [shared, port, local](FtpClientPort& ftp) {
    const auto step = [&](const char* name, bool ok) {
      if (!ok) {
        shared->failedStep = name;
        shared->failure = ftp.LastFailure();
      }
      return ok;
    };
    step("Open", ftp.Open("ZKFTPSingleFileUpload")) &&
        step("Connect", ftp.Connect(Login("127.0.0.1", port))) &&
        step("SetCurrentDirectory", ftp.SetCurrentDirectory("htdocs")) &&
        step("PutFile", ftp.PutFile(local, ".netmeeting.txt.part", true)) &&
        step("RenameFile", ftp.RenameFile(".netmeeting.txt.part", "netmeeting.txt"));
    shared->ended.set_value();
  };
}

TEST_F(ThreadFtpWorkerServerTest, UploadsIntoPlaceOffTheCallersThread) {
  StartServer();
  WriteFileBytes(root_ + "/htdocs/netmeeting.txt", "alt");
  const std::string local = tmp_ / "document";
  WriteFileBytes(local, "<a href='callto:203.0.113.5'>");
  ThreadFtpWorker worker(MakeTransportFtpClient);  // with libcurl's client
  auto shared = std::make_shared<UploadShared>();
  ASSERT_TRUE(worker.Start(UploadJob(shared, server_->port(), local)));
  ASSERT_TRUE(WaitWithThePump(worker));
  EXPECT_EQ(shared->failedStep, "") << InetFailureNumber(shared->failure);
  EXPECT_EQ(ReadFileBytes(root_ + "/htdocs/netmeeting.txt"), "<a href='callto:203.0.113.5'>");
  EXPECT_FALSE(std::filesystem::exists(root_ + "/htdocs/.netmeeting.txt.part"));
  const auto log = Lines(ReadFileBytes(log_));
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "QUIT") << "the session is closed when Running turns false";
}

TEST_F(ThreadFtpWorkerServerTest, CancelAbortsTheRealClientOfAJobThatHangsOnTheServer) {
  StartServer({"--stall-after-login"});
  const std::string local = tmp_ / "document";
  WriteFileBytes(local, "x");
  ThreadFtpWorker worker(MakeTransportFtpClient);
  auto shared = std::make_shared<UploadShared>();
  auto ended = shared->ended.get_future();
  ASSERT_TRUE(worker.Start(UploadJob(shared, server_->port(), local)));
  // The server has the login and answers no more: the job hangs in its Connect.
  const auto guard = std::chrono::steady_clock::now() + 20s;
  while (Lines(ReadFileBytes(log_)).size() < 3 && std::chrono::steady_clock::now() < guard) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_EQ(Lines(ReadFileBytes(log_)).size(), 3u) << "USER, PASS and the unanswered command";
  ASSERT_EQ(ended.wait_for(0s), std::future_status::timeout);
  worker.Cancel();
  EXPECT_FALSE(worker.Running());
  // The aborted client ends the job on its own thread (the server would keep it for 15 s).
  ASSERT_EQ(ended.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(shared->failedStep, "Connect");
  EXPECT_EQ(shared->failure, InetFailure::kCancelled);
}

}  // namespace
}  // namespace telvira

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
