/*
 * Picks, for each service port, the one a test gave, or else a real one owned by ServicePorts. The
 * accessors hand out references that stay valid as long as the ServicePorts object does.
 */
#include "Services.h"

#include <utility>

#include "ZKSAMMLUNG2DIVFU/Scrambler.h"
#include "console/Console.h"
#include "platform/QtClock.h"
#include "platform/QtEventPump.h"
#include "platform/QtSettingsStore.h"
#include "runtime/App.h"
#include "runtime/UserFolders.h"

namespace zk::qt {
namespace {

// The given port, else a real one of type Real made here.
template <class Port, class Real, class... Args>
Port* GivenOrOwn(Port* given, std::unique_ptr<Port>& own, Args&&... args) {
  // A given port is never owned here: own stays empty, and the caller keeps the port alive.
  if (given != nullptr) return given;
  own = std::make_unique<Real>(std::forward<Args>(args)...);
  return own.get();
}

}  // namespace

// Only the beep depends on the flavour. The settings store reads App(), so App must be installed
// before this runs.
ServicePorts::ServicePorts(const FrontServices& given, FrontKind kind)
    : eventPump_(GivenOrOwn<EventPumpPort, QtEventPump>(given.eventPump, ownEventPump_)),
      beep_(kind == FrontKind::kConsole ? GivenOrOwn<BeepPort, ConsoleBeep>(given.beep, ownBeep_)
                                        : GivenOrOwn<BeepPort, QtBeep>(given.beep, ownBeep_)),
      clock_(GivenOrOwn<ClockPort, QtClock>(given.clock, ownClock_)),
      settings_(GivenOrOwn<SettingsStorePort, QtSettingsStore>(given.settings, ownSettings_,
                                                               App().Folders().config)),
      random_(GivenOrOwn<RandomPort, StdRandom>(given.random, ownRandom_)) {}

ServicePorts::~ServicePorts() = default;

}  // namespace zk::qt
