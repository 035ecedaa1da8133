#pragma once
// Letting pending events through, and the beep.
#include "runtime/Ports.h"

namespace zk::qt {

// Runs every event that is waiting (timer ticks, clicks, network events) before it returns.
class QtEventPump : public EventPumpPort {
 public:
  void DoEvents() override;
  // Waits for the next event when none is pending; a timer of 100 ms bounds the wait.
  void WaitForEvents() override;
};

class QtBeep : public BeepPort {
 public:
  void Beep() override;
};

}  // namespace zk::qt
