#pragma once
// The FTP client of the upload over the Windows Internet functions (WinINet): InternetOpen,
// InternetConnect with the FTP service (passive mode as the login says), FtpSetCurrentDirectory,
// FtpPutFile (binary or ASCII), FtpRenameFile (RNFR/RNTO), FtpDeleteFile; a failing step keeps
// its kind of failure (from GetLastError) and the server's last reply
// (InternetGetLastResponseInfo).
//
// - Plain FTP only: WinINet offers neither FTP with TLS nor SSH file transfer, so Connect with
//   FtpTransport::kFtps or kSftp fails at once with kTransportUnavailable, before anything is
//   connected.
// - Every Internet call of a step runs on a thread of its own while the step waits for it, its
//   deadline or an abort. Abort (any thread) closes the session's handles, which ends a call
//   that waits for the server, and the waiting step fails at once with kCancelled, whatever the
//   call still does (the call's thread ends on its own and holds only what it shares with the
//   client). So does every later step.
// - A session that took longer than its limit (the whole session 40 s; connecting, one reply
//   15 s each by WinINet's own time-outs) fails with kTimeout and is not used again.
// - Texts with CR, LF or NUL never reach a command (kInvalidParameter); a local file that does
//   not exist is kFileNotFound, one that is no file or cannot be read kAccessDenied.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "PublisherPorts.h"

namespace telvira {

class WinInetFtpClient : public FtpClientPort {
 public:
  struct Timeouts {
    unsigned long connectMs = 15000;   // building a connection (control and data)
    unsigned long responseMs = 15000;  // waiting for one server reply or data
    long totalMs = 40000;              // everything from Connect to the end of the last step
  };

  WinInetFtpClient();
  ~WinInetFtpClient() override;
  WinInetFtpClient(const WinInetFtpClient&) = delete;
  WinInetFtpClient& operator=(const WinInetFtpClient&) = delete;

  void SetTimeouts(const Timeouts& t) { timeouts_ = t; }

  bool Open(const std::string& agent) override;
  bool Connect(const FtpLogin& login) override;
  bool SetCurrentDirectory(const std::string& dir) override;
  bool PutFile(const std::string& localFile, const std::string& remoteFile, bool binary) override;
  bool RenameFile(const std::string& from, const std::string& to) override;
  bool DeleteFile(const std::string& name) override;
  void CloseConnection() override;
  void CloseInternet() override;
  void Abort() override;
  InetFailure LastFailure() const override { return lastFailure_; }
  std::string LastResponseInfo() const override { return lastReply_; }

  const std::string& Agent() const { return agent_; }

  // The client of the FTP worker on Windows (ThreadFtpWorker's factory).
  static std::unique_ptr<FtpClientPort> Make();

 private:
  struct Handles;  // the session's Internet handles, shared with the calls' threads
  // Runs call (an Internet function on the session's handles) on a thread of its own and
  // waits for it; false with the failure noted when it fails, times out or is aborted.
  bool Call(const std::function<bool(void* internet, void* connection)>& call,
            InetFailure fallback);
  bool Fail(InetFailure failure);
  bool Ready();  // a connected session that is neither aborted nor broken

  Timeouts timeouts_;
  std::string agent_;
  std::shared_ptr<Handles> handles_;
  bool connected_ = false;
  bool broken_ = false;
  std::chrono::steady_clock::time_point deadline_{};
  InetFailure lastFailure_ = InetFailure::kNone;
  std::string lastReply_;
};

}  // namespace telvira
