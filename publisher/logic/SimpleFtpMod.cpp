/*
 * Turns the typed server field into a transport, host and port, then puts one file on the server
 * through the client port. FtpSingleFileUpload runs the steps in a fixed order: open, connect,
 * change directory, store under a temporary name, rename into place. If the rename is refused, it
 * stores the file under its final name instead. Each step writes a progress word into result; the
 * end is "OK" or a failure text from FtpErrorText with the password masked. SetTrust has to come
 * before the upload, since Connect reads the trust files from the login.
 */
#include "SimpleFtpMod.h"

#include <cctype>

#include "Strings.h"
#include "ZKSAMMLUNG2DIVFU/Text.h"

namespace telvira {
namespace {

// A port of 1 to 65535 written in decimal digits only.
bool ParsePort(const std::string& text, int& port) {
  // Rejecting more than five characters stops the value from overflowing. "65536" still passes
  // this check but fails the range check below; leading zeros are accepted ("08080" gives 8080).
  if (text.empty() || text.size() > 5) return false;
  int value = 0;
  for (const char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > 65535) return false;
  port = value;
  return true;
}

}  // namespace

bool ParseFtpServer(const std::string& field, std::string& host, int& port) {
  port = 0;
  // Bracketed IPv6: "[::1]:2121" gives host "::1" and port 2121, "[::1]" leaves port 0, and
  // "[::1]x" is refused.
  if (!field.empty() && field.front() == '[') {
    const auto close = field.find(']');
    if (close == std::string::npos) return false;
    host = field.substr(1, close - 1);
    const std::string rest = field.substr(close + 1);
    if (rest.empty()) return true;
    return rest.front() == ':' && ParsePort(rest.substr(1), port);
  }
  // A ']' without a leading '[' counts as an unbalanced bracket.
  if (field.find(']') != std::string::npos) return false;
  const auto colon = field.find(':');
  // Exactly one colon splits host and port ("example:21" gives port 21, while "example:" fails in
  // ParsePort); "::1" has two colons and stays whole as the host.
  if (colon == std::string::npos || field.find(':', colon + 1) != std::string::npos) {
    host = field;  // a plain name, or a bare IPv6 address (more than one colon)
    return true;
  }
  host = field.substr(0, colon);
  return ParsePort(field.substr(colon + 1), port);
}

namespace {

struct Scheme {
  const char* prefix;
  FtpTransport transport;
};
constexpr Scheme kSchemes[] = {{"ftp://", FtpTransport::kFtp},
                               {"ftps://", FtpTransport::kFtps},
                               {"sftp://", FtpTransport::kSftp}};

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  std::size_t i = 0;
  for (; prefix[i] != 0; ++i) {
    if (i >= text.size() ||
        std::tolower(static_cast<unsigned char>(text[i])) != static_cast<unsigned char>(prefix[i]))
      return false;
  }
  return true;
}

}  // namespace

bool SplitFtpScheme(const std::string& field, FtpTransport& transport, std::string& rest) {
  for (const Scheme& s : kSchemes) {
    if (StartsWithNoCase(field, s.prefix)) {
      transport = s.transport;
      rest = field.substr(std::char_traits<char>::length(s.prefix));
      return true;
    }
  }
  return false;
}

std::string FtpSchemePrefix(FtpTransport transport) {
  return transport == FtpTransport::kFtp    ? std::string()
         : transport == FtpTransport::kFtps ? std::string("ftps://")
                                            : std::string("sftp://");
}

bool ParseFtpServer(const std::string& field, FtpTransport& transport, std::string& host,
                    int& port) {
  transport = FtpTransport::kFtp;
  std::string rest = field;
  if (!SplitFtpScheme(field, transport, rest)) {
    if (field.find("://") != std::string::npos) return false;  // a scheme of something else
  } else if (!rest.empty() && rest.back() == '/') {
    rest.pop_back();
  }
  if (rest.find('/') != std::string::npos) return false;
  return ParseFtpServer(rest, host, port);
}

std::string TemporaryRemoteName(const std::string& remoteFile) {
  return "." + remoteFile + ".part";
}

SimpleFtpMod::SimpleFtpMod(FtpClientPort& ftp) : ftp_(ftp) {}

