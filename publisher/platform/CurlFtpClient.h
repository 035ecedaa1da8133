#pragma once
// The FTP client of the upload, realised with libcurl. One session (an easy handle run by a
// multi handle of its own, which keeps the connection between the steps) carries connecting,
// changing the directory, storing, renaming and deleting over one control connection, as the
// Internet functions' handles do. A failing step reports what went wrong (name not resolved, no
// connection, time-out, the server refused with its last reply, ...); the logic turns that into
// the failure text. Renaming and deleting are FTP commands (RNFR/RNTO, DELE) sent in the
// session's current directory. libcurl stays inside the implementation.
#include <memory>
#include <string>

#include "PublisherPorts.h"

namespace telvira {

class CurlFtpClient : public FtpClientPort {
 public:
  // Limits that keep a silent or stalling server from blocking the program. The whole session
  // (login, directory change, transfer) must end within totalMs; closing it waits at most one
  // more server reply. The defaults keep the whole upload within 60 s.
  struct Timeouts {
    long connectMs = 15000;     // building a connection (control and data)
    long responseSeconds = 15;  // waiting for one server reply
    long totalMs = 40000;       // everything from Connect to the end of PutFile
    long lowSpeedSeconds = 15;  // a data transfer that moves nothing for this long fails
  };

  CurlFtpClient();
  ~CurlFtpClient() override;
  CurlFtpClient(const CurlFtpClient&) = delete;
  CurlFtpClient& operator=(const CurlFtpClient&) = delete;

  void SetTimeouts(const Timeouts& t);
  const Timeouts& GetTimeouts() const;

  bool Open(const std::string& agent) override;
  // Plain FTP only for now; any other transport fails with kInvalidParameter.
  bool Connect(const FtpLogin& login) override;
  bool SetCurrentDirectory(const std::string& dir) override;
  bool PutFile(const std::string& localFile, const std::string& remoteFile, bool binary) override;
  bool RenameFile(const std::string& from, const std::string& to) override;
  bool DeleteFile(const std::string& name) override;
  void CloseConnection() override;
  void CloseInternet() override;
  // Thread-safe: a running step stops waiting at once (also in a name lookup, whose thread is
  // left to end on its own) and fails with kCancelled; so does every later step, without
  // touching the network.
  void Abort() override;
  InetFailure LastFailure() const override;
  std::string LastResponseInfo() const override;

  // The agent name given to Open (FTP sends none; it is kept for the caller).
  const std::string& Agent() const;

  // Whether a text may travel in an FTP command line: no CR, LF or NUL.
  static bool IsSafeCommandText(const std::string& text);

 private:
  struct Session;  // the easy handle, the session and the server's replies
  std::unique_ptr<Session> session_;
};

}  // namespace telvira
