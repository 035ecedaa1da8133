// The current profile file and the two profile operations over the platform's part
// (ProfileFile.h).
#include "ZKSAMMLUNG/Profile.h"

#include "ZKSAMMLUNG/ProfileFile.h"

namespace zk {
namespace {

// A function-local static keeps the file name across calls. Any call that names a file sets it,
// and it lasts until ResetCurrentIniFile.
std::string& Current() {
  static std::string file;
  return file;
}

}  // namespace

std::string ReadIniValue(const std::string& section, const std::string& key,
                         const std::string& defaultValue, const std::string& fileName) {
  if (!fileName.empty()) Current() = fileName;
  // While no file was ever named, the default comes back cut at its first NUL, for example "ab\0c"
  // gives "ab".
  if (Current().empty()) return defaultValue.substr(0, defaultValue.find('\0'));
  return ReadProfileValue(Current(), section, key, defaultValue);
}

void WriteIniValue(const std::string& section, const std::string& key, const std::string& value,
                   const std::string& fileName) {
  if (!fileName.empty()) Current() = fileName;
  // Without a current file, the write is dropped silently.
  if (Current().empty()) return;
  WriteProfileValue(Current(), section, key, value);
}

const std::string& CurrentIniFile() { return Current(); }

void ResetCurrentIniFile() { Current().clear(); }

}  // namespace zk
