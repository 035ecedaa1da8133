// Hostorix, the server observer, on Windows: probes a web server at a chosen interval and keeps
// a log of the results, in its window and the notification area.
#include "HostorixWin.h"
#include "WinsockProbeSocket.h"

int main() {
  hostorix::HostorixWinProgram hostorix(
      [](int probePort) { return std::make_unique<hostorix::WinsockProbeSocket>(probePort); });
  return zk::win::RunWinProgram(hostorix);
}
