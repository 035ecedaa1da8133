// The host field's entry: host and port.
#include "HostEntry.h"

#include "Common.h"

namespace hostorix {
namespace {

// 1 to 65535 in decimal digits, else 0.
int PortOf(std::string_view digits) {
  if (digits.empty() || digits.size() > 5) return 0;
  int port = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return 0;
    port = port * 10 + (c - '0');
  }
  return port <= 65535 ? port : 0;
}

}  // namespace

std::optional<HostEntry> ParseHostEntry(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (text.front() == '[') {
    const auto close = text.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view address = text.substr(1, close - 1);
    if (address.empty() || address.find('[') != std::string_view::npos) return std::nullopt;
    const std::string_view rest = text.substr(close + 1);
    if (rest.empty()) return HostEntry{std::string(address), kProbePort};
    if (rest.front() != ':') return std::nullopt;
    const int port = PortOf(rest.substr(1));
    if (port == 0) return std::nullopt;
    return HostEntry{std::string(address), port};
  }
  if (text.find_first_of("[]") != std::string_view::npos) return std::nullopt;
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return HostEntry{std::string(text), kProbePort};
  if (text.find(':', colon + 1) != std::string_view::npos) {
    return HostEntry{std::string(text), kProbePort};  // a bare IPv6 address
  }
  const std::string_view host = text.substr(0, colon);
  const int port = PortOf(text.substr(colon + 1));
  if (host.empty() || port == 0) return std::nullopt;
  return HostEntry{std::string(host), port};
}

std::string MalformedHostText(const std::string& typed) {
  return "Ung\u00FCltige Host-Angabe: " + typed +
         " \u2013 erwartet Name, Name:Port, IPv4[:Port] oder [IPv6][:Port]";
}

}  // namespace hostorix
