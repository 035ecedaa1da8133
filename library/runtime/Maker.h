#pragma once
// The maker's and the partner's addresses, in one place. All of them are fictitious names
// under the reserved ".example" domain; a user who runs the IP-echo service on their own web
// space sets its host in the publisher's settings ("EchoHost").
namespace zk::maker {

inline constexpr const char* kName = "Brisolde";
// Bare host names with the usual web prefix, no scheme (the shell opener makes them web
// addresses).
inline constexpr const char* kWebSite = "www.brisolde.example";
inline constexpr const char* kPartnerWebSite = "www.netzwelt-magazin.example";
inline constexpr const char* kAboutPage = "www.brisolde.example/wer-ist-brisolde.htm";
inline constexpr const char* kSupportMail = "support@brisolde.example";
inline constexpr const char* kBetaReportMail = "beta@brisolde.example";
// Host of the IP-echo service (path and query are fixed by the publisher).
inline constexpr const char* kEchoHost = "ip.brisolde.example";

}  // namespace zk::maker
