#pragma once
// Telvira as the Win32 front runs it (win/WinProgram.h): the same command line
// (program/CommandLineSettings.h) and desktop settings as the Linux program, its logic (Main)
// on the front's ports and its network, and its dialog Main (telvira.rc) bound to the logic's
// control models.
//
// Any mouse action on the tray icon brings the window back; closing it only hides it. The
// options on the command line set the login and the choices as if they had been entered in
// the window (and, like those, are stored at the end).
#include <memory>
#include <string>

#include "CommandLineSettings.h"
#include "Main.h"
#include "win/WinProgram.h"

namespace telvira::win {

// The publisher's network ports on Windows (the Internet functions' echo request and FTP
// worker, the Winsock address list). Each outlives the program's run.
struct NetworkPorts {
  InetTransferPort& inetCtrl;
  FtpWorkerPort& ftpWorker;
  AddressSourcePort& addresses;
};

class TelviraWinProgram : public zk::win::WinProgram {
 public:
  explicit TelviraWinProgram(NetworkPorts network);

  const zk::CommandLineSpec& Spec() const override { return spec_; }
  bool ReadOptions(const zk::CommandLine& line, std::string& error) override;
  zk::DesktopSettings Desktop() const override;
  std::unique_ptr<zk::ProgramLogic> MakeLogic(const zk::FrontPorts& ports) override;
  std::unique_ptr<zk::win::WinForm> MakeForm() override;

 private:
  zk::CommandLineSpec spec_;
  NetworkPorts network_;
  CommandLineSettings options_;
};

// The logic of a running Telvira (made by TelviraWinProgram::MakeLogic).
Main& MainOf(zk::ProgramLogic& logic);

}  // namespace telvira::win
