#include "ZKSAMMLUNG2DIVFU/Paths.h"

#include <sys/stat.h>

#include "runtime/App.h"

namespace zk {
namespace {

#ifndef _WIN32
bool PathExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}
#endif

// The running program file. When the file was replaced while the program runs (an update),
// the kernel reports its old name with " (deleted)" appended; the program's path is then the
// name without that suffix.
std::string RunningProgramFile() {
  std::string path = App().ExePath();
#ifdef _WIN32
  // The system may report the path with "/" where it was started so.
  for (char& c : path) {
    if (c == '/') c = kPathSeparator;
  }
#else
  static constexpr std::string_view kDeleted = " (deleted)";
  if (path.size() > kDeleted.size() && path.ends_with(kDeleted) && !PathExists(path)) {
    path.resize(path.size() - kDeleted.size());
  }
#endif
  return path;
}

}  // namespace

std::string AddBackslash(std::string_view path) {
  std::string out(path);
  if (out.empty() || out.back() != kPathSeparator) out.push_back(kPathSeparator);
  return out;
}

std::string AppFolder() {
  // An unknown program file (or a bare name) gives "", so that AppFolder() + name stays a
  // name relative to the current folder instead of turning into one in the root folder.
  const std::string file = RunningProgramFile();
  const auto slash = file.rfind(kPathSeparator);
  if (slash == std::string::npos) return {};
  return AddBackslash(file.substr(0, slash + 1));
}

std::string AppExePath() {
  const std::string file = RunningProgramFile();
  if (file.empty()) return {};  // the program file is unknown
  const auto slash = file.rfind(kPathSeparator);
  std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
#ifdef _WIN32
  // The program file's name without its extension, then ".exe".
  if (const auto dot = name.rfind('.'); dot != std::string::npos) name.resize(dot);
  name += ".exe";
#endif
  // Linux program files have no extension: the path names the file that really runs, so
  // that an autostart entry built from it starts this program.
  return AppFolder() + name;
}

}  // namespace zk
