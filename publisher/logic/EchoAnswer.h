#pragma once
// The IP-echo service: its request address and what counts as an address in its answer.
#include <string>
#include <string_view>

namespace telvira {

// Whether a final text is one of the failure lines of a request that are held back without
// any status change: the echo host's name not resolved, no connection to it (EchoFailureLine of
// kNameNotResolved and kCannotConnect).
bool IsHeldBackEchoFailure(std::string_view text);

// The configured echo host, trimmed of blanks. A text that is not a plain host name, IPv4
// address or bracketed IPv6 address (each optionally with ":" and a port) would change the
// request's path or query, so the maker's host stands in for it, as for an empty text.
std::string CheckedEchoHost(std::string_view configured);

// The configured echo address ("EchoUrl") when it is a whole http:// or https:// address (the
// scheme in any case) whose host passes as CheckedEchoHost's does, followed by nothing or by a
// path and query of printable ASCII without blanks (a fragment is dropped); otherwise the empty
// text.
std::string CheckedEchoUrl(std::string_view configured);

// "http://" + host + "/cgi-bin/tlv_tell_ip.pl?tlv2", filled in by the template formatter.
std::string EchoRequestUrl(const std::string& host);

// The address in the service's answer: the answer without surrounding white space when that
// is a dotted-decimal IPv4 address (four decimal parts 0..255, no leading zeros, nothing
// else); otherwise the empty text, which counts as no address. The answer goes into a web
// page and a call link, so nothing else may pass.
std::string EchoAnswerAddress(std::string_view answer);

}  // namespace telvira
