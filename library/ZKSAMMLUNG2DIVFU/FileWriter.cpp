#include "ZKSAMMLUNG2DIVFU/FileWriter.h"

#include "ZKSAMMLUNG/FileExists.h"
#include "ZKSAMMLUNG2DIVFU/FileErrors.h"
#include "runtime/Cp1252.h"

namespace zk {
namespace {

constexpr int kModeKeepExisting = 1;

// Mode 1: the first of base(1)ext, base(2)ext, ... that names no file yet, where ext is the
// file name's part from its last "." on (none when the name has no dot).
std::string FirstFreeNumberedName(const std::string& path) {
#ifdef _WIN32
  const auto slash = path.find_last_of("\\/:");
#else
  const auto slash = path.rfind('/');
#endif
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

}  // namespace

void ThrowFileError(std::error_code code, const std::string& what, const std::string& path) {
  throw std::system_error(code, "Die Datei \"" + path + "\" kann nicht " + what + " werden");
}

void WriteStringToFile(const std::string& path, std::string_view content, int mode) {
  if (path.empty() || path.find('\0') != std::string::npos) {
    ThrowFileError(std::make_error_code(std::errc::invalid_argument), "angelegt", path);
  }
  const std::string target =
      (mode == kModeKeepExisting && FileExists(path)) ? FirstFreeNumberedName(path) : path;
  RemoveExistingEntry(target);
  CreateFileWithBytes(target, ToCp1252(content));
}

}  // namespace zk
