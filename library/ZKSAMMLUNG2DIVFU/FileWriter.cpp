#include "ZKSAMMLUNG2DIVFU/FileWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "ZKSAMMLUNG/FileExists.h"
#include "runtime/Cp1252.h"

namespace zk {
namespace {

constexpr int kModeKeepExisting = 1;

[[noreturn]] void ThrowFileError(int error, const std::string& what, const std::string& path) {
  throw std::system_error(error, std::generic_category(),
                          "Die Datei \"" + path + "\" kann nicht " + what + " werden");
}

// Mode 1: the first of base(1)ext, base(2)ext, ... that names no file yet, where ext is the
// file name's part from its last "." on (none when the name has no dot).
std::string FirstFreeNumberedName(const std::string& path) {
  const auto slash = path.rfind('/');
  const auto nameStart = slash == std::string::npos ? 0 : slash + 1;
  const auto dot = path.rfind('.');
  const bool hasExtension = dot != std::string::npos && dot >= nameStart;
  const std::string base = hasExtension ? path.substr(0, dot) : path;
  const std::string extension = hasExtension ? path.substr(dot) : std::string();
  for (unsigned long long n = 1;; ++n) {
    std::string candidate = base + "(" + std::to_string(n) + ")" + extension;
    if (!FileExists(candidate)) return candidate;
  }
}

// Removes whatever entry the path names, after giving a regular file its normal attributes
// (writable by its owner). A symbolic link is removed itself, never followed. A folder is
// not removed: that failure, like any other, reaches the caller.
void RemoveExisting(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return;
    ThrowFileError(errno, "gelöscht", path);
  }
  const bool madeWritable = S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0 &&
                            ::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR) == 0;
  if (::unlink(path.c_str()) != 0) {
    const int error = errno;
    // The file stays: leave it as it was found.
    if (madeWritable) ::chmod(path.c_str(), st.st_mode & 07777);
    ThrowFileError(error, "gelöscht", path);
  }
}

void WriteAll(int fd, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      ThrowFileError(error, "geschrieben", path);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

void WriteStringToFile(const std::string& path, std::string_view content, int mode) {
  if (path.empty() || path.find('\0') != std::string::npos) {
    ThrowFileError(EINVAL, "angelegt", path);
  }
  const std::string target =
      (mode == kModeKeepExisting && FileExists(path)) ? FirstFreeNumberedName(path) : path;
  RemoveExisting(target);

  const std::string bytes = ToCp1252(content);
  // O_EXCL: the file is created new; an entry that appeared in between is not written through.
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) ThrowFileError(errno, "angelegt", target);
  WriteAll(fd, bytes, target);
  if (::close(fd) != 0 && errno != EINTR) ThrowFileError(errno, "geschrieben", target);
}

}  // namespace zk
