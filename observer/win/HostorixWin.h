#pragma once
// Hostorix as the Win32 front runs it (win/WinProgram.h): the same command line and desktop
// settings as on Linux (HostorixCommandLine.h), its logic (Form1) on the front's ports with its
// probe socket, the notices of "Benachrichtigen" as the tray icon's balloon, and its window
// Form1Dialog. A press of the left button on the tray icon brings the window back; it starts
// hidden when the autostart started logging.
//
// Program hook for tests (environment, read at the program's start): HOSTORIX_PROBE_PORT, the
// port every probe connects to (1 to 65535) instead of the host entry's; the front's hooks
// (front/TestHooks.h) apply as well: HOSTORIX_TICK_MS (1 to 60000), HOSTORIX_TEST_MESSAGE_LOG
// and HOSTORIX_TRACE, which also traces every log line as "<tick>\tlog\t<colour BBGGRR>\t<text>".
#include <functional>
#include <memory>
#include <string>

#include "Form1.h"
#include "HostorixCommandLine.h"
#include "ObserverPorts.h"
#include "win/WinProgram.h"

namespace hostorix {

// Makes the probe socket for the probe port (0: the host entry's).
using ProbeSocketFactory = std::function<std::unique_ptr<ProbeSocketPort>(int probePort)>;

class HostorixWinProgram : public zk::win::WinProgram {
 public:
  // adjustOptions: what a test changes of the logic's options after the program has filled them
  // (settings file, journal folder, ...); may be empty.
  explicit HostorixWinProgram(ProbeSocketFactory makeSocket,
                              std::function<void(Form1Options&)> adjustOptions = {});

  const zk::CommandLineSpec& Spec() const override { return spec_; }
  bool ReadOptions(const zk::CommandLine& line, std::string& error) override;
  zk::DesktopSettings Desktop() const override { return HostorixDesktopSettings(); }
  int ShortestTickMs() const override { return 1; }
  int LongestTickMs() const override { return 60000; }
  std::unique_ptr<zk::ProgramLogic> MakeLogic(const zk::FrontPorts& ports) override;
  std::unique_ptr<zk::win::WinForm> MakeForm() override;

 private:
  zk::CommandLineSpec spec_;
  ProbeSocketFactory makeSocket_;
  std::function<void(Form1Options&)> adjustOptions_;
  CommandLineSettings options_;
  int probePort_ = 0;
};

// The logic of a running Hostorix (made by HostorixWinProgram::MakeLogic).
Form1& Form1Of(zk::ProgramLogic& logic);

}  // namespace hostorix
