#pragma once
// The upload's client for every transport: Connect makes the client of the login's transport
// (libcurl's CurlFtpClient for FTP and FTPS, libssh's SftpClient for SFTP) and hands it every
// step from then on, so that the upload and the FTP worker need not know which one it is.
//
// - Open only remembers the agent (and starts afresh: a client of an earlier session is closed
//   and dropped); the transport's client is opened with it on Connect.
// - Before Connect there is no client: the file steps fail with kInvalidHandle, as the FTP
//   client's do before a login.
// - Abort is thread-safe. One that comes before Connect is remembered: Connect makes no client
//   and fails, as every step does, with kCancelled. One that comes later reaches the client of
//   the session (its running step stops at once).
// - LastFailure is the failure of the step that failed last (this client's own or the
//   transport's client's); LastResponseInfo is the transport's client's, kept after the close
//   until the next Open or Connect.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "PublisherPorts.h"

namespace telvira {

class TransportFtpClient : public FtpClientPort {
 public:
  using ClientFactory = std::function<std::unique_ptr<FtpClientPort>(FtpTransport)>;
  // makeClient: the client of a transport; empty: CurlFtpClient for FTP and FTPS, SftpClient
  // for SFTP.
  explicit TransportFtpClient(ClientFactory makeClient = {});
  ~TransportFtpClient() override;
  TransportFtpClient(const TransportFtpClient&) = delete;
  TransportFtpClient& operator=(const TransportFtpClient&) = delete;

  bool Open(const std::string& agent) override;
  bool Connect(const FtpLogin& login) override;
  bool SetCurrentDirectory(const std::string& dir) override;
  bool PutFile(const std::string& localFile, const std::string& remoteFile, bool binary) override;
  bool RenameFile(const std::string& from, const std::string& to) override;
  bool DeleteFile(const std::string& name) override;
  void CloseConnection() override;
  void CloseInternet() override;
  void Abort() override;
  InetFailure LastFailure() const override;
  std::string LastResponseInfo() const override;

  // The agent name given to Open.
  const std::string& Agent() const;

 private:
  bool Fail(InetFailure failure);
  bool Forward(const std::function<bool(FtpClientPort&)>& step);
  void DropClient();

  ClientFactory makeClient_;
  std::string agent_;
  bool opened_ = false;
  InetFailure lastFailure_ = InetFailure::kNone;
  std::atomic<bool> aborted_{false};
  // The transport's client; replaced on the steps' thread under lock_, which Abort takes to
  // reach it.
  std::mutex lock_;
  std::unique_ptr<FtpClientPort> client_;
};

// A new TransportFtpClient: the FTP worker's client factory (ThreadFtpWorker).
std::unique_ptr<FtpClientPort> MakeTransportFtpClient();

}  // namespace telvira
