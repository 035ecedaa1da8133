#pragma once
// The upload's client for SSH file transfer (SFTP), realised with libssh: the same steps as the
// FTP client (connect and log in, change directory, store, rename, delete, close) over one SSH
// connection. libssh carries the connection, the login and the channel; the SFTP requests
// (version 3, with OpenSSH's posix-rename, which libssh 0.10's own SFTP lacks) are the client's
// own. libssh stays inside the implementation.
//
// - Connect looks the host name up (on a thread of its own that nobody waits for), connects
//   (with a time-out), sets up SSH and checks the server's host key against the login's
//   known_hosts file (plain, hashed "|1|" and "[host]:port" entries). The system-wide
//   known_hosts is never consulted and no SSH configuration file is read: the user's file alone
//   decides. A key that the file does not hold fails with kHostKeyUnknown, another key (or a key
//   of another type) than the file holds with kHostKeyChanged; in both cases nothing of the
//   login has been sent, and LastResponseInfo names the key's type and its SHA256 fingerprint
//   (as `ssh-keygen -lf` prints it) and the command that accepts it. Then the password login
//   (keyboard-interactive, answered with the password, where the server offers only that); a
//   refused login is kServerRefused with a German LastResponseInfo. Then the SFTP channel (a
//   server without SFTP is kServerRefused too). An empty knownHostsFile is libssh's default,
//   the user's ~/.ssh/known_hosts. A host that does not answer in time is kTimeout, one that
//   ends the connection before SSH is set up kConnectionAborted.
// - SetCurrentDirectory is relative to the current folder (at first the login folder), absolute
//   when it starts with "/"; the folder must exist and be a folder, else kServerRefused with
//   an explanation that names it. File names of the later steps are in that folder.
// - PutFile creates or truncates the remote file (mode 0644 when it is created). SFTP knows no
//   transfer types: binary and ASCII both store the bytes of the file as they are.
// - RenameFile replaces an existing file of the new name in one step with the OpenSSH extension
//   "posix-rename@openssh.com" where the server offers it. Where it lacks the extension or
//   refuses it: a plain rename, and where that fails because the new name exists, the existing
//   file is first renamed aside (".<name>.old-<random>"), then the file renamed into place and
//   the old one removed; a failing rename into place puts the old file back. There the name is
//   briefly missing.
// - Refusals of the server (kServerRefused) leave an explanation in German in LastResponseInfo
//   that names the file or folder and quotes the server's words; the session goes on.
// - Time-outs and Abort: each blocking call into libssh runs under a deadline kept by a watchdog
//   thread of the client; when the deadline passes (kTimeout) or Abort comes (kCancelled, from
//   any thread), the connection's socket is shut down, which ends every wait inside libssh at
//   once. A connection that broke (time-out, dropped: kConnectionAborted, aborted) is not built
//   again: every later step fails at once, and closing waits for nothing.
// - The password travels only to libssh's login calls; it never reaches LastResponseInfo or a
//   log.
#include <memory>
#include <string>

#include "PublisherPorts.h"

namespace telvira {

class SftpClient : public FtpClientPort {
 public:
  // Limits that keep a silent or stalling server from blocking the program, as the FTP client's:
  // the whole session (login, directory change, transfer, rename) must end within totalMs.
  struct Timeouts {
    long connectMs = 15000;     // the name lookup and the TCP connection
    long responseSeconds = 15;  // waiting for one answer (the SSH set-up, the login, a request)
    long totalMs = 40000;       // everything from Connect on
    long lowSpeedSeconds = 15;  // a transfer that moves nothing for this long fails
  };

  SftpClient();
  // Closes a session still open (as CloseInternet) and ends the watchdog.
  ~SftpClient() override;
  SftpClient(const SftpClient&) = delete;
  SftpClient& operator=(const SftpClient&) = delete;

  void SetTimeouts(const Timeouts& t);
  const Timeouts& GetTimeouts() const;

  bool Open(const std::string& agent) override;
  // SFTP only; any other transport fails with kInvalidParameter.
  bool Connect(const FtpLogin& login) override;
  bool SetCurrentDirectory(const std::string& dir) override;
  // binary makes no difference (see above).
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
  // The German explanation of the step that failed last (a refusal, an untrusted host key);
  // empty when that step had none. Each step that goes to the server starts it afresh; closing
  // keeps it.
  std::string LastResponseInfo() const override;

  // The agent name given to Open (SSH sends none; it is kept for the caller).
  const std::string& Agent() const;

 private:
  struct Session;
  std::unique_ptr<Session> session_;
};

}  // namespace telvira
