// Atomic files and file locks on Linux: rename over the target, flock on a lock file.
#include "ZKSAMMLUNG/AtomicFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <thread>

namespace zk {
namespace {

// The file that a write or a lock concerns: the target of a symbolic link, else the path.
std::string ResolveTarget(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return path;  // a dangling link: the write replaces the link itself
  std::string resolved(real);
  std::free(real);
  return resolved;
}

void SplitPath(const std::string& path, std::string& folder, std::string& name) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) {
    folder = ".";
    name = path;
  } else {
    folder = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(slash + 1);
  }
}

bool WriteAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Creates a new, empty temporary file beside the target; -1 when the folder does not allow it.
int CreateTempFile(const std::string& folder, const std::string& name, mode_t mode,
                   std::string& tempPath) {
  static unsigned counter = 0;
  // Keep the temporary name within the file-name limit whatever the target's name.
  const std::string stem = name.substr(0, 200);
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempPath = folder + "/." + stem + ".tmp-" + std::to_string(::getpid()) + "-" +
               std::to_string(counter++);
    const int fd =
        ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd >= 0) return fd;
    if (errno != EEXIST && errno != EINTR) return -1;
  }
  return -1;
}

void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

FileContent ReadWholeFile(const std::string& path, std::size_t maxBytes) {
  FileContent result;
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    result.status =
        (errno == ENOENT || errno == ENOTDIR) ? FileReadStatus::kMissing : FileReadStatus::kError;
    return result;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<unsigned long long>(st.st_size) > maxBytes) {
    ::close(fd);
    result.status = FileReadStatus::kError;
    return result;
  }
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      result.status = FileReadStatus::kError;
      return result;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    if (bytes.size() > maxBytes) {  // grew while being read
      ::close(fd);
      result.status = FileReadStatus::kError;
      return result;
    }
  }
  ::close(fd);
  result.status = FileReadStatus::kOk;
  result.bytes = std::move(bytes);
  return result;
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, mode_t newFileMode) {
  if (path.empty()) return false;
  const std::string target = ResolveTarget(path);
  std::string folder, name;
  SplitPath(target, folder, name);
  if (name.empty()) return false;

  struct stat old {};
  const bool exists = ::lstat(target.c_str(), &old) == 0;
  if (exists) {
    if (!S_ISREG(old.st_mode)) return false;
    // The rename needs only the folder's permission; a file the caller may not write stays.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return false;
  }

  std::string tempPath;
  const int fd = CreateTempFile(folder, name, exists ? 0600 : newFileMode, tempPath);
  if (fd < 0) return false;

  bool ok = true;
  if (exists) {
    struct stat mine {};
    if (::fstat(fd, &mine) == 0 && (mine.st_uid != old.st_uid || mine.st_gid != old.st_gid) &&
        ::fchown(fd, old.st_uid, old.st_gid) != 0) {
      // Only a privileged program may give the file back to its owner; else it stays the
      // caller's, as the rename would leave it anyway.
    }
    ok = ::fchmod(fd, old.st_mode & 07777) == 0;
  }
  ok = ok && WriteAll(fd, bytes);
  ok = ok && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(tempPath.c_str(), target.c_str()) == 0;
  if (!ok) {
    ::unlink(tempPath.c_str());
    return false;
  }
  SyncFolder(folder);
  return true;
}

std::string FileLock::LockPathFor(const std::string& targetPath) {
  return ResolveTarget(targetPath) + ".lock";
}

FileLock::FileLock(const std::string& targetPath, mode_t lockFileMode, int waitMilliseconds) {
  if (targetPath.empty()) return;
  const std::string lockPath = LockPathFor(targetPath);
  handle_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, lockFileMode);
  if (handle_ < 0) {
    // A lock file that another user created may still be opened for reading; flock needs no
    // more.
    handle_ = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  }
  if (handle_ < 0) return;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
  auto pause = std::chrono::microseconds(200);
  for (;;) {
    if (::flock(static_cast<int>(handle_), LOCK_EX | LOCK_NB) == 0) {
      locked_ = true;
      return;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) return;
    if (std::chrono::steady_clock::now() >= deadline) return;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(20000));
  }
}

FileLock::~FileLock() {
  if (handle_ >= 0)
    ::close(static_cast<int>(handle_));  // closing the only descriptor releases the flock
}

}  // namespace zk
