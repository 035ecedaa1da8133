// The reachability probe: a TCP connection attempt to port 80 of the host, judged by the
// socket's connection event or, failing that, by the tick after eight ticks.
#include <exception>

#include "Form1.h"
#include "runtime/BusyScope.h"

namespace hostorix {

void Form1::StartProbe() {
  if (common.ProbeStartBusy) return;
  zk::BusyScope busy(common.ProbeStartBusy);
  SetStatusText("Rufe " + common.ServerName + " " + clock_.SystemTimeText(clock_.Now()));
  try {
    MySock.Close();
    MySock.ResetLocalPort();
    MySock.Connect(common.ServerName, kProbePort);
  } catch (const std::exception&) {
    // A socket that refuses the request at once (an empty or malformed host) is a probe
    // without answer: it fails when its eight ticks are over, like any other network error.
  }
  common.WaitTicks = 0;
  common.ProbePending = true;
}

void Form1::ReportProbeResult(bool reachable) {
  RecordProbeResult(reachable, std::nullopt);
  common.ProbePending = false;
  try {
    MySock.Close();
  } catch (const std::exception&) {
    // nothing is open that could still report
  }
  const bool noteAll = NoteAllChk.Value() != 0;
  const bool writeIt = reachable != common.LastResult || noteAll || !common.HaveLastResult;
  const std::string text = reachable ? "OK: " + common.ServerName + " ist online."
                                     : "ERROR: " + common.ServerName + " ist nicht erreichbar!";
  if (writeIt) WriteLogLine(text, reachable ? kColourBlue : kColourRed);
  common.LastResult = reachable;
  common.HaveLastResult = true;
  SetStatusText(text);
}

void Form1::MySock_Connect() { ReportProbeResult(true); }

}  // namespace hostorix
