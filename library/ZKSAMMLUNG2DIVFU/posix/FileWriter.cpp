// The platform's part of WriteStringToFile on Linux.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "ZKSAMMLUNG2DIVFU/FileErrors.h"

namespace zk {
namespace {

[[noreturn]] void ThrowErrno(int error, const std::string& what, const std::string& path) {
  ThrowFileError(std::error_code(error, std::generic_category()), what, path);
}

void WriteAll(int fd, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      ThrowErrno(error, "geschrieben", path);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

// A regular file is made writable by its owner first. A symbolic link is removed itself, never
// followed.
void RemoveExistingEntry(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return;
    ThrowErrno(errno, "gelöscht", path);
  }
  const bool madeWritable = S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0 &&
                            ::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR) == 0;
  if (::unlink(path.c_str()) != 0) {
    const int error = errno;
    // The file stays: leave it as it was found.
    if (madeWritable) ::chmod(path.c_str(), st.st_mode & 07777);
    ThrowErrno(error, "gelöscht", path);
  }
}

void CreateFileWithBytes(const std::string& target, std::string_view bytes) {
  // O_EXCL: the file is created new; an entry that appeared in between is not written through.
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) ThrowErrno(errno, "angelegt", target);
  WriteAll(fd, bytes, target);
  if (::close(fd) != 0 && errno != EINTR) ThrowErrno(errno, "geschrieben", target);
}

}  // namespace zk
