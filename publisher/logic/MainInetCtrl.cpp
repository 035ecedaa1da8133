// Main's IP-echo request on the transfer control InetCtrl: start it, read the answer when the
// control reports completion, beep and cancel on an error.
#include <string>

#include "EchoAnswer.h"
#include "InetFailure.h"
#include "Main.h"

namespace telvira {
namespace {

constexpr int kChunkSize = 1024;

}  // namespace

void Main::StartEchoRequest() { ports_.inetCtrl.Execute(EchoRequestAddress()); }

bool Main::InetCtrlBusy() const {
  return inetReading_ || inetWaiting_ || ports_.inetCtrl.StillExecuting();
}

void Main::InetCtrl_StateChanged(int state) {
  if (Ended()) return;
  auto& inet = ports_.inetCtrl;
  if (state == kInetStateError) {
    const InetError error = inet.LastFailure();
    if (IsTrustFailure(error.failure)) {
      // Nothing gets better by waiting: the user has to act, so the status says what to do.
      SetStatus("Dem IP-Server wird nicht vertraut, nichts wurde gesendet [" +
                ports_.clock.SystemTimeText(ports_.clock.Now()) + "]: " + error.Text());
      ShowFailureInTray("IP-Server: Zertifikat nicht akzeptiert");
    }
    InetCtrlProcessReceivedData(EchoFailureLine(error), false);
  } else if (state == kInetStateResponseCompleted) {
    if (inetReading_) return;  // the answer is being read already
    inetReading_ = true;
    std::string data;
    std::size_t before = 0;
    do {
      before = data.size();
      const InetTransferPort::Chunk chunk = inet.GetChunk(kChunkSize);
      if (chunk.failed) {
        data = EchoFailureLine(chunk.error);
        InetCtrlProcessReceivedData(data, false);
      } else {
        data += chunk.data;
      }
      ports_.eventPump.DoEvents();
      if (Ended()) {  // the program was ended meanwhile: the answer is of no use any more
        inetReading_ = false;
        return;
      }
    } while (data.size() != before);
    inetReading_ = false;
    InetCtrlProcessReceivedData(data, true);
  }
}

void Main::InetCtrlProcessReceivedData(const std::string& sData, bool bDataOK) {
  if (!bDataOK) {
    ports_.beep.Beep();
    InetCtrlWaitForEndOfExecution();
    UpdateFailed();  // automatic mode asks again after a pause
    return;
  }
  if (Ended()) return;
  if (IsHeldBackEchoFailure(sData)) return;
  // Only a well-formed address goes on; anything else (an error page, markup, nothing) is
  // no address.
  const std::string ip = EchoAnswerAddress(sData);
  if (!ip.empty() && DynIpMod::IsExcludedAddress(ip)) {
    // A private or special address (a misconfigured or hostile echo service): nobody outside
    // could reach it, so it is not published.
    SetStatus(std::string(kNoAddressRouterText) + " - der IP-Server nannte " + ip +
              ", keine öffentliche Adresse");
    UpdateFailed();
    return;
  }
  HandleIpResult(ip);
}

void Main::InetCtrlWaitForEndOfExecution() {
  const bool wasWaiting = inetWaiting_;
  inetWaiting_ = true;
  ports_.inetCtrl.Cancel();
  do {
    ports_.eventPump.DoEvents();
  } while (ports_.inetCtrl.StillExecuting());
  inetWaiting_ = wasWaiting;
}

std::string Main::InetCtrlStateInfoStr(std::int16_t i) {
  switch (i) {
    case 0:
      return "Kein zu berichtender Status.";
    case 1:
      return "Das Tool sucht die IP-Adresse des angegebenen Host-Rechners.";
    case 2:
      return "Das Tool hat die IP-Adresse des angegebenen Host-Rechners gefunden.";
    case 3:
      return "Das Tool baut die Verbindung mit dem Host-Rechner auf.";
    case 4:
      return "Das Tool hat die Verbindung mit dem Host-Rechner aufgebaut.";
    case 5:
      return "Das Tool sendet eine Anforderung an den Host-Rechner.";
    case 6:
      return "Das Tool hat die Anforderung erfolgreich gesendet.";
    case 7:
      return "Das Tool ruft eine Antwort vom Host-Rechner ab.";
    case 8:
      return "Das Tool hat eine Antwort vom Host-Rechner erfolgreich abgerufen.";
    case 9:
      return "Das Tool versucht die Verbindung mit dem Host-Rechner zu beenden.";
    case 10:
      return "Das Tool hat die Verbindung mit dem Host-Rechner erfolgreich beendet.";
    case 11:
      return "Bei der Kommunikation mit dem Host-Rechner ist ein Fehler aufgetreten.";
    case 12:
      return "Die Anforderung wurde beendet, und alle Daten wurden empfangen.";
    default:
      return "Unbekannt: " + std::to_string(i);
  }
}

}  // namespace telvira
