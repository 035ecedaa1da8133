/*
 * Tests how the per-user folders are worked out. On POSIX they come from HOME, the XDG variables,
 * ZK_REGISTRY_FILE and the password database's home; on Windows from the known folders, with the
 * environment as fallback. The resolvers take a lookup callback and explicit homes, so each case
 * builds its environment as a map and compares the whole UserFolders value. UserFoldersOfProcess
 * is then checked against the real process, on POSIX in forked children. Last, the application
 * object is checked to carry only the folders it is given.
 */
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
// After windows.h:
#include <shlobj.h>
#else
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "runtime/App.h"
#include "runtime/UserFolders.h"

namespace zk {

// gtest finds this through argument-dependent lookup, so it has to live in namespace zk beside
// UserFolders; without it, failures would print the value as raw bytes.
void PrintTo(const UserFolders& f, std::ostream* os) {
  *os << "{home=" << f.home << " config=" << f.config << " cache=" << f.cache
      << " state=" << f.state << " runtime=" << f.runtime << " autostart=" << f.autostart
      << " systemAutostart=" << f.systemAutostart << " registryFile=" << f.registryFile << "}";
}

namespace {

using Environment = std::map<std::string, std::string>;  // a missing name is unset

// Adapts the map to the lookup callback. A missing name gives nullptr, and a present one gives a
// pointer into the map that stays valid while the map lives.
UserFolders Resolve(const Environment& environment, const std::string& passwordHome) {
  return ResolveUserFolders(
      [&environment](const char* name) -> const char* {
        const auto it = environment.find(name);
        return it == environment.end() ? nullptr : it->second.c_str();
      },
      passwordHome);
}

// The folders of a user whose home is home and who sets no XDG variable.
UserFolders Defaults(const std::string& home) {
  // The braces fill the fields by position, so this list must keep the order PrintTo prints them
  // in. Runtime stays empty because it has no default without XDG_RUNTIME_DIR, and the system
  // autostart does not depend on the home.
  return {home,
          home + "/.config",
          home + "/.cache",
          home + "/.local/state",
          "",
          home + "/.config/autostart",
          "/etc/xdg/autostart",
          home + "/.config/Brisolde/registry.reg"};
}

TEST(ResolveUserFolders, FollowsTheEnvironmentAndThePasswordDatabase) {
  struct Case {
    const char* what;
    Environment environment;
    std::string passwordHome;
    UserFolders expected;
  };
  const std::string pw = "/home/pw";
  const Environment everything = {{"HOME", "/home/u"},
                                  {"XDG_CONFIG_HOME", "/cfg"},
                                  {"XDG_CACHE_HOME", "/cch"},
                                  {"XDG_STATE_HOME", "/st"},
                                  {"XDG_RUNTIME_DIR", "/run/user/1000"},
                                  {"XDG_CONFIG_DIRS", "/etc/a:/etc/b"}};
  // Without any home, only the system autostart is filled, since it needs no home.
  UserFolders noHome;
  noHome.systemAutostart = "/etc/xdg/autostart";
  // An absolute XDG_CONFIG_HOME yields config, autostart and the registry file even without a
  // home, while cache and state stay empty.
  UserFolders configOnly = noHome;
  configOnly.config = "/cfg";
  configOnly.autostart = "/cfg/autostart";
  configOnly.registryFile = "/cfg/Brisolde/registry.reg";
  // HOME "/" loses its trailing separator before the joins. So Defaults("") gives "/.config"
  // rather than "//.config", while home itself stays "/".
  UserFolders rootFolder = Defaults("");
  rootFolder.home = "/";
  UserFolders withStore = Defaults("/home/u");
  withStore.registryFile = "/tmp/x.reg";
  // ZK_REGISTRY_FILE names the store even when nothing else can be resolved.
  UserFolders storeWithoutHome = noHome;
  storeWithoutHome.registryFile = "/tmp/x.reg";
  // Used by two cases. In "/etc/b//" the trailing separators are dropped, and in
  // ":rel::/etc/b:/etc/c" the empty and relative entries are skipped, so /etc/b is the first
  // absolute entry either way.
  UserFolders configDirs = Defaults("/home/u");
  configDirs.systemAutostart = "/etc/b/autostart";

  // In the first case XDG_CONFIG_DIRS "/etc/a:/etc/b" gives /etc/a/autostart, so only the first
  // usable entry counts. The password home is used whenever HOME is relative, empty or unset, and
  // a relative password home such as "pw" counts as no home either.
  const std::vector<Case> cases = {
      {"every variable absolute",
       everything,
       pw,
       {"/home/u", "/cfg", "/cch", "/st", "/run/user/1000", "/cfg/autostart", "/etc/a/autostart",
        "/cfg/Brisolde/registry.reg"}},
      {"only HOME", {{"HOME", "/home/u"}}, pw, Defaults("/home/u")},
      {"relative XDG values are ignored",
       {{"HOME", "/home/u"},
        {"XDG_CONFIG_HOME", "relative"},
        {"XDG_CACHE_HOME", "rel/cache"},
        {"XDG_STATE_HOME", "rel/state"},
        {"XDG_RUNTIME_DIR", "rel/run"},
        {"XDG_CONFIG_DIRS", "rel"}},
       pw,
       Defaults("/home/u")},
      {"empty XDG values count as unset",
       {{"HOME", "/home/u"},
        {"XDG_CONFIG_HOME", ""},
        {"XDG_CACHE_HOME", ""},
        {"XDG_STATE_HOME", ""},
        {"XDG_RUNTIME_DIR", ""},
        {"XDG_CONFIG_DIRS", ""},
        {"ZK_REGISTRY_FILE", ""}},
       pw,
       Defaults("/home/u")},
      {"relative HOME: the password database", {{"HOME", "relative/home"}}, pw, Defaults(pw)},
      {"empty HOME: the password database", {{"HOME", ""}}, pw, Defaults(pw)},
      {"no HOME: the password database", {}, pw, Defaults(pw)},
      {"neither HOME nor a password home", {}, "", noHome},
      {"relative HOME, relative password home", {{"HOME", "home"}}, "pw", noHome},
      {"no home, but an absolute XDG_CONFIG_HOME", {{"XDG_CONFIG_HOME", "/cfg"}}, "", configOnly},
      {"trailing separators are dropped",
       {{"HOME", "/home/u/"}, {"XDG_CONFIG_DIRS", "/etc/b//:/etc/c"}},
       pw,
       configDirs},
      {"the root folder as home", {{"HOME", "/"}}, pw, rootFolder},
      {"XDG_CONFIG_DIRS: empty and relative entries are skipped",
       {{"HOME", "/home/u"}, {"XDG_CONFIG_DIRS", ":rel::/etc/b:/etc/c"}},
       pw,
       configDirs},
      {"XDG_CONFIG_DIRS without an absolute entry",
       {{"HOME", "/home/u"}, {"XDG_CONFIG_DIRS", "rel:other::"}},
       pw,
       Defaults("/home/u")},
      {"ZK_REGISTRY_FILE names the store",
       {{"HOME", "/home/u"}, {"ZK_REGISTRY_FILE", "/tmp/x.reg"}},
       pw,
       withStore},
      {"ZK_REGISTRY_FILE also without a home",
       {{"ZK_REGISTRY_FILE", "/tmp/x.reg"}},
       "",
       storeWithoutHome},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Resolve(c.environment, c.passwordHome), c.expected) << c.what;
  }
}

// The store's file: ZK_REGISTRY_FILE (when not empty) before XDG_CONFIG_HOME (when absolute)
// before the home's ~/.config.
TEST(ResolveUserFolders, RegistryFileFollowsTheEnvironment) {
  struct Case {
    // nullptr leaves the variable out of the map, while "" sets it empty. The second and fourth
    // cases show that an empty value falls through like an unset one.
    const char* storeFile;  // nullptr: unset
    const char* configHome;
    const char* home;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"/tmp/x.reg", "/cfg", "/home/u", "/tmp/x.reg"},
      {"", "/cfg", "/home/u", "/cfg/Brisolde/registry.reg"},
      {nullptr, "/cfg", "/home/u", "/cfg/Brisolde/registry.reg"},
      {nullptr, "", "/home/u", "/home/u/.config/Brisolde/registry.reg"},
      {nullptr, "relative", "/home/u", "/home/u/.config/Brisolde/registry.reg"},
      {nullptr, nullptr, "/home/u", "/home/u/.config/Brisolde/registry.reg"},
  };
  for (const auto& c : cases) {
    Environment environment = {{"HOME", c.home}};
    if (c.storeFile) environment["ZK_REGISTRY_FILE"] = c.storeFile;
    if (c.configHome) environment["XDG_CONFIG_HOME"] = c.configHome;
    EXPECT_EQ(Resolve(environment, "/home/pw").registryFile, c.expected)
        << (c.storeFile ? c.storeFile : "-") << " " << (c.configHome ? c.configHome : "-");
  }
}

