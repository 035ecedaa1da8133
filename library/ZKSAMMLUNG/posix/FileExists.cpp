// The file probe on Linux: a normal file is a regular file whose name does not start with ".".
#include "ZKSAMMLUNG/FileExists.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string_view>

#include "runtime/Cp1252.h"

namespace zk {
namespace {

// A normal file: a regular file (or a link to one) whose name does not start with "."
// (hidden). Folders, devices, sockets and the like are not files in this sense.
bool IsNormalFile(const std::string& fullPath, std::string_view name) {
  if (name.empty() || name.front() == '.') return false;
  struct stat st {};
  return ::stat(fullPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool HasWildcard(std::string_view name) {
  return name.find_first_of("*?") != std::string_view::npos;
}

// "*" stands for any run of characters (also none), "?" for exactly one character; every other
// character stands for itself, case-sensitively as the file system compares names.
bool WildcardMatch(std::u32string_view pattern, std::u32string_view name) {
  std::size_t p = 0, n = 0;
  std::size_t starP = std::u32string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == name[n])) {
      ++p, ++n;
    } else if (p < pattern.size() && pattern[p] == U'*') {
      starP = p++;
      starN = n;
    } else if (starP != std::u32string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == U'*') ++p;
  return p == pattern.size();
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

bool FileExists(const std::string& path) {
  // An empty or malformed path (a NUL inside) lists nothing.
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  const auto slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) return false;  // a path ending in "/" names a folder
  if (!HasWildcard(name)) return IsNormalFile(path, name);

  std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.empty() ? "." : folder.c_str()));
  if (!dir) return false;  // missing or unreadable folder: not reported
  const std::u32string pattern = DecodeUtf8(name);
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view entryName = entry->d_name;
    if (entryName.empty() || entryName.front() == '.') continue;
    if (!WildcardMatch(pattern, DecodeUtf8(entryName))) continue;
    if (IsNormalFile(folder + std::string(entryName), entryName)) return true;
  }
  return false;
}

bool ResetFileAttributes(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && ::chmod(path.c_str(), st.st_mode | S_IWUSR) == 0;
}

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool FolderAcceptsFiles(const std::string& folder) {
  return !folder.empty() && ::access(folder.c_str(), W_OK) == 0;
}

}  // namespace zk
