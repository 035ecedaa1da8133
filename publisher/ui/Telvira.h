#pragma once
// Telvira as the library's front runs it (front/Program.h): its command line, its desktop
// settings, its logic (Main) on the front's ports and its network, and its window form Main.ui
// bound to the logic's control models.
//
// The window: any mouse action on the tray icon brings it back; closing it only hides it.
// The console (`telvira --headless`): every status text is a time-stamped line, the beta
// report is not asked (nobody could write the mail there), a missing login is said at the
// start, and the end is written as a line.
//
// The program's options on the command line (program/CommandLineSettings.h, shared with the
// Windows program) set the login and the choices as if they had been entered in the window (and,
// like those, are stored at the end); both flavours take them.
#include <memory>
#include <string>

#include "CommandLineSettings.h"
#include "Main.h"
#include "front/Program.h"

namespace Ui {
class Main;
}

namespace telvira::ui {

// The publisher's network ports; null: the real ones (Qt network, the FTP worker on libcurl,
// getifaddrs). A test gives fakes.
struct NetworkPorts {
  InetTransferPort* inetCtrl = nullptr;
  FtpWorkerPort* ftpWorker = nullptr;
  AddressSourcePort* addresses = nullptr;
};

class TelviraProgram : public zk::Program {
 public:
  explicit TelviraProgram(NetworkPorts network = {});

  const zk::CommandLineSpec& Spec() const override { return spec_; }
  bool ReadOptions(const zk::CommandLine& line, std::string& error) override;
  zk::DesktopSettings Desktop() const override;
  std::unique_ptr<zk::ProgramLogic> MakeLogic(const zk::FrontPorts& ports) override;
  std::unique_ptr<zk::WindowForm> MakeForm(zk::qt::FormWindow& window) override;

 private:
  zk::CommandLineSpec spec_;
  NetworkPorts network_;
  CommandLineSettings options_;
};

// The logic of a running Telvira (made by TelviraProgram::MakeLogic).
Main& MainOf(zk::ProgramLogic& logic);
// The widgets of Telvira's form (made by TelviraProgram::MakeForm), by the controls' names.
const Ui::Main& WidgetsOf(zk::WindowForm& form);

}  // namespace telvira::ui
