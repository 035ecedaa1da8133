/*
 * Finds the PC's own public IPv4 address through the address-source port. GetPublicLocalIp starts
 * the socket layer and reads the host name. It then walks the host's address list entry by entry
 * until one matches none of the excluded prefixes, and shuts the layer down again. If the start or
 * the shutdown fails, it shows a message, calls the end-program callback and yields the empty
 * text.
 */
#include "DynIpMod.h"

#include <utility>

#include "Strings.h"
#include "ZKSAMMLUNG2DIVFU/Text.h"

namespace telvira {
namespace {

// The number as the runtime's Str writes it: a leading blank in place of the sign of a
// non-negative value.
std::string StrNumber(int n) { return (n >= 0 ? " " : "") + std::to_string(n); }

}  // namespace

DynIpMod::DynIpMod(AddressSourcePort& sockets, zk::MessageBoxPort& messageBox,
                   std::function<void()> endProgram)
    : sockets_(sockets), messageBox_(messageBox), endProgram_(std::move(endProgram)) {}

const std::vector<std::string>& DynIpMod::ExcludedPrefixes() {
  // Built once, on the first call: 6 fixed prefixes, 16 for 172, 64 for 100, 2 for 198 and 32
  // first bytes, 120 in all.
  static const std::vector<std::string> prefixes = [] {
    std::vector<std::string> p{"0.", "127.", "10.", "192.168.", "169.254.", "192.0.2."};
    for (int n = 16; n <= 31; ++n) p.push_back("172." + std::to_string(n) + ".");
    // Reachable from nowhere outside either: carrier-grade NAT and overlay networks
    // (100.64.0.0/10), the benchmarking range (198.18.0.0/15), multicast (224.0.0.0/4) and the
    // reserved range with the broadcast address (240.0.0.0/4).
    for (int n = 64; n <= 127; ++n) p.push_back("100." + std::to_string(n) + ".");
    p.push_back("198.18.");
    p.push_back("198.19.");
    for (int n = 224; n <= 255; ++n) p.push_back(std::to_string(n) + ".");
    return p;
  }();
  return prefixes;
}

bool DynIpMod::IsExcludedAddress(std::string_view address) {
  bool excluded = false;
  for (const auto& prefix : ExcludedPrefixes()) {
    if (HasAddressPrefix(address, prefix)) excluded = true;
  }
  return excluded;
}

bool DynIpMod::HasAddressPrefix(std::string_view address, std::string_view prefix) {
  return address.starts_with(prefix);
}

std::string DynIpMod::GetPublicLocalIp() {
  // Cleared first, so a failed start leaves no address from an earlier call.
  passedOver_.clear();
  if (!StartSockets()) return {};
  const std::string host = GetLocalHostName();
  std::string result;
  for (std::int32_t index = 0;; ++index) {
    const std::string address = GetHostAddress(host, index);
    if (address.empty()) break;
    if (!IsExcludedAddress(address)) {
      result = address;
      break;
    }
    if (passedOver_.empty() && !HasAddressPrefix(address, "127.") &&
        !HasAddressPrefix(address, "0.")) {
      passedOver_ = address;
    }
  }
  // A failed shutdown discards even an address already found.
  if (!CleanSockets()) return {};
  return result;
}

bool DynIpMod::StartSockets() {
  if (sockets_.StartSockets()) return true;
  messageBox_.Show("'winsock.dll' antwortet nicht !", zk::kMsgOk);
  if (endProgram_) endProgram_();
  return false;
}

std::string DynIpMod::GetLocalHostName() {
  std::string name;
  int error = 0;
  if (!sockets_.GetHostName(name, error)) {
    messageBox_.Show("Windows Sockets error " + StrNumber(error), zk::kMsgOk);
    return {};
  }
  return TrimBlanks(zk::CutAtNul(name));
}

std::string DynIpMod::GetHostAddress(const std::string& host, std::int32_t index) {
  if (index < 0) return {};
  const auto list = sockets_.HostAddresses(host);
  if (static_cast<std::size_t>(index) >= list.size()) return {};
  std::string text;
  for (unsigned char byte : list[static_cast<std::size_t>(index)]) {
    if (!text.empty()) text += '.';
    text += std::to_string(static_cast<unsigned>(byte));
  }
  return text;
}

bool DynIpMod::CleanSockets() {
  const int rc = sockets_.CleanSockets();
  if (rc == 0) return true;
  messageBox_.Show(
      "Socket Error " + std::to_string(rc) + " in Prozedur 'CleanSockets' aufgetreten !",
      zk::kMsgOk);
  if (endProgram_) endProgram_();
  return false;
}

}  // namespace telvira
