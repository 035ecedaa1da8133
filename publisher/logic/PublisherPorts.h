#pragma once
// The publisher's outside world: the asynchronous HTTP transfer for the IP-echo request, the
// FTP client for the upload, and the local address list. The logic reaches them only here;
// publisher/platform realises them (Qt network, libcurl, getifaddrs), the logic tests fake them.
#include <functional>
#include <string>
#include <vector>

#include "InetFailure.h"
#include "runtime/Event.h"

#ifdef _WIN32
// windows.h makes two of the FTP client's step names macros (DeleteFile and SetCurrentDirectory
// stand for their ...W functions). Where it came before this header they go here, so that the
// steps keep their names in every file; a file that includes windows.h after this header and
// names these steps drops them likewise.
#undef DeleteFile
#undef SetCurrentDirectory
#endif

namespace telvira {

// The Internet Transfer control: one asynchronous HTTP GET at a time, reporting its progress
// as state numbers on the user-interface thread (kInetStateError, 11, and
// kInetStateResponseCompleted, 12).
class InetTransferPort {
 public:
  virtual ~InetTransferPort() = default;
  // Raised with the new state number; the logic listens.
  zk::Event<int> onStateChanged;

  // Certificates (PEM file) trusted for https besides the system's; empty: the system's only.
  // Applies from the next Execute on.
  virtual void SetCaFile(const std::string& caFile) = 0;
  virtual void Execute(const std::string& url) = 0;
  virtual bool StillExecuting() const = 0;
  // Ends the running request; no state event of it follows. The logic waits (letting events
  // through) until StillExecuting is false.
  virtual void Cancel() = 0;

  struct Chunk {
    std::string data;  // UTF-8 text, empty when nothing is left
    bool failed = false;
    InetError error;  // what went wrong, when failed
  };
  // The next part of the response body, at most maxChars characters.
  virtual Chunk GetChunk(int maxChars) = 0;
  // What went wrong with the last request (valid after state 11).
  virtual InetError LastFailure() const = 0;
};

// How the upload reaches the web space: plain FTP, FTP with explicit TLS (AUTH TLS before the
// login, login and data encrypted, the server's certificate and name checked), or SSH file
// transfer (password login, the server's host key checked against the user's known_hosts).
enum class FtpTransport { kFtp, kFtps, kSftp };

// Everything a client needs to log in.
struct FtpLogin {
  FtpTransport transport = FtpTransport::kFtp;
  std::string host;  // a name or an address (IPv6 without brackets)
  int port = 0;      // 0: the transport's default port (21, 21, 22)
  std::string user;
  std::string password;
  bool passive = true;  // FTP and FTPS only
  // Certificates (PEM) trusted for FTPS besides the system's; empty: the system's only.
  std::string caFile;
  // The known_hosts file that SFTP checks the server's host key against (hashed entries and
  // "[host]:port" entries included).
  std::string knownHostsFile;
};

// An FTP client driven step by step, like the Internet functions: open, connect and log in,
// change directory, store one file, rename or delete a file, close. Each failing step leaves
// what went wrong and the server's last reply for the failure text. A client serves one thread
// at a time (the FTP worker's).
class FtpClientPort {
 public:
  virtual ~FtpClientPort() = default;
  virtual bool Open(const std::string& agent) = 0;
  // Connects and logs in over the login's transport. Nothing of the login is sent before the
  // server proved who it is (certificate or host key) on a secure transport.
  virtual bool Connect(const FtpLogin& login) = 0;
  virtual bool SetCurrentDirectory(const std::string& dir) = 0;
  virtual bool PutFile(const std::string& localFile, const std::string& remoteFile,
                       bool binary) = 0;
  // Renames a file of the current remote directory (RNFR from, RNTO to); an existing file of
  // the new name is replaced (in one step where the server allows it).
  virtual bool RenameFile(const std::string& from, const std::string& to) = 0;
  // Deletes a file of the current remote directory (DELE).
  virtual bool DeleteFile(const std::string& name) = 0;
  virtual void CloseConnection() = 0;
  virtual void CloseInternet() = 0;
  // May be called from any thread while another one runs a step: that step and every later
  // one fail as soon as they can, with InetFailure::kCancelled.
  virtual void Abort() = 0;
  // What made the step that failed last go wrong (kNone while nothing has failed).
  virtual InetFailure LastFailure() const = 0;
  // The server's last response text (its reply lines), which explains kServerRefused; for a
  // certificate or host key that is not trusted, what was presented (the host key's SHA256
  // fingerprint) and how to trust it.
  virtual std::string LastResponseInfo() const = 0;
};

// Runs one job at a time off the user-interface thread, with an FTP client of the job's own, so
// that a slow or hanging server never blocks the window. The logic starts the job and waits for
// it through the event pump (which lets ticks and clicks through meanwhile).
class FtpWorkerPort {
 public:
  using Job = std::function<void(FtpClientPort& ftp)>;
  virtual ~FtpWorkerPort() = default;
  // Starts the job and returns at once; false (nothing started) while a job runs.
  virtual bool Start(Job job) = 0;
  // True from Start until the job has returned or was cancelled. Once it is false after the job
  // returned, everything the job wrote is visible to the caller.
  virtual bool Running() const = 0;
  // Ends the running job: Running is false at once, the job's client fails every step from now
  // on (InetFailure::kCancelled), and the job ends on its own thread whatever it still waits
  // for. Nothing it writes afterwards may be read: a job writes into what it shares with its
  // caller (a shared_ptr), never into the caller's own variables.
  virtual void Cancel() = 0;
};

// The PC's host name and its IPv4 addresses in the system's order.
class AddressSourcePort {
 public:
  virtual ~AddressSourcePort() = default;
  // Starting and stopping the socket layer; false/non-zero on failure.
  virtual bool StartSockets() = 0;
  virtual int CleanSockets() = 0;
  // The host name; on failure returns false and sets errorCode (the system's error number).
  virtual bool GetHostName(std::string& name, int& errorCode) = 0;
  // The host's address list, each entry 4 bytes in network order.
  virtual std::vector<std::vector<unsigned char>> HostAddresses(const std::string& host) = 0;
};

}  // namespace telvira
