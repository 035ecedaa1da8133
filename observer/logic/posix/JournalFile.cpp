// The journal's file on Linux: open, flock, fdatasync, dirent.
#include "JournalFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace hostorix::journal {
namespace {

int Fd(FileId file) { return static_cast<int>(file); }

}  // namespace

long CurrentProcessId() { return static_cast<long>(::getpid()); }

std::string Join(const std::string& folder, const std::string& name) { return folder + "/" + name; }

std::error_code LastError() { return std::error_code(errno, std::generic_category()); }

// mkdir -p with mode 0700 for every folder it makes.
std::error_code MakeFolders(const std::string& folder) {
  if (folder.empty()) return std::make_error_code(std::errc::no_such_file_or_directory);
  // Creates every prefix that ends before a '/', then the whole path. Starting at 1 skips the
  // empty prefix of an absolute path: "/a/b" makes "/a", then "/a/b".
  for (std::size_t at = 1; at <= folder.size(); ++at) {
    if (at != folder.size() && folder[at] != '/') continue;
    const std::string part = folder.substr(0, at);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return LastError();
  }
  // EEXIST also comes for an existing file, hence the folder check.
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return LastError();
  return S_ISDIR(st.st_mode) ? std::error_code() : std::make_error_code(std::errc::not_a_directory);
}

bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

std::vector<std::string> ListNames(const std::string& folder) {
  std::vector<std::string> names;
  // A folder that cannot be opened gives an empty list; the names include "." and "..".
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
    ::closedir(dir);
  }
  return names;
}

FileId CreateNew(const std::string& path, std::error_code& error) {
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
  error = fd < 0 ? LastError() : std::error_code();
  return fd < 0 ? kNoFile : fd;
}

// Returns false at once, without waiting, when another open file holds the lock.
bool LockNow(FileId file) { return ::flock(Fd(file), LOCK_EX | LOCK_NB) == 0; }

bool WriteAll(FileId file, std::string_view bytes) {
  while (!bytes.empty()) {
    // Writes may be partial, so the rest goes in the next round; an interrupted call is retried.
    const ssize_t n = ::write(Fd(file), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool SyncData(FileId file) { return ::fdatasync(Fd(file)) == 0; }

bool Truncate(FileId file, std::uint64_t size) {
  return ::ftruncate(Fd(file), static_cast<off_t>(size)) == 0;  // O_APPEND: writes go to the end
}

bool ReadAll(FileId file, std::string& bytes) {
  // Appends from the current offset to the end; bytes is not cleared first.
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(Fd(file), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

void Close(FileId file) {
  if (file != kNoFile) ::close(Fd(file));
}

std::error_code Rename(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? std::error_code() : LastError();
}

void Remove(const std::string& path) { ::unlink(path.c_str()); }

FileId OpenAbandoned(const std::string& path) {
  // O_NONBLOCK keeps the open from hanging on a FIFO or device; the regular-file check then turns
  // those away.
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return kNoFile;
  struct stat held {
  }, named{};
  // Locks first, then compares the descriptor's device and inode with what the path names now, so
  // a journal renamed or replaced in between is not taken. Every failure closes the descriptor.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode) ||
      ::lstat(path.c_str(), &named) != 0 || held.st_dev != named.st_dev ||
      held.st_ino != named.st_ino) {
    ::close(fd);
    return kNoFile;
  }
  return fd;
}

}  // namespace hostorix::journal
