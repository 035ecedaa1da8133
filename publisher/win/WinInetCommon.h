#pragma once
// What the WinINet ports of the publisher share: the mapping of the
// Internet functions' error numbers onto the logic's kinds of failure, and the reply text the
// Internet functions keep for the calling thread.
#include <windows.h>

#include <string>

#include "InetFailure.h"

namespace telvira::win {

// The kind of failure of a WinINet (or system) error number; fallback for one that has no kind
// of its own.
InetFailure InetFailureOfError(DWORD error, InetFailure fallback);

// InternetGetLastResponseInfo of the calling thread (the FTP server's last reply lines), as
// UTF-8 (the server's bytes read as Windows-1252), CR LF kept; empty when there is none.
std::string LastResponseInfoOfThread();

}  // namespace telvira::win
