#pragma once
// SimpleFtpMod: puts one local file on an FTP server, step by step, and reports the outcome
// as a truth value plus a text. It shows nothing itself.
//
// The file replaces the published one in a single step: it is stored under a temporary name in
// the same remote folder (TemporaryRemoteName) and then renamed over the published name, so
// that a transfer that breaks off never leaves a truncated document on the homepage. A server
// that refuses the rename gets the file stored directly under its name, as before. The
// temporary file does not stay behind where the client can remove it.
#include <cstdint>
#include <string>
#include <utility>

#include "PublisherPorts.h"

namespace telvira {

inline constexpr const char* kFtpAgent = "ZKFTPSingleFileUpload";

// The server field as typed: "host", "host:port", "[IPv6 address]:port", "[IPv6 address]" or
// a bare IPv6 address; blanks around it are content, as everywhere in the login. Port 0 is the
// service's default port (21). False for a port that is not a whole number from 1 to 65535 or an
// unbalanced bracket.
bool ParseFtpServer(const std::string& field, std::string& host, int& port);

// The server field with its transport: "ftp://", "ftps://" or "sftp://" (any case) before the
// host picks it, no scheme is plain FTP; one "/" may close the field. False for another
// scheme, a path after the host, or what the other ParseFtpServer refuses.
bool ParseFtpServer(const std::string& field, FtpTransport& transport, std::string& host,
                    int& port);

// The scheme that a server field names its transport with ("ftps://", "sftp://"); plain FTP
// has none ("").
std::string FtpSchemePrefix(FtpTransport transport);

// Splits a server field into its transport and the rest when it starts with a known scheme
// (any case); false (nothing changed) otherwise.
bool SplitFtpScheme(const std::string& field, FtpTransport& transport, std::string& rest);

// The name the file is stored under before it replaces remoteFile: "." + remoteFile + ".part".
std::string TemporaryRemoteName(const std::string& remoteFile);

class SimpleFtpMod {
 public:
  explicit SimpleFtpMod(FtpClientPort& ftp);

  // Whom a secure transport trusts: the extra certificates (PEM file, FTPS) and the known
  // hosts file (SFTP).
  struct Trust {
    std::string caFile;
    std::string knownHostsFile;
  };
  void SetTrust(Trust trust) { trust_ = std::move(trust); }

  // Returns false on success (result "OK") and true on failure (result the failure text).
  // activeMode applies to plain FTP; FTPS always goes passive.
  // result goes through the progress words "Got handle", "Connected", "RemoteDir = " + dir,
  // "Uploaded " + remoteFile and "Disonnected" on the way. The password never appears in
  // result. server may name a transport and a port (ParseFtpServer).
  bool FtpSingleFileUpload(const std::string& server, const std::string& user,
                           const std::string& password, bool activeMode, bool binaryTransfer,
                           const std::string& localFile, const std::string& remoteDir,
                           const std::string& remoteFile, std::string& result);

  // operation + " error code: " + number + " Message: " + the system text; for 12003 and for a
  // server that is not trusted (certificate, host key) also CR LF and what the client reported
  // (the server's last reply, the host key's fingerprint).
  std::string FtpErrorText(std::int32_t number, const std::string& operation);

 private:
  FtpClientPort& ftp_;
  Trust trust_;
};

}  // namespace telvira
