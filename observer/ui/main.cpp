// Hostorix, the server observer: probes a web server at a chosen interval and keeps a log of
// the results. The library's front runs it: in its window (and the notification area), or
// with --headless on the console; --help and --version answer without a display.
#include "Hostorix.h"
#include "front/Run.h"

int main(int argc, char* argv[]) {
  hostorix::HostorixProgram hostorix;
  return zk::RunProgram(hostorix, argc, argv);
}
