#pragma once
// The observer's probe socket: one TCP client connection attempt at a time.
#include <cstdint>
#include <string>

#include "runtime/Event.h"

namespace hostorix {

class ProbeSocketPort {
 public:
  virtual ~ProbeSocketPort() = default;
  // Raised once when a connection is established, never inside Connect; the logic listens.
  zk::Event<> onConnect;
  // Closes an open connection and abandons an attempt; no event of it arrives afterwards.
  virtual void Close() = 0;
  // Resets the control's numeric setting (the local port) to 0 before each connect.
  virtual void ResetLocalPort() = 0;
  // Starts a connection attempt and returns at once; a host that cannot be used is no error.
  // (Should it throw all the same, the logic counts the attempt as one without answer.)
  virtual void Connect(const std::string& host, int port) = 0;
  // The milliseconds from the start of the last attempt to its connection, measured on a
  // monotonic clock; valid from its connection event on, -1 while the attempt has not connected.
  virtual std::int64_t ConnectMs() const = 0;
};

// Tells the user about a change of the observed host's state without asking anything back: a
// desktop notification, never a modal box. It must return at once.
class NotifierPort {
 public:
  virtual ~NotifierPort() = default;
  virtual void Notify(const std::string& title, const std::string& text) = 0;
};

}  // namespace hostorix
