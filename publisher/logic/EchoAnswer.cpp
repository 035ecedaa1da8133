/*
 * Checks the text the IP-echo service is configured with and the text it answers. An anonymous
 * helper group vets host names, bracketed IPv6 addresses and optional port suffixes by character
 * class, and both CheckedEchoHost and CheckedEchoUrl use it. The answer passes only as a strict
 * dotted-decimal IPv4 address.
 */
#include "EchoAnswer.h"

#include "InetFailure.h"
#include "Strings.h"
#include "ZKSAMMLUNG2DIVFU/Template.h"
#include "runtime/Maker.h"

namespace telvira {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsHostNameChar(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-' ||
         c == '_';
}

bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// ":" followed by 1 to 5 digits, or nothing.
bool IsPortSuffix(std::string_view s) {
  if (s.empty()) return true;
  // A length of 2 to 6 allows the colon and 1 to 5 digits: ":8080" passes, while ":" and ":123456"
  // fail.
  if (s.front() != ':' || s.size() < 2 || s.size() > 6) return false;
  for (char c : s.substr(1)) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

bool IsHostWithPort(std::string_view host) {
  if (host.empty() || host.size() > 300) return false;
  if (host.front() == '[') {
    const auto close = host.find(']');
    // A close below 3 leaves fewer than two characters between the brackets, so "[]" and "[:]"
    // fail, while "[::1]:8080" passes.
    if (close == std::string_view::npos || close < 3) return false;
    for (char c : host.substr(1, close - 1)) {
      if (!IsHexDigit(c) && c != ':' && c != '.') return false;
    }
    return IsPortSuffix(host.substr(close + 1));
  }
  // Everything up to the first colon is the name and the rest is the suffix, so "host:80:90" fails
  // on its second colon.
  const auto colon = host.find(':');
  const std::string_view name = host.substr(0, colon);
  if (name.empty() || name.front() == '.' || name.front() == '-') return false;
  for (char c : name) {
    if (!IsHostNameChar(c)) return false;
  }
  return IsPortSuffix(colon == std::string_view::npos ? std::string_view{} : host.substr(colon));
}

}  // namespace

bool IsHeldBackEchoFailure(std::string_view text) {
  // The whole line must match, e.g. "12007: Name nicht aufgelöst".
  for (const InetFailure failure : {InetFailure::kNameNotResolved, InetFailure::kCannotConnect}) {
    if (text == EchoFailureLine(InetError::Of(failure))) return true;
  }
  return false;
}

std::string CheckedEchoHost(std::string_view configured) {
  const std::string host = TrimBlanks(configured);
  return IsHostWithPort(host) ? host : std::string(zk::maker::kEchoHost);
}

std::string CheckedEchoUrl(std::string_view configured) {
  const std::string url = TrimBlanks(configured);
  if (url.size() > 2000) return {};
  std::size_t schemeEnd = 0;
  std::string scheme;
  for (const char* s : {"http://", "https://"}) {
    const std::string_view prefix(s);
    if (url.size() > prefix.size() &&
        ToUpperAscii(url.substr(0, prefix.size())) == ToUpperAscii(prefix)) {
      schemeEnd = prefix.size();
      scheme = s;
    }
  }
  if (schemeEnd == 0) return {};
  std::string rest = url.substr(schemeEnd);
  const auto fragment = rest.find('#');
  if (fragment != std::string::npos) rest.erase(fragment);
  const auto pathStart = rest.find_first_of("/?");
  const std::string host = rest.substr(0, pathStart);
  if (!IsHostWithPort(host)) return {};
  const std::string path =
      pathStart == std::string::npos ? std::string("/") : rest.substr(pathStart);
  for (const char c : path) {
    if (c <= ' ' || c > '~') return {};
  }
  return scheme + host + (path.front() == '?' ? "/" + path : path);
}

std::string EchoRequestUrl(const std::string& host) {
  // The product tag "tlv" and the protocol digit "2" form the query.
  return zk::FormatTemplate("http://" + host + "/cgi-bin/tlv_tell_ip.pl?%1%2", {"tlv", "2"});
}

std::string EchoAnswerAddress(std::string_view answer) {
  const std::string text = TrimWhiteSpace(answer);
  int parts = 0;
  std::size_t pos = 0;
  while (true) {
    const auto dot = text.find('.', pos);
    const std::string_view part = std::string_view(text).substr(
        pos, dot == std::string::npos ? std::string::npos : dot - pos);
    if (part.empty() || part.size() > 3) return {};
    for (char c : part) {
      if (!IsDigit(c)) return {};
    }
    if (part.size() > 1 && part.front() == '0') return {};  // 010 reads as octal elsewhere
    // At most three digits, so stoi cannot overflow here.
    if (std::stoi(std::string(part)) > 255) return {};
    ++parts;
    if (dot == std::string::npos) break;
    pos = dot + 1;
  }
  return parts == 4 ? text : std::string{};
}

}  // namespace telvira
