/*
 * Reads the host name with gethostname and lists the IPv4 addresses of every adapter that is up,
 * from getifaddrs, as raw 4-byte entries.
 */
#include "IfAddrsAddressSource.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace telvira {

bool IfAddrsAddressSource::GetHostName(std::string& name, int& errorCode) {
  char buffer[256] = {};
  // Passing one byte less than the zeroed buffer keeps a final NUL even when a long name is cut
  // short.
  if (gethostname(buffer, sizeof buffer - 1) != 0) {
    errorCode = errno;
    name.clear();
    return false;
  }
  errorCode = 0;
  name.assign(buffer, strnlen(buffer, sizeof buffer));
  return true;
}

std::vector<std::vector<unsigned char>> IfAddrsAddressSource::HostAddresses(const std::string&) {
  std::vector<std::vector<unsigned char>> list;
  ifaddrs* all = nullptr;
  if (getifaddrs(&all) != 0) return list;
  for (const ifaddrs* a = all; a; a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
    if (!(a->ifa_flags & IFF_UP)) continue;
    sockaddr_in in{};
    std::memcpy(&in, a->ifa_addr, sizeof in);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&in.sin_addr.s_addr);
    list.emplace_back(bytes, bytes + 4);
  }
  freeifaddrs(all);
  return list;
}

}  // namespace telvira
