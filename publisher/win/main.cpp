// Telvira for Windows: publishes the PC's current Internet address on the user's web space by
// FTP. The Win32 front runs it in its dialog and the notification area.
#include "TelviraWin.h"
#include "ThreadFtpWorker.h"
#include "WinInetFtpClient.h"
#include "WinInetTransfer.h"
#include "WinsockAddressSource.h"

int main() {
  // The network ports outlive the program's run (its logic listens to them). Each upload runs on
  // a thread of its own with a WinINet FTP client of its own.
  telvira::WinInetTransfer inetCtrl;
  telvira::ThreadFtpWorker ftpWorker(telvira::WinInetFtpClient::Make);
  telvira::WinsockAddressSource addresses;
  telvira::win::TelviraWinProgram telvira({inetCtrl, ftpWorker, addresses});
  return zk::win::RunWinProgram(telvira);
}
