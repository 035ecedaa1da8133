#pragma once
// File mechanics shared by the registry store and the profile files: reading a whole file,
// replacing a file atomically and serialising read-modify-write cycles of several programs.
//
// A file is never written in place. The new content goes into a temporary file in the same
// folder, which is flushed to disk and then renamed over the target, so a reader, a crash or
// a full disk sees either the old or the new file, never a torn or empty one. Since the rename
// gives the file a new inode, the lock of a read-modify-write cycle is taken on a sidecar file
// "<file>.lock" beside it, which stays in place.
//
// Windows: the temporary file is flushed (FlushFileBuffers) and moved over the target with
// MoveFileExW(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH); the lock is LockFileEx on
// "<file>.lock". Permission bits (mode_t) have no meaning there: a new file gets the folder's
// inherited rights, an existing one keeps its own, and a read-only file is never replaced.
// Symbolic links are not followed.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zk {

// Files larger than this are not read (a store or profile file is a few kilobytes).
inline constexpr std::size_t kMaxStoreFileBytes = 64u * 1024u * 1024u;

enum class FileReadStatus {
  kOk,       // bytes holds the whole file
  kMissing,  // no such file (the folder may be missing too)
  kError,    // the file exists but cannot be read whole: no permission, not a regular file,
             // larger than the limit, an I/O error
};

struct FileContent {
  FileReadStatus status = FileReadStatus::kMissing;
  std::string bytes;
};

// Reads the whole file. Never blocks on a FIFO or a device.
FileContent ReadWholeFile(const std::string& path, std::size_t maxBytes = kMaxStoreFileBytes);

// Replaces the file's content atomically: temporary file in the same folder, write, fsync,
// rename over the target, fsync the folder. An existing target keeps its permission bits (and,
// where allowed, its owner); a new file gets newFileMode less the umask. A symbolic link is
// followed, so the file it names is replaced and the link stays. The folder is not created.
// Returns false, leaving the old file byte for byte as it was and removing the temporary file,
// when anything fails: missing folder, no permission (an existing file that the caller may not
// write counts as such, even where the folder would allow the rename), full disk, file size
// limit, I/O error.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, mode_t newFileMode);

// An exclusive lock of the file at targetPath for one read-modify-write cycle, held from
// construction to destruction: flock on "<target>.lock" (created with lockFileMode less the
// umask, never removed). Waits up to waitMilliseconds for another holder; a program that holds
// the lock longer is taken as stuck and Locked() is false. Locked() is also false where the
// lock file cannot be opened (missing folder, no permission); the caller may go on without it.
class FileLock {
 public:
  explicit FileLock(const std::string& targetPath, mode_t lockFileMode = 0644,
                    int waitMilliseconds = kDefaultWaitMilliseconds);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool Locked() const { return locked_; }
  static std::string LockPathFor(const std::string& targetPath);

  static constexpr int kDefaultWaitMilliseconds = 10000;

 private:
  std::intptr_t handle_ = -1;  // the lock file's descriptor (Linux) or HANDLE (Windows)
  bool locked_ = false;
};

// One locked read-modify-write cycle. change receives the current content (status kOk or
// kMissing) and returns the new bytes, or nothing to leave the file untouched. A file that
// exists but cannot be read (kError) is never replaced and change is not called. Returns true
// when the file holds the changed content afterwards, or when change asked for no write.
bool UpdateFileLocked(const std::string& path, mode_t newFileMode,
                      const std::function<std::optional<std::string>(const FileContent&)>& change);

}  // namespace zk
