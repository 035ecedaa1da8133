#pragma once
// Letting pending events through, and the beep.
#include "runtime/Ports.h"

namespace zk::qt {

// Runs every event that is waiting (timer ticks, clicks, network events) before it returns.
class QtEventPump : public EventPumpPort {
 public:
  void DoEvents() override;
};

class QtBeep : public BeepPort {
 public:
  void Beep() override;
};

}  // namespace zk::qt
