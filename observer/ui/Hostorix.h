#pragma once
// Hostorix as the library's front runs it (front/Program.h): its command line, its desktop
// settings, its logic (Form1) on the front's ports and its probe socket, and its window form
// Form1.ui (Form1Window.h).
//
// The window: a press of the left button on the tray icon brings it back; it starts hidden
// when the autostart started logging. The console (`hostorix --headless`): logging starts at
// once, every log line goes to standard output with its time stamp (in its colour on a
// terminal), the status panel stays silent (the log lines say the same), and the path of the
// saved log is written at the end. In both, every log line also goes to the run's journal, and
// each start saves the logs of earlier runs that did not end regularly (logic/Journal.h).
//
// With "CSV-Protokoll" (or --csv) each probe also becomes a row of the run's CSV log
// (logic/CsvLog.h). Notices of a change (the box "Benachrichtigen") go to the tray icon's message
// or the desktop's notification service (DesktopNotifier.h), in both fronts.
//
// Program hook for tests (environment, read at the program's start): HOSTORIX_PROBE_PORT, the
// port every probe connects to (1 to 65535) instead of the host entry's (80 unless the entry
// names one), for a test whose listener may not take port 80. The front's hooks (front/TestHooks.h)
// apply as well: HOSTORIX_TICK_MS (1 to 60000) and HOSTORIX_TRACE, which also traces every log line
// as
// "<tick>\tlog\t<colour BBGGRR>\t<text>".
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Form1.h"
#include "HostorixCommandLine.h"
#include "front/Program.h"

namespace hostorix {

// What a test changes of the program: its own probe socket, and the options of the logic
// (settings file, fallback folder of the log, ...) after the program has filled them.
struct HostorixParts {
  ProbeSocketPort* socket = nullptr;  // null: QtProbeSocket
  std::function<void(Form1Options&)> adjustOptions;
};

class HostorixProgram : public zk::Program {
 public:
  explicit HostorixProgram(HostorixParts parts = {});

  const zk::CommandLineSpec& Spec() const override { return spec_; }
  bool ReadOptions(const zk::CommandLine& line, std::string& error) override;
  zk::DesktopSettings Desktop() const override;
  int ShortestTickMs() const override { return 1; }
  int LongestTickMs() const override { return 60000; }
  std::unique_ptr<zk::ProgramLogic> MakeLogic(const zk::FrontPorts& ports) override;
  std::unique_ptr<zk::WindowForm> MakeForm(zk::qt::FormWindow& window) override;

 private:
  zk::CommandLineSpec spec_;
  HostorixParts parts_;
  CommandLineSettings options_;
  int probePort_ = 0;  // 0: port 80
};

// The logic of a running Hostorix (made by HostorixProgram::MakeLogic).
Form1& Form1Of(zk::ProgramLogic& logic);

}  // namespace hostorix
