#pragma once
// The FTP worker: each job runs on a thread of its own with a client of its own (libcurl's by
// default), so that the window goes on while a server is slow or hangs. Cancel gives the job up
// at once: the client is aborted (its step fails as soon as libcurl looks at it again, within
// about a second, also in a name lookup), Running is false from then on, and the thread ends on
// its own; it keeps the client and what the job shares alive until then. The worker wakes
// nobody: the logic waits for it with the event pump, whose waits are short.
#include <functional>
#include <memory>

#include "PublisherPorts.h"

namespace telvira {

class ThreadFtpWorker : public FtpWorkerPort {
 public:
  using ClientFactory = std::function<std::unique_ptr<FtpClientPort>()>;
  // makeClient: a new client for each job; empty: a CurlFtpClient.
  explicit ThreadFtpWorker(ClientFactory makeClient = {});
  // Gives a running job up (as Cancel) without waiting for its thread.
  ~ThreadFtpWorker() override;
  ThreadFtpWorker(const ThreadFtpWorker&) = delete;
  ThreadFtpWorker& operator=(const ThreadFtpWorker&) = delete;

  bool Start(Job job) override;
  bool Running() const override;
  void Cancel() override;

 private:
  struct Run;
  ClientFactory makeClient_;
  std::shared_ptr<Run> current_;
};

}  // namespace telvira
