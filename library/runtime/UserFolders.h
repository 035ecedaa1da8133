#pragma once
// The user's folders: where the program keeps its settings, the registry store, its autostart
// entry, its cache and its instance lock. They are worked out once, when the program starts,
// from its environment and the password database, and the running program carries them
// (ApplicationPort::Folders); nothing else reads HOME or an XDG_* variable.
//
// The rules (every path is absolute and has no trailing "/"; "" means "not known"):
//   home             $HOME when it is an absolute path, else the password database's home of
//                    this user when that is absolute; "" when neither is.
//   config           $XDG_CONFIG_HOME when absolute, else home + "/.config"; "" without home.
//   cache            $XDG_CACHE_HOME when absolute, else home + "/.cache"; "" without home.
//   state            $XDG_STATE_HOME when absolute, else home + "/.local/state"; "" without home.
//   runtime          $XDG_RUNTIME_DIR when absolute, else "" (no stand-in: a caller that needs
//                    a runtime folder decides where else to go).
//   autostart        config + "/autostart"; "" without config.
//   systemAutostart  the first absolute folder of the colon-separated $XDG_CONFIG_DIRS (empty
//                    and relative entries are skipped), else "/etc/xdg"; + "/autostart".
//   registryFile     $ZK_REGISTRY_FILE when set and not empty (taken as it is), else
//                    config + "/Brisolde/registry.reg"; "" without config.
// A relative or empty value counts as unset, as the XDG rules ask. Trailing "/" of a value
// are dropped (a value of "/" alone stays "/").
#include <functional>
#include <string>

namespace zk {

struct UserFolders {
  std::string home;
  std::string config;
  std::string cache;
  std::string state;
  std::string runtime;
  std::string autostart;
  std::string systemAutostart;
  std::string registryFile;

  bool operator==(const UserFolders&) const = default;
};

// The folders from an environment lookup (nullptr for an unset variable) and the password
// database's home of this user (may be empty). Reads nothing else: tests pass both.
UserFolders ResolveUserFolders(const std::function<const char*(const char* name)>& environment,
                               const std::string& passwordHome);

// The running process's folders. Linux: its environment and its user's entry in the password
// database (getpwuid_r). Windows: see ResolveWindowsUserFolders.
UserFolders UserFoldersOfProcess();

#ifdef _WIN32
// Windows keeps the user's folders as known folders; the XDG rules above do not apply there.
// Every path is absolute ("C:\..." or "\\server\share\...") without a trailing "\" (a
// drive's root keeps it); "" means "not known":
//   home             the known folder Profile, else %USERPROFILE%.
//   config           the known folder RoamingAppData, else %APPDATA%.
//   cache, state     the known folder LocalAppData, else %LOCALAPPDATA%.
//   runtime          the user's temporary folder (GetTempPathW), else %TEMP%.
//   autostart, systemAutostart, registryFile
//                    "": autostart is the registry's run key, and the registry is the real one.
// profile, roaming, local and temp are what the system reports ("" where it reports nothing);
// environment is asked for the stand-ins. Reads nothing else: tests pass both.
UserFolders ResolveWindowsUserFolders(
    const std::function<const char*(const char* name)>& environment, const std::string& profile,
    const std::string& roaming, const std::string& local, const std::string& temp);
#endif

}  // namespace zk
