// Saving a new file under a name of its own on Linux: rename with RENAME_NOREPLACE.
#include "ZKSAMMLUNG2DIVFU/NewFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>

namespace zk {
namespace {

// Names tried before giving up: far more than a folder of logs of one second ever holds.
constexpr unsigned kMaxNumber = 100000;

[[noreturn]] void ThrowFileError(int error, const std::string& what, const std::string& path) {
  throw std::system_error(error, std::generic_category(),
                          "Die Datei \"" + path + "\" kann nicht " + what + " werden");
}

std::string InFolder(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Writes everything and flushes it to disk; returns 0 or the error.
int WriteAndSync(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  if (::fsync(fd) != 0) return errno;
  return 0;
}

// Claims target for the finished temporary file without replacing anything. Returns 0 (the
// temporary file is gone), EEXIST (the name is taken) or another error.
int ClaimName(const std::string& temp, const std::string& target) {
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
    return 0;
  }
  const int error = errno;
  if (error != EINVAL && error != ENOSYS && error != ENOTSUP) return error;
  // A file system without RENAME_NOREPLACE: a hard link fails as well when the name exists.
  if (::link(temp.c_str(), target.c_str()) != 0) return errno;
  ::unlink(temp.c_str());
  return 0;
}

void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);  // best effort: the file itself is on disk already
  ::close(fd);
}

}  // namespace

std::string WriteNewFileSafely(const std::string& folder, const std::string& stem,
                               const std::string& extension, std::string_view bytes, mode_t mode) {
  const std::string first = InFolder(folder, stem + extension);
  if (stem.empty() ||
      (stem + extension).find_first_of(std::string("/\0", 2)) != std::string::npos ||
      folder.find('\0') != std::string::npos) {
    ThrowFileError(EINVAL, "angelegt", first);
  }
  // Hidden, and of this process and call alone: "." + name + ".tmp-<pid>-<count>".
  static std::atomic<unsigned> count{0};
  std::string temp;
  int fd = -1;
  for (int tries = 0; tries < 100 && fd < 0; ++tries) {
    temp = InFolder(folder, "." + stem + extension + ".tmp-" + std::to_string(::getpid()) + "-" +
                                std::to_string(count++));
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) ThrowFileError(errno, "angelegt", first);
  int error = WriteAndSync(fd, bytes);
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    ::unlink(temp.c_str());
    ThrowFileError(error, "geschrieben", first);
  }
  for (unsigned n = 1; n <= kMaxNumber; ++n) {
    const std::string target = InFolder(folder, NumberedFileName(stem, extension, n));
    error = ClaimName(temp, target);
    if (error == 0) {
      SyncFolder(folder);
      return target;
    }
    if (error != EEXIST) {
      ::unlink(temp.c_str());
      ThrowFileError(error, "angelegt", target);
    }
  }
  ::unlink(temp.c_str());
  ThrowFileError(EEXIST, "angelegt", first);
}

}  // namespace zk
