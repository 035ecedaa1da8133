// Saving a new file under a name of its own on Windows: MoveFileExW without
// MOVEFILE_REPLACE_EXISTING, which fails when the name exists.
#include "ZKSAMMLUNG2DIVFU/NewFile.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <system_error>

#include "ZKSAMMLUNG2DIVFU/FileErrors.h"
#include "runtime/win/WideText.h"

namespace zk {
namespace {

// Names tried before giving up: far more than a folder of logs of one second ever holds.
constexpr unsigned kMaxNumber = 100000;

// A folder ending in '\\', '/' or ':' takes the name directly ("C:" gives "C:a.txt"); otherwise a
// backslash goes in between ("logs" gives "logs\\a.txt").
std::string InFolder(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  const char last = folder.back();
  return last == '\\' || last == '/' || last == ':' ? folder + name : folder + "\\" + name;
}

// Win32 codes become system_category errors, so the message carries Windows' own text.
std::error_code ErrorOf(DWORD error) {
  return std::error_code(static_cast<int>(error), std::system_category());
}

// Writes everything and flushes it to disk; returns 0 or the error.
DWORD WriteAndFlush(HANDLE file, std::string_view bytes) {
  // Each write is capped at 1 GiB because WriteFile takes a DWORD count. A write of 0 bytes
  // returns ERROR_WRITE_FAULT rather than looping forever.
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr)) return ::GetLastError();
    if (written == 0) return ERROR_WRITE_FAULT;
    bytes.remove_prefix(written);
  }
  // The data is flushed to disk before the file appears under its final name.
  if (!::FlushFileBuffers(file)) return ::GetLastError();
  return 0;
}

}  // namespace

// Writes bytes to a new temporary file, flushes it, then moves it to the first free numbered name
// and returns that path. mode is not used on Windows.
std::string WriteNewFileSafely(const std::string& folder, const std::string& stem,
                               const std::string& extension, std::string_view bytes,
                               mode_t /*mode*/) {
  const std::string first = InFolder(folder, stem + extension);
  // An empty stem, a separator, ':' or NUL in the name, or NUL in the folder fails before anything
  // is created.
  if (stem.empty() ||
      (stem + extension).find_first_of(std::string("\\/:\0", 4)) != std::string::npos ||
      folder.find('\0') != std::string::npos) {
    ThrowFileError(std::make_error_code(std::errc::invalid_argument), "angelegt", first);
  }
  // Of this process and call alone: "." + name + ".tmp-<pid>-<count>".
  static std::atomic<unsigned> count{0};
  std::wstring temp;
  HANDLE file = INVALID_HANDLE_VALUE;
  DWORD error = 0;
  // Up to 100 temporary names are tried. count is atomic and shared by all calls, and only
  // "exists" errors try the next name.
  for (int tries = 0; tries < 100 && file == INVALID_HANDLE_VALUE; ++tries) {
    temp = WideOf(InFolder(folder, "." + stem + extension + ".tmp-" +
                                       std::to_string(::GetCurrentProcessId()) + "-" +
                                       std::to_string(count++)));
    file = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
    error = file == INVALID_HANDLE_VALUE ? ::GetLastError() : 0;
    if (error != 0 && error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  // error still holds the code from the last attempt.
  if (file == INVALID_HANDLE_VALUE) ThrowFileError(ErrorOf(error), "angelegt", first);
  error = WriteAndFlush(file, bytes);
  // A close error counts only if writing succeeded, so the first error is the one reported.
  if (!::CloseHandle(file) && error == 0) error = ::GetLastError();
  if (error != 0) {
    ::DeleteFileW(temp.c_str());
    ThrowFileError(ErrorOf(error), "geschrieben", first);
  }
  // Numbers run from 1 to kMaxNumber. Without MOVEFILE_REPLACE_EXISTING a taken name fails with
  // "exists" and the next number is tried. Any other error deletes the temporary file and names
  // the target.
  for (unsigned n = 1; n <= kMaxNumber; ++n) {
    const std::string target = InFolder(folder, NumberedFileName(stem, extension, n));
    if (::MoveFileExW(temp.c_str(), WideOf(target).c_str(), MOVEFILE_WRITE_THROUGH)) return target;
    error = ::GetLastError();
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) {
      ::DeleteFileW(temp.c_str());
      ThrowFileError(ErrorOf(error), "angelegt", target);
    }
  }
  ::DeleteFileW(temp.c_str());
  // Every number was taken: the temporary file is gone, and the error names the first name.
  ThrowFileError(ErrorOf(ERROR_FILE_EXISTS), "angelegt", first);
}

}  // namespace zk
