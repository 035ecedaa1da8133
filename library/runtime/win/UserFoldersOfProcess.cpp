// The running process's folders on Windows: the known folders, with the environment as the
// stand-in.
#include <windows.h>
// After windows.h:
#include <knownfolders.h>
#include <shlobj.h>

#include <cstdlib>
#include <map>
#include <string_view>

#include "runtime/UserFolders.h"
#include "runtime/win/WideText.h"

namespace zk {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// An absolute Windows path ("X:\..." or "\\server\share...") without its trailing separators
// (a drive's root "X:\" keeps its one); "" for anything else.
std::string AbsoluteFolder(std::string_view path) {
  const bool drive = path.size() >= 3 &&
                     ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
                     path[1] == ':' && IsSeparator(path[2]);
  const bool unc = path.size() >= 3 && IsSeparator(path[0]) && IsSeparator(path[1]);
  if (!drive && !unc) return {};
  const std::size_t keep = drive ? 3 : 2;
  while (path.size() > keep && IsSeparator(path.back())) path.remove_suffix(1);
  return std::string(path);
}

std::string FirstFolder(const std::string& reported, const char* variable) {
  std::string folder = AbsoluteFolder(reported);
  if (folder.empty() && variable != nullptr) folder = AbsoluteFolder(variable);
  return folder;
}

std::string KnownFolder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  std::string folder;
  if (SUCCEEDED(::SHGetKnownFolderPath(id, 0, nullptr, &path)) && path != nullptr) {
    folder = Utf8Of(path);
  }
  ::CoTaskMemFree(path);
  return folder;
}

std::string TempFolder() {
  wchar_t buffer[MAX_PATH + 2] = {};
  const DWORD n = ::GetTempPathW(MAX_PATH + 1, buffer);
  return n == 0 || n > MAX_PATH + 1 ? std::string() : Utf8Of(std::wstring_view(buffer, n));
}

}  // namespace

UserFolders ResolveWindowsUserFolders(
    const std::function<const char*(const char* name)>& environment, const std::string& profile,
    const std::string& roaming, const std::string& local, const std::string& temp) {
  UserFolders folders;
  folders.home = FirstFolder(profile, environment("USERPROFILE"));
  folders.config = FirstFolder(roaming, environment("APPDATA"));
  folders.cache = FirstFolder(local, environment("LOCALAPPDATA"));
  folders.state = folders.cache;
  folders.runtime = FirstFolder(temp, environment("TEMP"));
  return folders;
}

UserFolders UserFoldersOfProcess() {
  // The environment in UTF-8 (getenv would give the ANSI code page's bytes).
  std::map<std::string, std::string> values;
  const auto environment = [&values](const char* name) -> const char* {
    const wchar_t* value = ::_wgetenv(WideOf(name).c_str());
    if (value == nullptr) return nullptr;
    return (values[name] = Utf8Of(value)).c_str();
  };
  return ResolveWindowsUserFolders(environment, KnownFolder(FOLDERID_Profile),
                                   KnownFolder(FOLDERID_RoamingAppData),
                                   KnownFolder(FOLDERID_LocalAppData), TempFolder());
}

}  // namespace zk
