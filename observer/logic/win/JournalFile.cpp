// The journal's file on Windows. Every handle shares delete access (FILE_SHARE_DELETE), so that
// the running program can rename its journal while it holds it and either side can delete it
// while the other still has it open; and no handle asks for delete access itself, so that
// any other program (an editor, a copy) may open the journal for reading meanwhile. The lock is
// LockFileEx on one byte far beyond the data: a lock on Windows keeps other handles from reading
// what it covers, and a reader must still read the journal of a run that is gone.
#include "JournalFile.h"

#include <windows.h>

#include <algorithm>
#include <filesystem>

#include "runtime/win/WideText.h"

namespace hostorix::journal {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The locked byte: offset 0x7FFFFFFF00000000.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

HANDLE H(FileId file) { return reinterpret_cast<HANDLE>(file); }
FileId Id(HANDLE handle) {
  return handle == INVALID_HANDLE_VALUE ? kNoFile : reinterpret_cast<FileId>(handle);
}

std::error_code ErrorOf(DWORD error) {
  if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
    return std::make_error_code(std::errc::file_exists);
  }
  return std::error_code(static_cast<int>(error), std::system_category());
}

bool DeletePending(HANDLE file) {
  FILE_STANDARD_INFO info{};
  return ::GetFileInformationByHandleEx(file, FileStandardInfo, &info, sizeof info) &&
         info.DeletePending;
}

}  // namespace

long CurrentProcessId() { return static_cast<long>(::GetCurrentProcessId()); }

std::string Join(const std::string& folder, const std::string& name) {
  if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) return folder + name;
  return folder + "\\" + name;
}

std::error_code LastError() { return ErrorOf(::GetLastError()); }

std::error_code MakeFolders(const std::string& folder) {
  if (folder.empty()) return std::make_error_code(std::errc::no_such_file_or_directory);
  const std::filesystem::path path(zk::WideOf(folder));
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error) return error;
  return std::filesystem::is_directory(path, error)
             ? std::error_code()
             : std::make_error_code(std::errc::not_a_directory);
}

bool Exists(const std::string& path) {
  return ::GetFileAttributesW(zk::WideOf(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<std::string> ListNames(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found{};
  const HANDLE find = ::FindFirstFileW(zk::WideOf(Join(folder, "*")).c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    names.push_back(zk::Utf8Of(found.cFileName));
  } while (::FindNextFileW(find, &found));
  ::FindClose(find);
  return names;
}

FileId CreateNew(const std::string& path, std::error_code& error) {
  const HANDLE file = ::CreateFileW(zk::WideOf(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                    kShareAll, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  error = file == INVALID_HANDLE_VALUE ? LastError() : std::error_code();
  return Id(file);
}

bool LockNow(FileId file) {
  OVERLAPPED at{};
  at.OffsetHigh = kLockOffsetHigh;
  return ::LockFileEx(H(file), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) !=
         0;
}

bool WriteAll(FileId file, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(H(file), bytes.data(), chunk, &written, nullptr) || written == 0) {
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

bool SyncData(FileId file) { return ::FlushFileBuffers(H(file)) != 0; }

bool Truncate(FileId file, std::uint64_t size) {
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(size);
  return ::SetFilePointerEx(H(file), at, nullptr, FILE_BEGIN) && ::SetEndOfFile(H(file));
}

bool ReadAll(FileId file, std::string& bytes) {
  char buffer[65536];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(H(file), buffer, sizeof buffer, &n, nullptr)) return false;
    if (n == 0) return true;
    bytes.append(buffer, n);
  }
}

void Close(FileId file) {
  if (file != kNoFile) ::CloseHandle(H(file));
}

std::error_code Rename(const std::string& from, const std::string& to) {
  return ::MoveFileExW(zk::WideOf(from).c_str(), zk::WideOf(to).c_str(), MOVEFILE_WRITE_THROUGH)
             ? std::error_code()
             : LastError();
}

void Remove(const std::string& path) { ::DeleteFileW(zk::WideOf(path).c_str()); }

FileId OpenAbandoned(const std::string& path) {
  const HANDLE file =
      ::CreateFileW(zk::WideOf(path).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return kNoFile;
  // A journal that another start recovered and deleted in the meantime is deleted, not gone,
  // as long as this handle is open: it is not taken again.
  if (::GetFileType(file) != FILE_TYPE_DISK || !LockNow(Id(file)) || DeletePending(file)) {
    ::CloseHandle(file);
    return kNoFile;
  }
  return Id(file);
}

}  // namespace hostorix::journal
