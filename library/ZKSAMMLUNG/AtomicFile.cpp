/*
 * Runs one read-modify-write cycle: take the sidecar lock, read the file, let the callback decide,
 * then replace the file atomically.
 */
#include "ZKSAMMLUNG/AtomicFile.h"

namespace zk {

bool UpdateFileLocked(const std::string& path, mode_t newFileMode,
                      const std::function<std::optional<std::string>(const FileContent&)>& change) {
  const FileLock lock(path, newFileMode);
  const FileContent current = ReadWholeFile(path);
  if (current.status == FileReadStatus::kError) return false;
  const std::optional<std::string> next = change(current);
  // When the callback asks for no write, nothing changes and the cycle counts as a success.
  if (!next) return true;
  return WriteFileAtomically(path, *next, newFileMode);
}

}  // namespace zk
