#pragma once
// The probe socket `MySock` over Windows Sockets: one TCP client connection attempt at a time.
//
// - Connect starts the attempt on a thread of its own and returns at once: the host's name is
//   looked up there (GetAddrInfoW: IPv4 and IPv6, its addresses tried in turn), each address
//   with a non-blocking connect. A connection is posted to a message-only window of the thread
//   that made this object (the user-interface thread), whose message loop raises onConnect,
//   once, never inside Connect.
// - Every attempt is a new socket whose local port the system picks; ResetLocalPort has nothing
//   to reset.
// - Close abandons the attempt: its socket is closed (which ends its wait at once), the thread
//   ends on its own, and a counter of attempts drops whatever it still posts. An open connection
//   is closed too.
// - Failures (refused, unreachable, a name that is empty or not known) are not reported; the
//   logic's eight-tick rule turns the missing answer into the failure. An attempt without an
//   answer gives up by itself after at most 20 s.
// - ConnectMs: from Connect to the connection (name lookup included) on the steady clock,
//   measured on the attempt's thread when the connection is made.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "ObserverPorts.h"

namespace hostorix {

class WinsockProbeSocket : public ProbeSocketPort {
 public:
  // portOverride: a port (1 to 65535) that every attempt uses instead of the one the logic
  // passes; 0 uses the logic's port (the program's test hook HOSTORIX_PROBE_PORT).
  explicit WinsockProbeSocket(int portOverride = 0);
  ~WinsockProbeSocket() override;
  WinsockProbeSocket(const WinsockProbeSocket&) = delete;
  WinsockProbeSocket& operator=(const WinsockProbeSocket&) = delete;

  void Close() override;
  void ResetLocalPort() override {}
  void Connect(const std::string& host, int port) override;
  std::int64_t ConnectMs() const override { return connectMs_; }

  int EffectivePort(int port) const { return portOverride_ > 0 ? portOverride_ : port; }
  // True while an attempt has neither connected nor failed nor been closed.
  bool AttemptRunning() const;
  std::uint64_t Attempts() const { return generation_; }
  HWND Window() const { return window_; }

 private:
  struct Attempt;  // one attempt, shared with its thread
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  void OnConnected(std::uint64_t generation);

  int portOverride_;
  bool winsock_ = false;
  HWND window_ = nullptr;
  std::uint64_t generation_ = 0;
  std::shared_ptr<Attempt> attempt_;
  std::int64_t connectMs_ = -1;
};

}  // namespace hostorix
