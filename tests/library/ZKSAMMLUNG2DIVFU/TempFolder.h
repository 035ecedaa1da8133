#pragma once
// A fresh folder under the system's temporary folder for one test, removed with everything in
// it afterwards (also when a test left parts of it read-only).
#include <gtest/gtest.h>
#ifndef _WIN32
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "fakes/Portable.h"

namespace zk::test {

class TempFolder {
 public:
  TempFolder() : path_(MakeTempFolder("divfu")) {
    if (path_.empty()) ADD_FAILURE() << "no temporary folder";
  }
  ~TempFolder() {
    std::error_code ec;
    // Make everything writable again, so that removing works for an ordinary user too (and
    // on Windows, where a read-only file cannot be removed).
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (!it->is_symlink(ec)) {
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
      }
    }
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // The folder's path + the separator + name, as a text (UTF-8).
  std::string operator/(const std::string& name) const { return TextOf(path_ / PathOf(name)); }

 private:
  std::filesystem::path path_;
};

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(PathOf(path), std::ios::binary | std::ios::trunc);
  out << bytes;
  ASSERT_TRUE(out.good()) << path;
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(PathOf(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Linux: mode 0444; Windows: the read-only attribute.
inline void MakeReadOnly(const std::string& path) {
  std::error_code ec;
  std::filesystem::permissions(PathOf(path),
                               std::filesystem::perms::owner_read |
                                   std::filesystem::perms::group_read |
                                   std::filesystem::perms::others_read,
                               ec);
  ASSERT_FALSE(ec) << path;
}

#ifndef _WIN32
// Runs body with the permissions of an ordinary user. Root ignores permission bits, so a test
// run as root forks a child that gives up root for the user "nobody" and runs body there; the
// child's failures are reported as this test's failure. folder is handed to that user first.
inline void AsOrdinaryUser(const std::filesystem::path& folder, const std::function<void()>& body) {
  if (::geteuid() != 0) {
    body();
    return;
  }
  const passwd* nobody = ::getpwnam("nobody");
  const uid_t uid = nobody ? nobody->pw_uid : 65534;
  const gid_t gid = nobody ? nobody->pw_gid : 65534;
  ASSERT_EQ(::chown(folder.c_str(), uid, gid), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(3);
    body();
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the checks as an ordinary user failed (see above)";
}
#endif

}  // namespace zk::test