#ifdef _WIN32
// Each known folder (profile, roaming, local, temp) wins when it is usable; otherwise USERPROFILE,
// APPDATA, LOCALAPPDATA and TEMP are used. Cache and state both come from the local folder, and
// the XDG-only fields stay empty.
TEST(ResolveWindowsUserFolders, TakesTheKnownFoldersElseTheEnvironment) {
  struct Case {
    const char* what;
    Environment environment;
    std::string profile, roaming, local, temp;
    UserFolders expected;
  };
  const Environment variables = {{"USERPROFILE", "D:\\Users\\v"},
                                 {"APPDATA", "D:\\Users\\v\\Roaming"},
                                 {"LOCALAPPDATA", "D:\\Users\\v\\Local"},
                                 {"TEMP", "D:\\Temp"}};
  UserFolders known;
  known.home = "C:\\Users\\k";
  known.config = "C:\\Users\\k\\AppData\\Roaming";
  known.cache = known.state = "C:\\Users\\k\\AppData\\Local";
  known.runtime = "C:\\Users\\k\\AppData\\Local\\Temp";
  UserFolders fromVariables;
  fromVariables.home = "D:\\Users\\v";
  fromVariables.config = "D:\\Users\\v\\Roaming";
  fromVariables.cache = fromVariables.state = "D:\\Users\\v\\Local";
  fromVariables.runtime = "D:\\Temp";
  // A UNC home keeps its leading double backslash and drops only the trailing one. A drive root
  // such as "X:\" keeps its separator.
  UserFolders network;
  network.home = "\\\\server\\home\\k";
  network.runtime = "X:\\";
  // In the third case "C:" lacks a root and "\Local" lacks a drive, so both are rejected like the
  // plainly relative values and every field stays empty.
  const std::vector<Case> cases = {
      {"the known folders count first (trailing separators dropped)", variables, "C:\\Users\\k\\",
       "C:\\Users\\k\\AppData\\Roaming", "C:\\Users\\k\\AppData\\Local",
       "C:\\Users\\k\\AppData\\Local\\Temp\\", known},
      {"no known folders: the environment", variables, "", "", "", "", fromVariables},
      {"relative folders are no folders",
       {{"APPDATA", "Roaming"}, {"LOCALAPPDATA", "\\Local"}},
       "Users\\k",
       "C:",
       "",
       "",
       UserFolders{}},
      {"a network home, a drive's root", {}, "\\\\server\\home\\k\\", "", "", "X:\\", network},
  };
  for (const Case& c : cases) {
    const UserFolders folders = ResolveWindowsUserFolders(
        [&c](const char* name) -> const char* {
          const auto it = c.environment.find(name);
          return it == c.environment.end() ? nullptr : it->second.c_str();
        },
        c.profile, c.roaming, c.local, c.temp);
    EXPECT_EQ(folders, c.expected) << c.what;
  }
}

