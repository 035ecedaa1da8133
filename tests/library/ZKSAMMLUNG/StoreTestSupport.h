#pragma once
// Helpers of the store tests: temporary folders, raw file access that does not go through the
// code under test, and (Linux) child processes (for concurrent writers, file size limits and an
// unprivileged user).
#ifndef _WIN32
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "fakes/Portable.h"

namespace zk::test {

class TempDir {
 public:
  TempDir() : path_(TextOf(MakeTempFolder("zk-store"))) {
#ifndef _WIN32
    // Open to every user, so that a child running as an unprivileged user reaches the files.
    ::chmod(path_.c_str(), 0755);
#endif
  }
  ~TempDir() {
    std::error_code ec;
    // Give everything back its write bit (folders for an ordinary user, read-only files for
    // Windows), then remove the tree.
    for (auto it = std::filesystem::recursive_directory_iterator(PathOf(path_), ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (!it->is_symlink(ec)) {
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
      }
    }
    std::filesystem::remove_all(PathOf(path_), ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return TextOf(PathOf(path_) / PathOf(name)); }

 private:
  std::string path_;
};

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(PathOf(path), std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::optional<std::string> ReadBytes(const std::string& path) {
  std::ifstream in(PathOf(path), std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(PathOf(folder), ec)) {
    names.push_back(TextOf(entry.path().filename()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

#ifndef _WIN32
inline mode_t ModeOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

inline ino_t InodeOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_ino;
}

// How a child process ended: its exit code, or 1000 + the signal that ended it.
inline int Outcome(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 1000 + WTERMSIG(status);
  return -1;
}

// Runs the bodies in child processes that start together (they wait on one pipe that the
// parent closes) and returns how each ended. A body's result is its exit code.
inline std::vector<int> RunInChildren(const std::vector<std::function<int()>>& bodies) {
  int gate[2];
  if (::pipe(gate) != 0) return {};
  std::vector<pid_t> pids;
  for (const auto& body : bodies) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(gate[1]);
      char c;
      while (::read(gate[0], &c, 1) < 0 && errno == EINTR) {
      }
      ::close(gate[0]);
      ::_exit(body());
    }
    pids.push_back(pid);
  }
  ::close(gate[0]);
  ::close(gate[1]);
  std::vector<int> outcomes;
  for (pid_t pid : pids) {
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) {
      outcomes.push_back(-1);
    } else {
      outcomes.push_back(Outcome(status));
    }
  }
  return outcomes;
}

inline int RunInChild(const std::function<int()>& body) { return RunInChildren({body}).at(0); }

// In a child: gives up root for the user "nobody", so that file permissions apply. Without
// root, permissions apply anyway. False when that fails.
inline bool ActAsUnprivilegedUser() {
  if (::geteuid() != 0) return true;
  uid_t uid = 65534;
  gid_t gid = 65534;
  if (const passwd* pw = ::getpwnam("nobody")) {
    uid = pw->pw_uid;
    gid = pw->pw_gid;
  }
  return ::setgroups(0, nullptr) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0;
}

// In a child: files may grow to at most limit bytes. With raise false the write beyond it
// fails with EFBIG; else the signal SIGXFSZ ends the process in the middle of the write.
inline bool LimitFileSize(rlim_t limit, bool raise) {
  if (!raise) ::signal(SIGXFSZ, SIG_IGN);
  rlimit rl{limit, limit};
  return ::setrlimit(RLIMIT_FSIZE, &rl) == 0;
}

class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t old_;
};

#endif

}  // namespace zk::test
