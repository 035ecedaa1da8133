// Telvira for Windows: publishes the PC's current Internet address on the user's web space by
// FTP. The Win32 front runs it in its dialog and the notification area.
#include "TelviraWin.h"
#include "WinInetFtpWorker.h"
#include "WinInetTransfer.h"
#include "WinsockAddressSource.h"

int main(int argc, char* argv[]) {
  // The network ports outlive the program's run (its logic listens to them).
  telvira::WinInetTransfer inetCtrl;
  telvira::WinInetFtpWorker ftpWorker;
  telvira::WinsockAddressSource addresses;
  telvira::win::TelviraWinProgram telvira({inetCtrl, ftpWorker, addresses});
  return zk::win::RunWinProgram(telvira, argc, argv);
}