// The process's own folders are the system's known folders: existing folders, the application
// data below home, nothing for the XDG autostart and the file store.
TEST(UserFoldersOfProcess, AreTheKnownFolders) {
  const UserFolders folders = UserFoldersOfProcess();
  wchar_t roaming[MAX_PATH] = {};
  // CSIDL_APPDATA is the roaming application data folder. Both sides become std::filesystem::path,
  // so the UTF-8 config and the wide result compare as paths.
  ASSERT_TRUE(SUCCEEDED(::SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, roaming)));
  EXPECT_EQ(std::filesystem::path(roaming),
            std::filesystem::path(std::u8string(folders.config.begin(), folders.config.end())));
  // Each of the five folders must be absolute, must exist and must end without a backslash.
  for (const std::string* folder :
       {&folders.home, &folders.config, &folders.cache, &folders.state, &folders.runtime}) {
    const std::filesystem::path path(std::u8string(folder->begin(), folder->end()));
    EXPECT_TRUE(path.is_absolute()) << *folder;
    EXPECT_TRUE(std::filesystem::is_directory(path)) << *folder;
    EXPECT_NE(folder->back(), '\\') << *folder;
  }
  // rfind at position 0 is a starts-with test: config and cache must lie below home, not be home
  // itself.
  EXPECT_EQ(folders.config.rfind(folders.home + "\\", 0), 0u) << folders.config;
  EXPECT_EQ(folders.cache.rfind(folders.home + "\\", 0), 0u) << folders.cache;
  EXPECT_NE(folders.config, folders.cache);
  EXPECT_EQ(folders.autostart, "");
  EXPECT_EQ(folders.systemAutostart, "");
  EXPECT_EQ(folders.registryFile, "");
}
#else
// The process's own folders, in a child with a changed environment: an absolute $HOME counts,
// anything else gives the password database's home of the user.
TEST(UserFoldersOfProcess, HomeIsAnAbsoluteHomeElseThePasswordDatabases) {
  // The password database's home is the fallback that each non-absolute HOME case expects, so it
  // has to be absolute itself.
  const passwd* entry = ::getpwuid(::getuid());
  ASSERT_NE(entry, nullptr);
  const std::string passwordHome = entry->pw_dir;
  ASSERT_EQ(passwordHome.front(), '/');
  struct Case {
    const char* home;  // nullptr: unset
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"/somewhere/else", "/somewhere/else"},
      {"relative/home", passwordHome},
      {"", passwordHome},
      {nullptr, passwordHome},
  };
  for (const Case& c : cases) {
    // Each case runs in a forked child so that setenv and unsetenv never touch the test process.
    // The child reports through its exit status and leaves with _exit, so no exit handlers run in
    // it.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (c.home) {
        ::setenv("HOME", c.home, 1);
      } else {
        ::unsetenv("HOME");
      }
      ::setenv("XDG_CONFIG_HOME", "relative/config", 1);
      ::setenv("XDG_RUNTIME_DIR", "/run/user/4711", 1);
      const UserFolders folders = UserFoldersOfProcess();
      // A home of "/" would join to "//.config", so the expected config drops the root first.
      const std::string config = (c.expected == "/" ? "" : c.expected) + "/.config";
      const bool ok = folders.home == c.expected && folders.config == config &&
                      folders.runtime == "/run/user/4711";
      ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << (c.home ? c.home : "unset");
  }
}

#endif

// The default application reads no environment: it has no folders until main() gives it some.
TEST(ProcessApplication, CarriesTheFoldersItWasGivenAndTheDefaultHasNone) {
  // Without SetApp, App() is a default application whose folders are all empty.
  EXPECT_EQ(App().Folders(), UserFolders{});
  const UserFolders folders = Defaults("/home/u");
  ProcessApplication app("Telvira", {1, 99, 7}, {}, false, folders);
  EXPECT_EQ(app.Folders(), folders);
  // SetApp makes app the one App() returns, and SetApp(nullptr) brings back the default.
  SetApp(&app);
  EXPECT_EQ(App().Folders().registryFile, "/home/u/.config/Brisolde/registry.reg");
  SetApp(nullptr);
  EXPECT_EQ(App().Folders(), UserFolders{});
}

}  // namespace
}  // namespace zk
