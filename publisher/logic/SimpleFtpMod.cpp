#include "SimpleFtpMod.h"

#include "InetFailure.h"
#include "Strings.h"
#include "ZKSAMMLUNG2DIVFU/Text.h"

namespace telvira {

SimpleFtpMod::SimpleFtpMod(FtpClientPort& ftp) : ftp_(ftp) {}

bool SimpleFtpMod::FtpSingleFileUpload(const std::string& server, const std::string& user,
                                       const std::string& password, bool activeMode,
                                       bool binaryTransfer, const std::string& localFile,
                                       const std::string& remoteDir, const std::string& remoteFile,
                                       std::string& result) {
  // A server's reply may quote what it was sent; the password stays out of the text.
  const auto fail = [&](const char* operation) {
    result = MaskSecret(FtpErrorText(InetFailureNumber(ftp_.LastFailure()), operation), password);
    return true;
  };

  if (!ftp_.Open(kFtpAgent)) return fail("InternetOpen");
  result = "Got handle";

  // Port 0: the service's default port.
  if (!ftp_.Connect(server, 0, user, password, !activeMode)) {
    fail("InternetConnect");
    ftp_.CloseInternet();
    return true;
  }
  result = "Connected";

  if (!remoteDir.empty()) {
    if (!ftp_.SetCurrentDirectory(remoteDir)) {
      fail("FtpSetCurrentDirectory");
      ftp_.CloseConnection();
      ftp_.CloseInternet();
      return true;
    }
    result = "RemoteDir = " + remoteDir;
  }

  if (!ftp_.PutFile(localFile, remoteFile, binaryTransfer)) {
    fail("FtpPutFile");
    ftp_.CloseConnection();
    ftp_.CloseInternet();
    return true;
  }
  result = "Uploaded " + remoteFile;
  ftp_.CloseConnection();
  result = "Disonnected";
  ftp_.CloseInternet();
  result = "OK";
  return false;
}

std::string SimpleFtpMod::FtpErrorText(std::int32_t number, const std::string& operation) {
  std::string text =
      operation + " error code: " + std::to_string(number) + " Message: " + FtpSystemText(number);
  if (number == InetFailureNumber(InetFailure::kServerRefused)) {
    text += "\r\n" + zk::CutAtNul(ftp_.LastResponseInfo());
  }
  return text;
}

}  // namespace telvira