bool SimpleFtpMod::FtpSingleFileUpload(const std::string& server, const std::string& user,
                                       const std::string& password, bool activeMode,
                                       bool binaryTransfer, const std::string& localFile,
                                       const std::string& remoteDir, const std::string& remoteFile,
                                       std::string& result) {
  // A server's reply may quote what it was sent; the password stays out of the text.
  const auto failText = [&](std::int32_t number, const char* operation) {
    return MaskSecret(FtpErrorText(number, operation), password);
  };
  const auto fail = [&](const char* operation) {
    result = failText(InetFailureNumber(ftp_.LastFailure()), operation);
    // Returns true so that callers can hand on the failure convention directly: true means failed.
    return true;
  };
  const auto closeAll = [&] {
    ftp_.CloseConnection();
    ftp_.CloseInternet();
  };

  if (!ftp_.Open(kFtpAgent)) return fail("InternetOpen");
  result = "Got handle";

  std::string host;
  int port = 0;
  FtpTransport transport = FtpTransport::kFtp;
  // No connection exists yet, so only the Internet handle is closed.
  if (!ParseFtpServer(server, transport, host, port)) {
    result = failText(InetFailureNumber(InetFailure::kInvalidParameter), "InternetConnect");
    ftp_.CloseInternet();
    return true;
  }
  FtpLogin login;
  login.transport = transport;
  login.caFile = trust_.caFile;
  login.knownHostsFile = trust_.knownHostsFile;
  login.host = host;
  login.port = port;
  login.user = user;
  login.password = password;
  // FTPS goes passive whatever the switch says: behind a router, whose FTP helper cannot read
  // the encrypted PORT command, an active data connection never arrives.
  login.passive = transport == FtpTransport::kFtps || !activeMode;
  if (!ftp_.Connect(login)) {
    fail("InternetConnect");
    ftp_.CloseInternet();
    return true;
  }
  result = "Connected";

  if (!remoteDir.empty()) {
    if (!ftp_.SetCurrentDirectory(remoteDir)) {
      fail("FtpSetCurrentDirectory");
      closeAll();
      return true;
    }
    result = "RemoteDir = " + remoteDir;
  }

  // Stored under the temporary name first, then put in place in one step.
  const std::string temporary = TemporaryRemoteName(remoteFile);
  if (!ftp_.PutFile(localFile, temporary, binaryTransfer)) {
    fail("FtpPutFile");
    // What the server kept of a broken transfer goes (the failure text is made already).
    if (ftp_.LastFailure() != InetFailure::kCancelled) ftp_.DeleteFile(temporary);
    closeAll();
    return true;
  }
  if (!ftp_.RenameFile(temporary, remoteFile)) {
    // A cancelled rename is reported as a store failure and gets no fallback.
    if (ftp_.LastFailure() == InetFailure::kCancelled) {
      fail("FtpPutFile");
      closeAll();
      return true;
    }
    // The server does not rename over an existing file: the file goes straight to its name.
    const bool stored = ftp_.PutFile(localFile, remoteFile, binaryTransfer);
    if (!stored) fail("FtpPutFile");
    ftp_.DeleteFile(temporary);
    if (!stored) {
      closeAll();
      return true;
    }
  }
  result = "Uploaded " + remoteFile;
  ftp_.CloseConnection();
  result = "Disonnected";
  ftp_.CloseInternet();
  // Overwrites the progress words; false means success, as with every return above.
  result = "OK";
  return false;
}

std::string SimpleFtpMod::FtpErrorText(std::int32_t number, const std::string& operation) {
  std::string text =
      operation + " error code: " + std::to_string(number) + " Message: " + FtpSystemText(number);
  const InetFailure last = ftp_.LastFailure();
  // The server's reply text is added for kServerRefused, and for a trust failure only when number
  // is that failure's own number. For kServerRefused, CR LF is appended even when the reply text
  // is empty.
  const bool explained = number == InetFailureNumber(InetFailure::kServerRefused) ||
                         (IsTrustFailure(last) && number == InetFailureNumber(last));
  const std::string info = zk::CutAtNul(ftp_.LastResponseInfo());
  if (explained && (!info.empty() || number == InetFailureNumber(InetFailure::kServerRefused))) {
    text += "\r\n" + info;
  }
  return text;
}

}  // namespace telvira
