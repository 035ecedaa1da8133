#include "ConsoleFront.h"

#include <QTimer>
#include <optional>
#include <utility>

#include "ZKSAMMLUNG2DIVFU/Scrambler.h"
#include "console/Console.h"
#include "console/ConsoleLifetime.h"
#include "console/ConsoleWindow.h"
#include "platform/QtClock.h"
#include "platform/QtEventPump.h"
#include "platform/QtSettingsStore.h"
#include "platform/bindings/Bindings.h"
#include "runtime/App.h"
#include "runtime/UserFolders.h"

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
  Parts(Program& p, ConsoleFrontOptions o) : program(p), options(std::move(o)) {}

  Program& program;
  ConsoleFrontOptions options;
  std::optional<ConsoleOutput> ownOutput;
  std::optional<QtEventPump> ownEventPump;
  std::optional<ConsoleBeep> ownBeep;
  std::optional<QtClock> ownClock;
  std::optional<QtSettingsStore> ownSettings;
  std::optional<StdRandom> ownRandom;
};

ConsoleFront::ConsoleFront(Program& program, ConsoleFrontOptions options)
    : parts_(std::make_unique<Parts>(program, std::move(options))) {}

ConsoleFront::~ConsoleFront() = default;

int ConsoleFront::Run() {
  Parts& p = *parts_;
  FrontServices& s = p.options.services;
  ConsoleOutput& out = p.options.output ? *p.options.output : p.ownOutput.emplace();
  EventPumpPort& eventPump = s.eventPump ? *s.eventPump : p.ownEventPump.emplace();
  BeepPort& beep = s.beep ? *s.beep : p.ownBeep.emplace();
  ClockPort& clock = s.clock ? *s.clock : p.ownClock.emplace();
  SettingsStorePort& settings =
      s.settings ? *s.settings : p.ownSettings.emplace(App().Folders().config);
  RandomPort& random = s.random ? *s.random : p.ownRandom.emplace();

  ConsoleMessages messages(out, clock);

  ConsoleStatusBar statusLines(out, clock);
  KeptStatus keptStatus;
  StatusBarPort& shownStatus = p.program.Desktop().consoleStatusLines
                                   ? static_cast<StatusBarPort&>(statusLines)
                                   : static_cast<StatusBarPort&>(keptStatus);
  Trace trace;
  TracedStatusBar tracedStatus(shownStatus, trace);
  StatusBarPort& status = p.options.hooks.trace ? tracedStatus : shownStatus;

  ConsoleDesktop desktop(out, messages);
  ForwardedFormEvents events;
  ConsoleWindow window(events);
  window.Sequence().SetMessages(&messages.Routed());
  ConsoleLifetime lifetime(window);

  std::unique_ptr<ProgramLogic> logic = p.program.MakeLogic(
      FrontPorts{FrontKind::kConsole, window, messages, status, desktop, clock, eventPump, beep,
                 settings, random, [&lifetime] { lifetime.EndAtOnce(); }, &out,
                 p.options.hooks.trace ? &trace : nullptr});
  events.target = &logic->Events();
  if (p.options.hooks.tickMs > 0) logic->Tick().SetInterval(p.options.hooks.tickMs);
  trace.SetTick(&logic->Tick());

  window.Load();
  int code = 0;
  if (!lifetime.EndedAtOnce() && logic->Running()) {
    logic->Started();
    QTimer tick;
    const Binding tickBinding = Bind(logic->Tick(), &tick);
    code = lifetime.Run();
    tick.stop();
    if (window.IsUnloaded()) logic->Unloaded();
  }
  events.target = nullptr;
  return code;
}

}  // namespace zk::qt
