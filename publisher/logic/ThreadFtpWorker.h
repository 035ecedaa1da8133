#pragma once
// The FTP worker: each job runs on a thread of its own with a client of its own (made by the
// platform's factory: on Linux a TransportFtpClient, libcurl's for FTP and FTPS, libssh's for
// SFTP; on Windows the WinINet client), so that the window goes on while a server is slow or
// hangs. Plain C++ (std::thread), shared by both builds. The worker is driven from one thread (the
// user-interface thread); only the job's thread touches the job's client, except for the abort.
//
// - Start hands the job and a new client to a new thread and returns at once.
// - Once the job returns, the thread lets go of what the job holds and closes the client's
//   session (should the job have left it open), then marks the run ended: when Running turns
//   false, everything the job wrote is visible, and the caller never waits for a server.
// - Cancel gives the job up at once: the client is aborted (its running step stops waiting and
//   fails, every later step fails at once), Running is false from then on, and the thread ends
//   on its own, holding the client and the job (with what it shares) until then. A job given up
//   may still write, so it writes only into what it shares with its caller (a shared_ptr).
// - The worker wakes nobody: the logic waits for it with the event pump, whose waits are short.
#include <functional>
#include <memory>

#include "PublisherPorts.h"

namespace telvira {

class ThreadFtpWorker : public FtpWorkerPort {
 public:
  using ClientFactory = std::function<std::unique_ptr<FtpClientPort>()>;
  // makeClient: a new client for each job (an empty factory makes none: nothing starts).
  explicit ThreadFtpWorker(ClientFactory makeClient);
  // Gives a running job up (as Cancel) without waiting for its thread.
  ~ThreadFtpWorker() override;
  ThreadFtpWorker(const ThreadFtpWorker&) = delete;
  ThreadFtpWorker& operator=(const ThreadFtpWorker&) = delete;

  // False (and nothing runs) while a job runs, for an empty job, when no client can be made or
  // no thread started.
  bool Start(Job job) override;
  bool Running() const override;
  void Cancel() override;

 private:
  struct Run;
  ClientFactory makeClient_;
  std::shared_ptr<Run> current_;  // the job that runs or ran last; empty after Cancel
};

}  // namespace telvira
