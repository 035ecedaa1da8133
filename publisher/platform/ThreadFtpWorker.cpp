#include "ThreadFtpWorker.h"

#include <atomic>
#include <thread>
#include <utility>

#include "CurlFtpClient.h"

namespace telvira {

// What the job's thread and the worker share; the thread holds it until it ends.
struct ThreadFtpWorker::Run {
  std::unique_ptr<FtpClientPort> client;
  std::atomic<bool> done{false};
};

ThreadFtpWorker::ThreadFtpWorker(ClientFactory makeClient) : makeClient_(std::move(makeClient)) {
  if (!makeClient_) makeClient_ = [] { return std::make_unique<CurlFtpClient>(); };
}

ThreadFtpWorker::~ThreadFtpWorker() { Cancel(); }

bool ThreadFtpWorker::Start(Job job) {
  if (Running() || !job) return false;
  auto run = std::make_shared<Run>();
  run->client = makeClient_();
  if (!run->client) return false;
  current_ = run;
  std::thread([run, job = std::move(job)] {
    job(*run->client);
    // Release: everything the job wrote is visible to whoever sees done.
    run->done.store(true, std::memory_order_release);
  }).detach();
  return true;
}

bool ThreadFtpWorker::Running() const {
  return current_ && !current_->done.load(std::memory_order_acquire);
}

void ThreadFtpWorker::Cancel() {
  if (!current_) return;
  if (!current_->done.load(std::memory_order_acquire)) current_->client->Abort();
  current_.reset();
}

}  // namespace telvira
