// Telvira: publishes the PC's current Internet address on the user's web space by FTP. The
// library's front runs it: in its window (and the notification area), or with --headless on
// the console; --help and --version answer without a display.
#include "Telvira.h"
#include "front/Run.h"

int main(int argc, char* argv[]) {
  telvira::ui::TelviraProgram telvira;
  return zk::RunProgram(telvira, argc, argv);
}
