#pragma once
// The PC's host name and its IPv4 adapter addresses, for the local address discovery.
//
// The address list comes from getifaddrs, in the kernel's order (adapters by index, each
// adapter's addresses in the order they were added), loopback included; only adapters that are
// up count. The host name is handed back to the caller but not resolved for the list: on
// Linux the own host name usually resolves through /etc/hosts to a loopback address such as
// 127.0.1.1 (or not at all), never to the adapters' addresses that resolving it yields on the
// platform this program comes from. The socket layer needs no start or stop here.
#include <string>
#include <vector>

#include "PublisherPorts.h"

namespace telvira {

class IfAddrsAddressSource : public AddressSourcePort {
 public:
  bool StartSockets() override { return true; }
  int CleanSockets() override { return 0; }
  // gethostname; on failure false with errno in errorCode.
  bool GetHostName(std::string& name, int& errorCode) override;
  // The IPv4 addresses of all adapters that are up, 4 bytes each in network order. The host
  // argument is not used (see above); the list is empty when the adapters cannot be read.
  std::vector<std::vector<unsigned char>> HostAddresses(const std::string& host) override;
};

}  // namespace telvira
