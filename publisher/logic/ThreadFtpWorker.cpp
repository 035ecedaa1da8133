#include "ThreadFtpWorker.h"

#include <atomic>
#include <system_error>
#include <thread>
#include <utility>

namespace telvira {

// What the job's thread and the worker share; the thread holds it until it ends.
struct ThreadFtpWorker::Run {
  std::unique_ptr<FtpClientPort> client;  // used by the job's thread; the worker only aborts it
  std::atomic<bool> ended{false};
};

ThreadFtpWorker::ThreadFtpWorker(ClientFactory makeClient) : makeClient_(std::move(makeClient)) {}

ThreadFtpWorker::~ThreadFtpWorker() { Cancel(); }

bool ThreadFtpWorker::Start(Job job) {
  if (Running() || !job || !makeClient_) return false;
  auto run = std::make_shared<Run>();
  run->client = makeClient_();
  if (!run->client) return false;
  try {
    std::thread([run, job = std::move(job)]() mutable {
      try {
        job(*run->client);
      } catch (...) {
        // A job that throws ends like one that returns; its caller reads what it shares.
      }
      // What the job holds goes, and the session ends here, before anyone learns of the end.
      job = nullptr;
      run->client->CloseConnection();
      run->client->CloseInternet();
      // Release: everything the job wrote is visible to whoever sees ended.
      run->ended.store(true, std::memory_order_release);
    }).detach();
  } catch (const std::system_error&) {
    return false;  // no thread: nothing runs
  }
  current_ = std::move(run);
  return true;
}

bool ThreadFtpWorker::Running() const {
  return current_ && !current_->ended.load(std::memory_order_acquire);
}

void ThreadFtpWorker::Cancel() {
  if (!current_) return;
  // The client lives as long as current_ holds it, so aborting one whose job just ended is
  // harmless.
  if (!current_->ended.load(std::memory_order_acquire)) current_->client->Abort();
  current_.reset();
}

}  // namespace telvira
