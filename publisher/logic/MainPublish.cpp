// Main's publication step: build the call-link document for an address, write it, upload it
// by FTP, report, and delete the local file.
#include <string>

#include "IpDocument.h"
#include "Main.h"

namespace telvira {

void Main::PublishIpDocument(const std::string& ip) {
  const IpDocument document = BuildIpDocument(LinkTypOpt.Value(0), ip);

  std::string writeError;
  const std::string localPath = WriteIpDocument(document, writeError);
  if (localPath.empty()) {
    Message(
        "Die IP-Daten konnten nicht in eine Datei geschrieben werden, daher unterbleibt der "
        "FTP-Upload:\r\n\r\n" +
            writeError,
        zk::kMsgOkStop);
    return;
  }

  // The four fields go as they stand in the window; active mode, binary type.
  std::string result;
  const bool failed =
      simpleFtp_.FtpSingleFileUpload(FtpTB[0].Text(), FtpTB[2].Text(), FtpTB[3].Text(), true, true,
                                     localPath, FtpTB[1].Text(), document.fileName, result);
  // Nothing of the document stays on the local disk, also not while a message is open.
  DeleteIpDocument(localPath);

  if (failed) {
    Message("Beim FTP-Upload der IP-Daten kam es zu folgendem Problem:\r\n\r\n" + result,
            zk::kMsgOkStop);
  } else {
    SetStatus("Die aktuelle IP lautet " + ip + ", IP-Daten hochgeladen [" +
              ports_.clock.SystemTimeText(ports_.clock.Now()) + "]");
  }
}

}  // namespace telvira
