// Telvira for Windows: publishes the PC's current Internet address on the user's web space by
// FTP. The Win32 front runs it in its dialog and the notification area.
// clang-format off
// The network ports before <windows.h>: its macros (SetCurrentDirectory, DeleteFile) would rename
// the FTP client's steps in its header but not in the port's.
#include "ThreadFtpWorker.h"
#include "WinInetFtpClient.h"
#include "WinInetTransfer.h"
#include "WinsockAddressSource.h"
#include "TelviraWin.h"
// clang-format on

int main() {
  // The network ports outlive the program's run (its logic listens to them). Each upload runs on
  // a thread of its own with a WinINet FTP client of its own.
  telvira::WinInetTransfer inetCtrl;
  telvira::ThreadFtpWorker ftpWorker(telvira::WinInetFtpClient::Make);
  telvira::WinsockAddressSource addresses;
  telvira::win::TelviraWinProgram telvira({inetCtrl, ftpWorker, addresses});
  return zk::win::RunWinProgram(telvira);
}
