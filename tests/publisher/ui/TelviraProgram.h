#pragma once
// The real `telvira` program as the end-to-end tests run it: a home of its own (config, cache,
// runtime and program folders, an FTP root), one run of the program with its output caught,
// a private network namespace in which the FTP server can listen on the standard port 21 (the
// program always connects to it) and the adapters hold exactly the addresses a test gives
// them, and the documents as they must arrive on the server.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ServerProcess.h"
#include "ZKSAMMLUNG2DIVFU/Scrambler.h"
#include "platform/QtSettingsStore.h"

extern char** environ;

namespace telvira::e2e {

namespace fs = std::filesystem;
using zk::fixtures::ReadFileBytes;
using zk::fixtures::ServerProcess;

// Only a broken behaviour ever gets near it.
inline constexpr auto kPatience = std::chrono::seconds(60);

inline bool WaitFor(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

inline int Sh(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The documents as they must arrive on the server, byte for byte.
inline std::string ConferenceShortcut(const std::string& ip) {
  return "[ConferenceShortcut]\r\nConfName = " + ip + "\r\nAddress = " + ip +
         "\r\nCallFlags = 65551\r\nTransport = 1\r\nComment1 = Made with Telvira 1.99\r\n"
         "Comment2 = Visit www.brisolde.example - Your Freeware Source";
}
inline std::string SsiSnippet(const std::string& ip) {
  return "<a href='callto:" + ip +
         "'><!-- Link auto-generated with Telvira 1.99 - Visit www.brisolde.example - Your "
         "Freeware Source -->";
}

// Moves this test process into a network namespace of its own (children inherit it) with the
// loopback up. Returns why that is not possible here, or "" when it worked.
inline std::string EnterPrivateNetwork() {
  if (::unshare(CLONE_NEWNET) != 0) {
    const int first = errno;
    // Without the right to do so, a user namespace of our own may give it.
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
      return std::string("no private network namespace (unshare: ") + std::strerror(first) +
             ", with a user namespace: " + std::strerror(errno) + ")";
    }
    const auto write = [](const char* path, const std::string& text) {
      FILE* f = std::fopen(path, "w");
      if (!f) return false;
      const bool ok = std::fputs(text.c_str(), f) >= 0;
      return std::fclose(f) == 0 && ok;
    };
    write("/proc/self/setgroups", "deny");
    if (!write("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !write("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      return "no private network namespace (user namespace without an id map)";
    }
  }
  if (Sh("ip link set lo up") != 0) return "no private network namespace (ip link set lo up)";
  return {};
}

// One more adapter in the namespace, holding the addresses in this order.
inline void AddAdapter(const std::vector<std::string>& addresses) {
  ASSERT_EQ(Sh("ip link add d0 type dummy 2>/dev/null || ip link add d0 type veth peer name d1"),
            0);
  for (const auto& a : addresses) ASSERT_EQ(Sh("ip addr add " + a + "/24 dev d0"), 0) << a;
  ASSERT_EQ(Sh("ip link set d0 up"), 0);
}

// A home of the program's own: config, cache and runtime folders, a program folder with a copy
// of the program (the documents are written next to it, so runs never share them), an FTP
// root. This process reads and writes the program's settings through a store on the same
// config folder.
class Home {
 public:
  Home() {
    home = dir_ / "home";
    config = dir_ / "config";
    cache = dir_ / "cache";
    runtime = dir_ / "runtime";
    programDir = dir_ / "program";
    ftpRoot = dir_ / "ftp";
    for (const auto& d : {home, config, cache, runtime, programDir, ftpRoot}) {
      fs::create_directories(d);
    }
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    program = programDir + "/telvira";
    std::error_code ec;
    fs::create_hard_link(TELVIRA_PROGRAM, program, ec);
    if (ec) fs::copy_file(TELVIRA_PROGRAM, program);
  }

  std::string operator/(const std::string& name) const { return dir_ / name; }

  std::string SettingsFile() const { return config + "/Telvira/Telvira.conf"; }

  // Stores the login scrambled, as the program does, and the other values as they are.
  void WriteSettings(const std::vector<std::string>& login,
                     const std::map<std::string, std::string>& values) const {
    zk::qt::QtSettingsStore store(config);
    zk::StdRandom random;
    std::string text;
    for (const auto& field : login) text += field + "\t";
    store.SaveSetting("Telvira", "Common", "FTP", zk::ScrambleUnscrambleString(text, true, random));
    for (const auto& [key, value] : values) store.SaveSetting("Telvira", "Common", key, value);
  }
  std::string Setting(const std::string& key) const {
    zk::qt::QtSettingsStore store(config);
    return store.GetSetting("Telvira", "Common", key, "<none>");
  }
  // Stores one value as the program keeps it, and nothing else.
  void StoreSetting(const std::string& key, const std::string& value) const {
    zk::qt::QtSettingsStore store(config);
    store.SaveSetting("Telvira", "Common", key, value);
  }
  std::string Login() const {
    zk::StdRandom random;
    return zk::ScrambleUnscrambleString(Setting("FTP"), false, random);
  }

  // The program's environment: this process's, with the home's folders, offscreen, without
  // a display, and the extra entries "NAME=value"; an extra entry "NAME" alone takes that
  // variable out.
  std::vector<std::string> Environment(const std::vector<std::string>& extra) const {
    std::set<std::string> without;
    for (const auto& e : extra) {
      if (e.find('=') == std::string::npos) without.insert(e);
    }
    const std::map<std::string, std::string> mine = {
        {"HOME", home},
        {"XDG_CONFIG_HOME", config},
        {"XDG_CACHE_HOME", cache},
        {"XDG_RUNTIME_DIR", runtime},
        {"QT_QPA_PLATFORM", "offscreen"},
        {"TELVIRA_TEST_MESSAGE_LOG", MessageLog()},
    };
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('='));
      if (mine.count(name) || name == "DISPLAY" || name == "WAYLAND_DISPLAY" ||
          name == "DBUS_SESSION_BUS_ADDRESS" || name.rfind("TELVIRA_", 0) == 0) {
        continue;
      }
      env.push_back(entry);
    }
    for (const auto& [name, value] : mine) {
      if (!without.count(name)) env.push_back(name + "=" + value);
    }
    for (const auto& e : extra) {
      if (!without.count(e)) env.push_back(e);
    }
    return env;
  }

  std::string MessageLog() const { return dir_ / "messages.log"; }

  std::string home, config, cache, runtime, programDir, program, ftpRoot;

 private:
  zk::fixtures::TempDir dir_;
};

// One run of the program, its standard output and standard error each caught in a file of
// its own; killed when the test leaves it running.
class Program {
 public:
  Program(const Home& home, const std::vector<std::string>& extraEnv,
          std::vector<std::string> args = {})
      : output_(home / ("output-" + std::to_string(++runs_) + ".txt")),
        errors_(home / ("errors-" + std::to_string(runs_) + ".txt")) {
    std::vector<std::string> argv{home.program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    std::vector<std::string> env = home.Environment(extraEnv);
    std::vector<char*> cenv;
    for (auto& e : env) cenv.push_back(e.data());
    cenv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output_.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors_.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const int rc =
        posix_spawn(&pid_, home.program.c_str(), &actions, nullptr, cargv.data(), cenv.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) pid_ = -1;
  }
  ~Program() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  pid_t pid() const { return pid_; }
  bool Started() const { return pid_ > 0; }

  // True once the program watches the end of the session (its start-up is done); false when
  // it ended before.
  bool WaitUntilRunning() {
    WaitFor([this] { return Ended() || CatchesSignal(SIGTERM); });
    return !Ended() && CatchesSignal(SIGTERM);
  }
  bool Ended() {
    if (status_) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
    return status_.has_value();
  }
  // The exit code after a normal end; -1 while it runs or after a death by a signal.
  int WaitForExitCode() {
    WaitFor([this] { return Ended(); });
    if (!status_ || !WIFEXITED(*status_)) return -1;
    return WEXITSTATUS(*status_);
  }
  void Signal(int signo) const { ::kill(pid_, signo); }
  // What it wrote so far on standard output and on standard error.
  std::string Output() const { return ReadFileBytes(output_); }
  std::string Errors() const { return ReadFileBytes(errors_); }

 private:
  // The caught-signals mask in /proc/<pid>/status.
  bool CatchesSignal(int signo) const {
    for (const std::string& line :
         Lines(ReadFileBytes("/proc/" + std::to_string(pid_) + "/status"))) {
      if (line.rfind("SigCgt:", 0) == 0) {
        const unsigned long long mask = std::strtoull(line.c_str() + 7, nullptr, 16);
        return (mask & (1ULL << (signo - 1))) != 0;
      }
    }
    return false;
  }

  static inline int runs_ = 0;
  std::string output_;
  std::string errors_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// What a test shows when it fails: the program's output and messages.
inline std::string Diagnosis(const Home& home, const Program& program) {
  return "\n--- program output:\n" + program.Output() + "\n--- standard error:\n" +
         program.Errors() + "\n--- messages:\n" + ReadFileBytes(home.MessageLog());
}

inline bool HasLineStartingWith(const std::vector<std::string>& lines, const std::string& start) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.rfind(start, 0) == 0; });
}

inline std::vector<std::string> DocumentsIn(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("netmeeting", 0) == 0) found.push_back(name);
  }
  return found;
}
}  // namespace telvira::e2e
