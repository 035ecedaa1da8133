#pragma once
// SimpleFtpMod: puts one local file on an FTP server, step by step, and reports the outcome
// as a truth value plus a text. It shows nothing itself.
#include <cstdint>
#include <string>

#include "PublisherPorts.h"

namespace telvira {

inline constexpr const char* kFtpAgent = "ZKFTPSingleFileUpload";

class SimpleFtpMod {
 public:
  explicit SimpleFtpMod(FtpClientPort& ftp);

  // Returns false on success (result "OK") and true on failure (result the failure text).
  // result goes through the progress words "Got handle", "Connected", "RemoteDir = " + dir,
  // "Uploaded " + remoteFile and "Disonnected" on the way. The password never appears in
  // result.
  bool FtpSingleFileUpload(const std::string& server, const std::string& user,
                           const std::string& password, bool activeMode, bool binaryTransfer,
                           const std::string& localFile, const std::string& remoteDir,
                           const std::string& remoteFile, std::string& result);

  // operation + " error code: " + number + " Message: " + the system text of that number
  // (FtpSystemText); for the number of a refusal (kServerRefused, 12003) also CR LF and the
  // server's last reply.
  std::string FtpErrorText(std::int32_t number, const std::string& operation);

 private:
  FtpClientPort& ftp_;
};

}  // namespace telvira
