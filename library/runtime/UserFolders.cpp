/*
 * Derives the user's folders from an environment lookup and a password-database home. Each value
 * is cut to an absolute path without trailing slashes. Derived folders are built below home or
 * config, so an empty home empties everything built on it.
 */
#include "UserFolders.h"

#include <string_view>

namespace zk {
namespace {

// An absolute path without its trailing "/" ("/" itself stays); "" for anything else.
std::string AbsoluteFolder(std::string_view path) {
  if (path.empty() || path.front() != '/') return {};
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return std::string(path);
}

std::string AbsoluteFolder(const char* path) {
  return path == nullptr ? std::string() : AbsoluteFolder(std::string_view(path));
}

// folder + "/" + rest, or "" without a folder.
std::string Below(const std::string& folder, std::string_view rest) {
  if (folder.empty()) return {};
  // The root is not doubled: Below("/", "autostart") gives "/autostart", not "//autostart".
  return (folder == "/" ? std::string() : folder) + "/" + std::string(rest);
}

// The variable's folder when it is absolute, else the default below home.
std::string XdgFolder(const char* value, const std::string& home, std::string_view belowHome) {
  std::string folder = AbsoluteFolder(value);
  return folder.empty() ? Below(home, belowHome) : folder;
}

// The first absolute entry of a colon-separated folder list, else "".
std::string FirstAbsoluteFolder(const char* list) {
  if (list == nullptr) return {};
  std::string_view rest = list;
  while (true) {
    const auto colon = rest.find(':');
    std::string folder = AbsoluteFolder(rest.substr(0, colon));
    if (!folder.empty()) return folder;
    // For "rel::/etc/xdg" the loop skips "rel" and the empty entry and returns "/etc/xdg". A list
    // with no absolute entry ends here with "".
    if (colon == std::string_view::npos) return {};
    rest.remove_prefix(colon + 1);
  }
}

}  // namespace

UserFolders ResolveUserFolders(const std::function<const char*(const char* name)>& environment,
                               const std::string& passwordHome) {
  UserFolders folders;
  folders.home = AbsoluteFolder(environment("HOME"));
  // A relative or unset HOME falls back to the password home, which must itself be absolute to
  // count.
  if (folders.home.empty()) folders.home = AbsoluteFolder(passwordHome);
  folders.config = XdgFolder(environment("XDG_CONFIG_HOME"), folders.home, ".config");
  folders.cache = XdgFolder(environment("XDG_CACHE_HOME"), folders.home, ".cache");
  folders.state = XdgFolder(environment("XDG_STATE_HOME"), folders.home, ".local/state");
  folders.runtime = AbsoluteFolder(environment("XDG_RUNTIME_DIR"));
  folders.autostart = Below(folders.config, "autostart");
  std::string systemConfig = FirstAbsoluteFolder(environment("XDG_CONFIG_DIRS"));
  if (systemConfig.empty()) systemConfig = "/etc/xdg";
  folders.systemAutostart = Below(systemConfig, "autostart");
  const char* registryFile = environment("ZK_REGISTRY_FILE");
  // The override is taken verbatim, relative or not; only an unset or empty variable falls back to
  // the folder below config.
  folders.registryFile = registryFile != nullptr && registryFile[0] != '\0'
                             ? std::string(registryFile)
                             : Below(folders.config, "Brisolde/registry.reg");
  return folders;
}

}  // namespace zk
