#pragma once
// DynIpMod: the PC's own public address, for a PC that dials in to the Internet itself. The
// first address of the local host that is not loopback, private, link-local or documentation
// space, carrier-grade NAT, benchmarking, multicast or reserved space wins, in the order of the
// host's address list.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "PublisherPorts.h"
#include "runtime/Ports.h"

namespace telvira {

class DynIpMod {
 public:
  // endProgram ends the program at once; it is called after the message of a socket-layer
  // failure, and the operation then returns an empty result.
  DynIpMod(AddressSourcePort& sockets, zk::MessageBoxPort& messageBox,
           std::function<void()> endProgram);

  // The first local address that no excluded prefix matches, or "".
  std::string GetPublicLocalIp();
  // The first address that the last GetPublicLocalIp passed over for its range, other than the
  // loopback and "this network" addresses that every PC has; "" when there was none. It tells
  // the user why no address was found.
  const std::string& PassedOver() const { return passedOver_; }
  // Starts the socket layer; false (after its message and the end of the program) on failure.
  bool StartSockets();
  // The PC's host name, or "" after the failure message.
  std::string GetLocalHostName();
  // The text of entry index of the host's address list, or "" when there is none.
  std::string GetHostAddress(const std::string& host, std::int32_t index);
  // Whether one of the excluded prefixes matches the address text.
  static bool IsExcludedAddress(std::string_view address);
  // Whether address begins with exactly the characters of prefix.
  static bool HasAddressPrefix(std::string_view address, std::string_view prefix);
  // Shuts the socket layer down; false (after its message and the end of the program) on
  // failure.
  bool CleanSockets();

  // The excluded prefixes in the order they are tested: the 22 of the private and special
  // ranges first ("0.", "127.", "10.", "192.168.", "169.254.", "192.0.2.", "172.16." to
  // "172.31."), then "100.64." to "100.127.", "198.18.", "198.19." and "224." to "255.".
  static const std::vector<std::string>& ExcludedPrefixes();

 private:
  std::string passedOver_;
  AddressSourcePort& sockets_;
  zk::MessageBoxPort& messageBox_;
  std::function<void()> endProgram_;
};

}  // namespace telvira
