// The platform's part of WriteStringToFile on Windows.
#include <windows.h>

#include <algorithm>

#include "ZKSAMMLUNG2DIVFU/FileErrors.h"
#include "runtime/win/WideText.h"

namespace zk {
namespace {

[[noreturn]] void ThrowLastError(const std::string& what, const std::string& path) {
  ThrowFileError(std::error_code(static_cast<int>(::GetLastError()), std::system_category()), what,
                 path);
}

}  // namespace

// The entry's attributes are reset to normal first (a read-only, hidden or system file can go).
void RemoveExistingEntry(const std::string& path) {
  const std::wstring wide = WideOf(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return;
    ThrowLastError("gelöscht", path);
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    ::SetLastError(ERROR_ACCESS_DENIED);
    ThrowLastError("gelöscht", path);
  }
  const bool reset = ::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL) != 0;
  if (!::DeleteFileW(wide.c_str())) {
    const DWORD error = ::GetLastError();
    // The file stays: leave it as it was found.
    if (reset) ::SetFileAttributesW(wide.c_str(), attributes);
    ::SetLastError(error);
    ThrowLastError("gelöscht", path);
  }
}

void CreateFileWithBytes(const std::string& target, std::string_view bytes) {
  // CREATE_NEW: an entry that appeared in between is not written through.
  const HANDLE file = ::CreateFileW(WideOf(target).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) ThrowLastError("angelegt", target);
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) {
      const DWORD error = ::GetLastError();
      ::CloseHandle(file);
      ::SetLastError(error);
      ThrowLastError("geschrieben", target);
    }
    bytes.remove_prefix(written);
  }
  if (!::CloseHandle(file)) ThrowLastError("geschrieben", target);
}

}  // namespace zk
