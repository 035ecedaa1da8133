#pragma once
// What the WinINet ports of the publisher share: UTF-8 and UTF-16 text, the mapping of the
// Internet functions' error numbers onto the logic's kinds of failure, and the reply text the
// Internet functions keep for the calling thread.
#include <windows.h>

#include <string>

#include "InetFailure.h"

namespace telvira::win {

std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);
std::string Utf8(const wchar_t* wide, std::size_t length);

// The kind of failure of a WinINet (or system) error number; fallback for one that has no kind
// of its own.
InetFailure InetFailureOfError(DWORD error, InetFailure fallback);

// InternetGetLastResponseInfo of the calling thread (the FTP server's last reply lines), as
// UTF-8 (the server's bytes read as Windows-1252), CR LF kept; empty when there is none.
std::string LastResponseInfoOfThread();

}  // namespace telvira::win
