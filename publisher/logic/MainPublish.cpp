// Main's publication step: build the call-link document for an address, write it, upload it
// by FTP off the user-interface thread, report, and delete the local file.
#include <memory>
#include <string>

#include "IpDocument.h"
#include "Main.h"
#include "runtime/App.h"
#include "runtime/BusyScope.h"

namespace telvira {
namespace {

// What the upload job and the window share; the job may outlive the wait (a cancelled upload).
struct UploadOutcome {
  bool failed = true;
  std::string result;
};

// The failure text as one line for the status bar and the tray.
std::string OneLine(const std::string& text) {
  std::string line;
  for (const char c : text) {
    if (c == '\r' || c == '\n') {
      if (!line.empty() && line.back() != ' ') line += ' ';
    } else {
      line += c;
    }
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

}  // namespace

void Main::PublishIpDocument(const std::string& ip) {
  if (uploadBusy_) return;  // one upload at a time; this address waits for the next try

  const IpDocument document = BuildIpDocument(LinkTypOpt.Value(0), ip);
  std::string writeError;
  const std::string localPath = WriteIpDocument(document, writeError);
  if (localPath.empty()) {
    UpdateFailed();
    Message(
        "Die IP-Daten konnten nicht in eine Datei geschrieben werden, daher unterbleibt der "
        "FTP-Upload:\r\n\r\n" +
            writeError,
        zk::kMsgOkStop);
    return;
  }

  // The four fields go as they stand in the window; active mode, binary type. The job gets
  // copies of everything it needs: it runs on the FTP worker's thread.
  auto outcome = std::make_shared<UploadOutcome>();
  const std::string watched = CurrentIp;  // the watch may see another address meanwhile
  bool started = false;
  {
    const zk::BusyScope busy(uploadBusy_);
    SimpleFtpMod::Trust trust{caFile_, zk::App().Folders().home + "/.ssh/known_hosts"};
    started = ports_.ftpWorker.Start([outcome, server = FtpServerWithScheme(),
                                      user = FtpTB[2].Text(), password = FtpTB[3].Text(), localPath,
                                      remoteDir = FtpTB[1].Text(), remoteFile = document.fileName,
                                      trust = std::move(trust)](FtpClientPort& ftp) {
      SimpleFtpMod upload(ftp);
      upload.SetTrust(trust);
      outcome->failed = upload.FtpSingleFileUpload(server, user, password, true, true, localPath,
                                                   remoteDir, remoteFile, outcome->result);
    });
    // The window goes on while the upload runs: ticks, clicks and the end of the program.
    while (started && ports_.ftpWorker.Running() && !Ended()) ports_.eventPump.WaitForEvents();
    if (Ended() && ports_.ftpWorker.Running()) ports_.ftpWorker.Cancel();
  }
  // Nothing of the document stays on the local disk, also not while a message is open.
  DeleteIpDocument(localPath);
  if (Ended()) return;  // given up with the program: nothing more to report

  if (!started) outcome->result = "Der FTP-Upload konnte nicht gestartet werden.";
  if (outcome->failed) {
    const std::int32_t retryInSeconds = UpdateFailed();
    const std::string failure = OneLine(outcome->result);
    SetStatus("Beim FTP-Upload der IP-Daten kam es zu einem Problem [" +
              ports_.clock.SystemTimeText(ports_.clock.Now()) + "]: " + failure +
              " - nächster Versuch in " + std::to_string(retryInSeconds) + " s");
    ShowFailureInTray("FTP-Upload fehlgeschlagen");
    Message("Beim FTP-Upload der IP-Daten kam es zu folgendem Problem:\r\n\r\n" + outcome->result,
            zk::kMsgOkStop);
  } else {
    UpdateSucceeded(watched);
    ShowFailureInTray("");
    SetStatus("Die aktuelle IP lautet " + ip + ", IP-Daten hochgeladen [" +
              ports_.clock.SystemTimeText(ports_.clock.Now()) + "]");
  }
}

}  // namespace telvira
