/*
 * Assembles one console run: Run builds the output, messages, status, desktop, window and lifetime
 * on its own stack frame, hands them to the program's logic through FrontPorts, then loads the
 * window and drives the event loop. The logic is declared after every port, so it is destroyed
 * before any of them. Parts keeps what outlasts a single Run: the program, the options and the
 * service ports.
 */
#include "ConsoleFront.h"

#include <QTimer>
#include <optional>
#include <utility>

#include "console/Console.h"
#include "console/ConsoleLifetime.h"
#include "console/ConsoleWindow.h"
#include "platform/bindings/Bindings.h"

namespace zk::qt {
namespace {

// A status text that nobody reads on the console: kept, not written.
class KeptStatus : public StatusBarPort {
 public:
  void SetStatusText(const std::string& text) override { text_ = text; }
  std::string StatusText() const override { return text_; }

 private:
  std::string text_;
};

}  // namespace

struct ConsoleFront::Parts {
  Parts(Program& p, ConsoleFrontOptions o)
      : program(p), options(std::move(o)), services(options.services, FrontKind::kConsole) {}

  Program& program;
  ConsoleFrontOptions options;
  ServicePorts services;
  std::optional<ConsoleOutput> ownOutput;
};

ConsoleFront::ConsoleFront(Program& program, ConsoleFrontOptions options)
    : parts_(std::make_unique<Parts>(program, std::move(options))) {}

ConsoleFront::~ConsoleFront() = default;

int ConsoleFront::Run() {
  Parts& p = *parts_;
  // A given output is used as it is; otherwise a fresh ConsoleOutput is emplaced into Parts, where
  // it stays after Run returns.
  ConsoleOutput& out = p.options.output ? *p.options.output : p.ownOutput.emplace();
  ClockPort& clock = p.services.Clock();

  ConsoleMessages messages(out, clock);

  ConsoleStatusBar statusLines(out, clock);
  KeptStatus keptStatus;
  // Status lines are written only when the program's desktop settings ask for them; otherwise each
  // text is stored in KeptStatus and goes nowhere.
  StatusBarPort& shownStatus = p.program.Desktop().consoleStatusLines
                                   ? static_cast<StatusBarPort&>(statusLines)
                                   : static_cast<StatusBarPort&>(keptStatus);
  Trace trace;
  TracedStatusBar tracedStatus(shownStatus, trace);
  // With the trace hook, every status text passes through TracedStatusBar on its way to the chosen
  // bar.
  StatusBarPort& status = p.options.hooks.trace ? tracedStatus : shownStatus;

  ConsoleDesktop desktop(out, messages);
  ForwardedFormEvents events;
  ConsoleWindow window(events);
  window.Sequence().SetMessages(&messages.Routed());
  ConsoleLifetime lifetime(window);

  std::unique_ptr<ProgramLogic> logic = p.program.MakeLogic(FrontPorts{
      FrontKind::kConsole, window, messages, status, desktop, clock, p.services.EventPump(),
      p.services.Beep(), p.services.Settings(), p.services.Random(),
      [&lifetime] { lifetime.EndAtOnce(); }, &out, p.options.hooks.trace ? &trace : nullptr});
  // Set before window.Load, so that the load event is forwarded to the logic.
  events.target = &logic->Events();
  if (p.options.hooks.tickMs > 0) logic->Tick().SetInterval(p.options.hooks.tickMs);
  trace.SetTick(&logic->Tick());

  window.Load();
  int code = 0;
  // A logic that ended during the load, through EndAtOnce or Running being false, gets neither
  // Started nor the loop, and code stays 0.
  if (!lifetime.EndedAtOnce() && logic->Running()) {
    logic->Started();
    QTimer tick;
    const Binding tickBinding = Bind(logic->Tick(), &tick);
    code = lifetime.Run();
    tick.stop();
    // Unloaded runs only after a regular close; a loop left through EndAtOnce skips it.
    if (window.IsUnloaded()) logic->Unloaded();
  }
  // Cleared before the logic is destroyed, so that no later event is forwarded to it.
  events.target = nullptr;
  return code;
}

}  // namespace zk::qt
