// The running process's folders on Linux: its environment and the password database.
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "runtime/UserFolders.h"

namespace zk {
namespace {

// The home folder that the password database gives this process's user; "" when it has none.
std::string PasswordDatabaseHome() {
  const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 4096);
  while (true) {
    struct passwd entry {};
    struct passwd* found = nullptr;
    const int error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
    if (error == ERANGE && buffer.size() < 1024 * 1024) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (error != 0 || found == nullptr || found->pw_dir == nullptr) return {};
    return found->pw_dir;
  }
}

}  // namespace

UserFolders UserFoldersOfProcess() {
  const auto environment = [](const char* name) -> const char* { return std::getenv(name); };
  // The password database is asked only when $HOME does not name the home folder.
  const char* home = std::getenv("HOME");
  const bool absoluteHome = home != nullptr && home[0] == '/';
  return ResolveUserFolders(environment, absoluteHome ? std::string() : PasswordDatabaseHome());
}

}  // namespace zk
