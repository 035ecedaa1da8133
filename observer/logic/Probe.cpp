// The reachability probe: a TCP connection attempt to the port of the host entry (80 unless it
// names one), judged by the socket's connection event or, failing that, by the tick after
// eight ticks.
#include <exception>
#include <optional>

#include "Form1.h"
#include "HostEntry.h"
#include "runtime/BusyScope.h"

namespace hostorix {

void Form1::StartProbe() {
  if (common.ProbeStartBusy) return;
  zk::BusyScope busy(common.ProbeStartBusy);
  const std::optional<HostEntry> entry = ParseHostEntry(common.ServerName);
  if (!entry) {
    // Nothing to probe: the entry is named until it is corrected; an attempt still under way
    // for an earlier entry is given up.
    try {
      MySock.Close();
    } catch (const std::exception&) {
      // nothing is open that could still report
    }
    common.ProbePending = false;
    const std::string text = MalformedHostText(common.ServerName);
    if (!common.HaveMalformed || common.LastMalformed != common.ServerName ||
        NoteAllChk.Value() != 0) {
      WriteLogLine(text, kColourRed);
    }
    common.HaveMalformed = true;
    common.LastMalformed = common.ServerName;
    common.HaveLastResult = false;  // the next result after it is logged again
    SetStatusText(text);
    return;
  }
  common.HaveMalformed = false;
  common.ProbeStartTime = clock_.Now();
  SetStatusText("Rufe " + common.ServerName + " " + clock_.SystemTimeText(common.ProbeStartTime));
  try {
    MySock.Close();
    MySock.ResetLocalPort();
    MySock.Connect(entry->host, entry->port);
  } catch (const std::exception&) {
    // A socket that refuses the request at once (a host it cannot use) is a probe without
    // answer: it fails when its eight ticks are over, like any other network error.
  }
  common.WaitTicks = 0;
  common.ProbePending = true;
}

void Form1::ReportProbeResult(bool reachable, std::int64_t connectMs) {
  RecordProbeResult(
      reachable, connectMs >= 0 ? std::optional<int>(static_cast<int>(connectMs)) : std::nullopt);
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
  if (!reachable || connectMs < 0) connectMs = -1;
  StatusBar1.SetToolTip(connectMs >= 0 ? ConnectTimeText(connectMs) : std::string());
  SetStatusText(text);
  const ProbeRecord record{common.ProbeStartTime, reachable, connectMs};
  probeRecords_.push_back(record);
  statistics_.Add(record.time, record.reachable, record.connectMs);
  onProbeRecorded.Raise(record);
}

std::string Form1::ConnectTimeText(std::int64_t ms) {
  return "Verbindungsaufbau: " + std::to_string(ms) + " ms";
}

void Form1::MySock_Connect() {
  std::int64_t ms = -1;
  try {
    ms = MySock.ConnectMs();
  } catch (const std::exception&) {
    // the connection stands all the same
  }
  ReportProbeResult(true, ms);
}

}  // namespace hostorix
