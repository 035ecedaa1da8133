/*
 * Translates WinINet and system error numbers into the publisher's failure kinds, and reads the
 * FTP reply text that WinINet keeps for the calling thread. The mapping is one switch with a
 * fallback chosen by the caller. The reply is read in two calls: one to learn its length, one to
 * fill a buffer. Both functions hold no state of their own, so any thread may call them. The reply
 * function, though, sees only the reply of the thread that made the Internet call.
 */
#include "WinInetCommon.h"

#include <wininet.h>

#include <string_view>
#include <vector>

#include "runtime/win/WideText.h"

namespace telvira::win {

// Several codes share one kind (for example both memory errors and WinINet's internal error give
// kInternal), so callers can tell kinds apart but not the exact code.
InetFailure InetFailureOfError(DWORD error, InetFailure fallback) {
  switch (error) {
    // A failed call that left no error number gets the caller's kind, not kNone. For example,
    // (ERROR_SUCCESS, kServerRefused) gives kServerRefused.
    case ERROR_SUCCESS:
      return fallback;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return InetFailure::kFileNotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return InetFailure::kAccessDenied;
    case ERROR_INVALID_HANDLE:
    case ERROR_INTERNET_INCORRECT_HANDLE_STATE:
    case ERROR_INTERNET_INCORRECT_HANDLE_TYPE:
      return InetFailure::kInvalidHandle;
    case ERROR_READ_FAULT:
      return InetFailure::kReadFault;
    case ERROR_INVALID_PARAMETER:
      return InetFailure::kInvalidParameter;
    case ERROR_INTERNET_TIMEOUT:
      return InetFailure::kTimeout;
    case ERROR_INTERNET_OPERATION_CANCELLED:
      return InetFailure::kCancelled;
    // The server answered and refused: a wrong login, a missing folder, a refused file. The
    // reply it gave explains it (LastResponseInfo).
    case ERROR_INTERNET_EXTENDED_ERROR:
    case ERROR_INTERNET_INCORRECT_USER_NAME:
    case ERROR_INTERNET_INCORRECT_PASSWORD:
    case ERROR_INTERNET_LOGIN_FAILURE:
      return InetFailure::kServerRefused;
    case ERROR_INTERNET_INTERNAL_ERROR:
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return InetFailure::kInternal;
    case ERROR_INTERNET_INVALID_URL:
      return InetFailure::kInvalidUrl;
    case ERROR_INTERNET_UNRECOGNIZED_SCHEME:
      return InetFailure::kUnknownScheme;
    case ERROR_INTERNET_NAME_NOT_RESOLVED:
      return InetFailure::kNameNotResolved;
    case ERROR_INTERNET_CANNOT_CONNECT:
      return InetFailure::kCannotConnect;
    case ERROR_INTERNET_CONNECTION_ABORTED:
    case ERROR_INTERNET_CONNECTION_RESET:
    case ERROR_FTP_DROPPED:
      return InetFailure::kConnectionAborted;
    case ERROR_HTTP_INVALID_SERVER_RESPONSE:
    case ERROR_HTTP_INVALID_HEADER:
    case ERROR_HTTP_HEADER_NOT_FOUND:
      return InetFailure::kInvalidResponse;
    case ERROR_HTTP_REDIRECT_FAILED:
    case ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR:
    case ERROR_HTTP_REDIRECT_NEEDS_CONFIRMATION:
      return InetFailure::kRedirectFailed;
    case ERROR_INTERNET_SECURITY_CHANNEL_ERROR:
    case ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED:
    case ERROR_INTERNET_CLIENT_AUTH_NOT_SETUP:
      return InetFailure::kSecureChannel;
    case ERROR_INTERNET_INVALID_CA:
    case ERROR_INTERNET_SEC_INVALID_CERT:
    case ERROR_INTERNET_SEC_CERT_REVOKED:
    case ERROR_INTERNET_SEC_CERT_ERRORS:
    case ERROR_INTERNET_SEC_CERT_NO_REV:
    case ERROR_INTERNET_SEC_CERT_REV_FAILED:
      return InetFailure::kCertificateUntrusted;
    case ERROR_INTERNET_SEC_CERT_CN_INVALID:
      return InetFailure::kCertificateNameMismatch;
    case ERROR_INTERNET_SEC_CERT_DATE_INVALID:
      return InetFailure::kCertificateDate;
    // Any code not listed here, system or WinINet, also takes the caller's kind.
    default:
      return fallback;
  }
}

// Asks for the length first, then reads the text into a buffer of that length plus one. Returns
// empty when there is no reply or the second read fails, so a caller never gets part of a reply.
std::string LastResponseInfoOfThread() {
  DWORD error = 0;
  DWORD length = 0;
  // With a null buffer this call only reports the needed length, so its result is not checked.
  InternetGetLastResponseInfoW(&error, nullptr, &length);
  if (length == 0) return {};
  // The extra wide character keeps the text terminated whether or not the reported length counts
  // the terminator.
  std::vector<wchar_t> text(length + 1, L'\0');
  DWORD size = length + 1;
  if (!InternetGetLastResponseInfoW(&error, text.data(), &size)) return {};
  std::size_t n = 0;
  while (n < size && text[n] != L'\0') ++n;
  return zk::Utf8Of(std::wstring_view(text.data(), n));
}

}  // namespace telvira::win
