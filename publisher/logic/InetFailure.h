#pragma once
// What can go wrong on the Internet side of the publisher (the FTP upload and the IP-echo
// request), in one place: the kinds of failure that the platform adapters report, the Internet
// functions' number of each, and the German texts that the user gets to see: the system text
// of a failed upload step and the short text of a failed echo request. Also the two state
// numbers of the echo request's transfer control that the logic acts on.
//
// The adapters only say which kind of failure happened (and, for an HTTP status, what the
// server answered); numbers and texts are made here.
#include <string>
#include <utility>

namespace telvira {

// The transfer control's state numbers that the echo request acts on.
inline constexpr int kInetStateError = 11;
inline constexpr int kInetStateResponseCompleted = 12;

// What went wrong in an Internet step.
enum class InetFailure {
  kNone,                     // nothing failed                                             0
  kFileNotFound,             // the local file (or its folder) does not exist              2
  kAccessDenied,             // the local file cannot be opened for reading, or is no file 5
  kInvalidHandle,            // a step was called out of order                             6
  kReadFault,                // the local file failed while being read                     30
  kInvalidParameter,         // a field holds a line break, NUL or a bad value             87
  kTimeout,                  // the step took too long                                     12002
  kCancelled,                // the program ended the step (it is ending)                  12017
  kServerRefused,            // the server answered, but refused; its last reply explains  12003
  kInternal,                 // the client itself failed                                   12004
  kInvalidUrl,               // the request address is no URL                              12005
  kUnknownScheme,            // the request address is neither http nor https              12006
  kNameNotResolved,          // the host name is unknown or no host name                   12007
  kCannotConnect,            // no connection to the server                                12029
  kConnectionAborted,        // the connection ended unexpectedly                          12030
  kInvalidResponse,          // the server's response cannot be read                       12152
  kResponseTooLong,          // the response is longer than the request takes              12152
  kRedirectFailed,           // a redirect could not be followed                           12156
  kSecureChannel,            // the secure channel could not be set up (also: the FTP      12157
                             // server offers no AUTH TLS)
  kCertificateUntrusted,     // the server's certificate is not from a trusted authority 12045
  kCertificateNameMismatch,  // the certificate is not for the name connected to         12038
  kCertificateDate,          // the certificate has expired or is not valid yet          12037
  kCaFileUnusable,           // the extra certificate file cannot be read or holds none    12169
  kHostKeyUnknown,           // the SSH server's host key is not in known_hosts            12230
  kHostKeyChanged,           // known_hosts holds another key for the SSH server           12231
  kTransportUnavailable,     // the login's transport is not offered by this build's      12232
                             // client (FTPS and SFTP where only plain FTP is built in)
  kHttpStatus,               // the server answered with an HTTP status outside 200..299
};

// The Internet functions' number of a failure (the number right of each kind above). 0 for
// kNone and for kHttpStatus, whose number is the server's status. The host key's two numbers
// and the missing transport's are the program's own (the Internet functions know no SSH).
int InetFailureNumber(InetFailure failure);

// The system's text for the number of a failed upload step, ending with CR LF; empty for a
// number that has none.
std::string FtpSystemText(int number);

// A failed HTTP request as the transfer control reports it.
struct InetError {
  InetFailure failure = InetFailure::kNone;
  int httpStatus = 0;      // for kHttpStatus: the server's status number
  std::string httpReason;  // for kHttpStatus: the server's reason text (may be empty)

  static InetError Of(InetFailure failure) { return InetError{failure, 0, {}}; }
  static InetError HttpStatus(int status, std::string reason) {
    return InetError{InetFailure::kHttpStatus, status, std::move(reason)};
  }

  // The error's number: the Internet functions' number, or the server's HTTP status.
  int Number() const;
  // The error's short text: the server's reason for an HTTP status ("HTTP-Fehler" when it gave
  // none), else the text of the kind of failure (empty for a kind that a request never reports).
  std::string Text() const;
};

// Whether the failure is about trusting the server (certificate, extra certificate file, host
// key): the user must act before any later attempt can work.
bool IsTrustFailure(InetFailure failure);

// The final text of a failed echo request: number + ": " + short text.
std::string EchoFailureLine(const InetError& error);

}  // namespace telvira
