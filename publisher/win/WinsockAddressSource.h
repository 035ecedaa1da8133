#pragma once
// The PC's host name and its address list through Windows Sockets 1.1, as the local address
// discovery asks for them: the socket library is started (version 1.1) and shut down within
// one discovery (StartSockets, CleanSockets), gethostname with a buffer of 256 bytes, and the
// addresses that gethostbyname registers for the name, in its order (the adapters' addresses
// on Windows; 4 bytes each, network order).
#include <string>
#include <vector>

#include "PublisherPorts.h"

namespace telvira {

class WinsockAddressSource : public AddressSourcePort {
 public:
  // WSAStartup for version 1.1; false when the socket library does not start.
  bool StartSockets() override;
  // WSACleanup's result: 0, or SOCKET_ERROR (-1) when the library does not shut down.
  int CleanSockets() override;
  // gethostname; on failure false with WSAGetLastError in errorCode. The name is cut at its
  // first NUL and trimmed of blanks at both ends.
  bool GetHostName(std::string& name, int& errorCode) override;
  // gethostbyname's IPv4 address list; empty when the name cannot be resolved.
  std::vector<std::vector<unsigned char>> HostAddresses(const std::string& host) override;
};

}  // namespace telvira
