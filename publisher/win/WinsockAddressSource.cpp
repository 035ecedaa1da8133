/*
 * Thin Windows Sockets calls behind the address source port. They start and clean up the library,
 * read the host name into a tidied std::string, and copy the IPv4 list of a name into byte
 * vectors.
 */
#include "WinsockAddressSource.h"

#include <winsock2.h>

namespace telvira {

bool WinsockAddressSource::StartSockets() {
  WSADATA data{};
  return WSAStartup(0x0101, &data) == 0;
}

int WinsockAddressSource::CleanSockets() { return WSACleanup(); }

bool WinsockAddressSource::GetHostName(std::string& name, int& errorCode) {
  char buffer[256] = {};
  if (gethostname(buffer, sizeof buffer) == SOCKET_ERROR) {
    errorCode = WSAGetLastError();
    name.clear();
    return false;
  }
  // The whole buffer is cut at its first NUL, so a 256-byte name without a terminator is kept
  // whole. Blanks are then trimmed: "  pc1 " becomes "pc1", and an all-blank name becomes empty.
  std::string text(buffer, sizeof buffer);
  text = text.substr(0, text.find('\0'));
  const auto first = text.find_first_not_of(' ');
  const auto last = text.find_last_not_of(' ');
  name = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
  errorCode = 0;
  return true;
}

std::vector<std::vector<unsigned char>> WinsockAddressSource::HostAddresses(
    const std::string& host) {
  std::vector<std::vector<unsigned char>> out;
  const hostent* entry = gethostbyname(host.c_str());
  // Only a 4-byte AF_INET answer is copied; anything else gives an empty list, as for a failed
  // lookup.
  if (entry == nullptr || entry->h_addrtype != AF_INET || entry->h_length != 4 ||
      entry->h_addr_list == nullptr) {
    return out;
  }
  for (char** address = entry->h_addr_list; *address != nullptr; ++address) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(*address);
    out.emplace_back(bytes, bytes + entry->h_length);
  }
  return out;
}

}  // namespace telvira
