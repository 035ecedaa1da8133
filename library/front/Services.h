#pragma once
// The ports of the window runtime that do not hang on a window (letting events through, the
// beep, the clock, the settings store, random numbers): those a test gives, else the real ones,
// owned here. Both flavours of the front take them from here.
#include <memory>

#include "Program.h"
#include "runtime/Ports.h"

namespace zk::qt {

// Ports a test replaces; null: the real one.
struct FrontServices {
  EventPumpPort* eventPump = nullptr;
  BeepPort* beep = nullptr;
  ClockPort* clock = nullptr;
  SettingsStorePort* settings = nullptr;
  RandomPort* random = nullptr;
};

class ServicePorts {
 public:
  // The real settings store keeps its file in the running program's configuration folder; the
  // real beep is the desktop's in the window and the terminal's bell on the console.
  ServicePorts(const FrontServices& given, FrontKind kind);
  ~ServicePorts();
  ServicePorts(const ServicePorts&) = delete;
  ServicePorts& operator=(const ServicePorts&) = delete;

  EventPumpPort& EventPump() const { return *eventPump_; }
  BeepPort& Beep() const { return *beep_; }
  ClockPort& Clock() const { return *clock_; }
  SettingsStorePort& Settings() const { return *settings_; }
  RandomPort& Random() const { return *random_; }

 private:
  std::unique_ptr<EventPumpPort> ownEventPump_;
  std::unique_ptr<BeepPort> ownBeep_;
  std::unique_ptr<ClockPort> ownClock_;
  std::unique_ptr<SettingsStorePort> ownSettings_;
  std::unique_ptr<RandomPort> ownRandom_;
  EventPumpPort* eventPump_;
  BeepPort* beep_;
  ClockPort* clock_;
  SettingsStorePort* settings_;
  RandomPort* random_;
};

}  // namespace zk::qt
