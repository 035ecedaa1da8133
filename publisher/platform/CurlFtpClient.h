#pragma once
// The FTP client of the upload, realised with libcurl. One session (an easy handle run by a
// multi handle of its own, which keeps the connection between the steps) carries connecting,
// changing the directory, storing, renaming and deleting over one control connection, as the
// Internet functions' handles do. A failing step reports what went wrong (name not resolved, no
// connection, time-out, the server refused with its last reply, ...); the logic turns that into
// the failure text. Renaming and deleting are FTP commands (RNFR/RNTO, DELE) sent in the
// session's current directory. libcurl stays inside the implementation.
//
// FTPS (FtpTransport::kFtps) is explicit TLS on the FTP port (21 by default): AUTH TLS right
// after the greeting, then the login, every command and every data connection encrypted
// (PBSZ 0, PROT P); a server that offers no AUTH TLS fails as kSecureChannel, with nothing of the
// login sent. The server's certificate must chain up to the system's trusted certificates or to
// one of the login's CaFile (read before anything is connected: missing, unreadable or without
// a PEM certificate fails as kCaFileUnusable), be valid now and hold the name connected to; else
// the handshake fails as kCertificateUntrusted, kCertificateDate or kCertificateNameMismatch,
// before USER and PASS, and LastResponseInfo describes the presented certificate (subject, names,
// issuer, validity, SHA-256 fingerprint). Active mode needs libcurl 8.0.0 or later for FTPS
// (7.87 and 7.88 send the active data connection unencrypted); with an older one it fails as
// kSecureChannel without connecting, and LastResponseInfo says to choose passive mode.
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
  // Plain FTP and FTPS; SFTP fails with kInvalidParameter (another client's transport).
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

  // Whether the libcurl in use encrypts the data connection of active mode (FTPS): not 7.87
  // and 7.88, which set up no TLS on it.
  static bool ActiveModeFtpsWorks();

 private:
  struct Session;  // the easy handle, the session and the server's replies
  std::unique_ptr<Session> session_;
};

}  // namespace telvira
