// Atomic files and file locks on Windows: a flushed temporary file moved over the target, and
// LockFileEx on a lock file.
#include "ZKSAMMLUNG/AtomicFile.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "runtime/win/WideText.h"

namespace zk {
namespace {

// Owns one Windows handle and closes it at most once; INVALID_HANDLE_VALUE, which is what
// CreateFileW returns on failure, marks an empty holder.
class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() { Close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool Valid() const { return h_ != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return h_; }
  // Returns true when nothing is open. Resetting h_ keeps the destructor from closing the handle a
  // second time, and returning CloseHandle's result lets WriteFileAtomically count a failed close
  // as a failed write.
  bool Close() {
    if (!Valid()) return true;
    const bool ok = ::CloseHandle(h_) != 0;
    h_ = INVALID_HANDLE_VALUE;
    return ok;
  }

 private:
  HANDLE h_;
};

// The trailing separator is kept so that a name can be appended directly: "C:\d\store.txt" gives
// "C:\d\", while a bare name gives "" and the temporary file lands beside it.
std::string FolderOf(const std::string& path) {
  const auto separator = path.find_last_of("\\/");
  if (separator == std::string::npos) return {};
  return path.substr(0, separator + 1);
}

std::string NameOf(const std::string& path) {
  const auto separator = path.find_last_of("\\/");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

// WriteFile takes a DWORD length, so the bytes go out in chunks of at most 1 GiB, and the loop
// continues after partial writes. A write of zero bytes counts as failure so that the loop cannot
// spin forever.
bool WriteAll(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

}  // namespace

FileContent ReadWholeFile(const std::string& path, std::size_t maxBytes) {
  FileContent result;
  Handle file(::CreateFileW(WideOf(path).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  // A missing file or folder is reported as kMissing rather than kError, so callers can tell "no
  // file yet" apart from a real read failure.
  if (!file.Valid()) {
    const DWORD error = ::GetLastError();
    result.status = (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
                        ? FileReadStatus::kMissing
                        : FileReadStatus::kError;
    return result;
  }
  LARGE_INTEGER size{};
  // Only disk files are read, and one larger than maxBytes is refused before any reading. The size
  // only sizes the buffer; the loop reads until ReadFile returns zero bytes.
  if (::GetFileType(file.Get()) != FILE_TYPE_DISK || !::GetFileSizeEx(file.Get(), &size) ||
      static_cast<unsigned long long>(size.QuadPart) > maxBytes) {
    result.status = FileReadStatus::kError;
    return result;
  }
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(size.QuadPart));
  char buffer[16384];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(file.Get(), buffer, sizeof buffer, &n, nullptr)) {
      result.status = FileReadStatus::kError;
      return result;
    }
    if (n == 0) break;
    bytes.append(buffer, n);
    // The file was opened with FILE_SHARE_WRITE, so another writer can grow it after
    // GetFileSizeEx; the limit is therefore checked again.
    if (bytes.size() > maxBytes) {  // grew while being read
      result.status = FileReadStatus::kError;
      return result;
    }
  }
  result.status = FileReadStatus::kOk;
  result.bytes = std::move(bytes);
  return result;
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, mode_t /*newFileMode*/) {
  if (path.empty() || NameOf(path).empty()) return false;
  const std::wstring target = WideOf(path);
  const DWORD attributes = ::GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
    return false;  // a folder, or a file the caller may not write
  }
  static std::atomic<unsigned> counter{0};
  std::wstring temp;
  HANDLE created = INVALID_HANDLE_VALUE;
  // The temporary file goes in the target's folder, for example "C:\d\.store.txt.tmp-1234-0".
  // CREATE_NEW refuses a leftover of the same name with ERROR_FILE_EXISTS, which moves on to the
  // next counter value, up to 100 tries; any other error gives up.
  for (int attempt = 0; attempt < 100 && created == INVALID_HANDLE_VALUE; ++attempt) {
    temp = WideOf(FolderOf(path) + "." + NameOf(path).substr(0, 200) + ".tmp-" +
                  std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(counter++));
    created = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) return false;
  }
  Handle file(created);
  if (!file.Valid()) return false;
  // The order is write, flush, close, then move. The temporary file is opened without sharing, so
  // it is closed before the move, and Close runs even after an earlier failure.
  bool ok = WriteAll(file.Get(), bytes);
  ok = ok && ::FlushFileBuffers(file.Get());
  ok = file.Close() && ok;
  ok = ok && ::MoveFileExW(temp.c_str(), target.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  // On any failure the temporary file is deleted so that none is left behind.
  if (!ok) ::DeleteFileW(temp.c_str());
  return ok;
}

// The lock is held on a separate file because the target itself is replaced by MoveFileExW on
// every atomic write.
std::string FileLock::LockPathFor(const std::string& targetPath) { return targetPath + ".lock"; }

// The lock file is opened or created (OPEN_ALWAYS), and one byte at offset 0 is locked exclusively
// without blocking. On contention the lock is retried with pauses of 200 µs doubling up to 20 ms
// until the deadline; a waitMilliseconds of 0 gives a single try. Other errors give up at once and
// leave locked_ unset.
FileLock::FileLock(const std::string& targetPath, mode_t /*lockFileMode*/, int waitMilliseconds) {
  if (targetPath.empty()) return;
  const HANDLE file =
      ::CreateFileW(WideOf(LockPathFor(targetPath)).c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  handle_ = reinterpret_cast<std::intptr_t>(file);
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
  auto pause = std::chrono::microseconds(200);
  for (;;) {
    OVERLAPPED region{};
    if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &region)) {
      locked_ = true;
      return;
    }
    if (::GetLastError() != ERROR_LOCK_VIOLATION && ::GetLastError() != ERROR_IO_PENDING) return;
    if (std::chrono::steady_clock::now() >= deadline) return;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(20000));
  }
}

FileLock::~FileLock() {
  // Closing the handle releases the lock.
  if (handle_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

}  // namespace zk
