// The file probe on Windows: a directory listing with the filter for normal files.
#include "ZKSAMMLUNG/FileExists.h"

#include <windows.h>

#include <string>

#include "runtime/win/WideText.h"

namespace zk {
namespace {

// What the filter for normal files leaves out: read-only and archive files are normal.
constexpr DWORD kNotNormal = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                             FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE;

bool EndsInSeparator(const std::string& path) {
  return !path.empty() && (path.back() == '\\' || path.back() == '/' || path.back() == ':');
}

}  // namespace

bool FileExists(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos || EndsInSeparator(path)) return false;
  WIN32_FIND_DATAW found{};
  const HANDLE find = ::FindFirstFileExW(WideOf(path).c_str(), FindExInfoBasic, &found,
                                         FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return false;  // nothing matches, or the folder is missing
  bool normal = false;
  do {
    normal = (found.dwFileAttributes & kNotNormal) == 0;
  } while (!normal && ::FindNextFileW(find, &found));
  ::FindClose(find);
  return normal;
}

bool ResetFileAttributes(const std::string& path) {
  return ::SetFileAttributesW(WideOf(path).c_str(), FILE_ATTRIBUTE_NORMAL) != 0;
}

bool RemoveFile(const std::string& path) { return ::DeleteFileW(WideOf(path).c_str()) != 0; }

bool FolderAcceptsFiles(const std::string& folder) {
  if (folder.empty()) return false;
  std::string probe = folder;
  if (probe.back() != '\\' && probe.back() != '/') probe.push_back('\\');
  probe += ".write-probe-" + std::to_string(::GetCurrentProcessId());
  // Deleted when closed: nothing of it stays.
  const HANDLE file = ::CreateFileW(WideOf(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  ::CloseHandle(file);
  return true;
}

}  // namespace zk
