#pragma once
// What the user names as the host to observe: a name or address, and the port to probe.
//
// Accepted: "name", "name:port", "a.b.c.d", "a.b.c.d:port", "[v6 address]" and
// "[v6 address]:port"; a text with more than one colon and no brackets is a bare IPv6 address
// without a port. Without a port the probe goes to port 80. A port is 1 to 65535 in decimal
// digits only. Anything else (an empty host, a port that is empty, 0, too large or not digits,
// brackets that do not pair up, text after the closing bracket other than ":port") is no entry.
#include <optional>
#include <string>
#include <string_view>

namespace hostorix {

struct HostEntry {
  std::string host;  // what the socket connects to (an IPv6 address without its brackets)
  int port = 0;
  bool operator==(const HostEntry&) const = default;
};

// The entry of a text (taken as it is: no blanks are trimmed), or nothing when it is malformed.
std::optional<HostEntry> ParseHostEntry(std::string_view text);

// The status text for a malformed entry, quoting it as typed.
std::string MalformedHostText(const std::string& typed);

}  // namespace hostorix
