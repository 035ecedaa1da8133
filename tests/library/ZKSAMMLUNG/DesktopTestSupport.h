#pragma once
// Helpers of the autostart, identity and shell tests: an environment variable for one test
// (the time zone), and (Linux) running a command-line tool.
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "fakes/Fakes.h"
#include "fakes/Portable.h"
#include "library/ZKSAMMLUNG2DIVFU/TempFolder.h"

namespace zk::test {

// Sets (or, with nullopt, unsets) an environment variable for one test and restores it after.
using ScopedEnvVar = ScopedEnvironment;

#ifndef _WIN32
struct ToolResult {
  int exitCode = -1;   // -1: the tool could not be started or ended by a signal
  std::string output;  // standard output and standard error together
};

// Runs a program with its arguments (no shell) and waits for it.
inline ToolResult RunTool(const std::vector<std::string>& argv) {
  ToolResult result;
  int out[2];
  if (argv.empty() || ::pipe(out) != 0) return result;
  const pid_t pid = ::fork();
  if (pid < 0) return result;
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::dup2(out[1], 2);
    ::close(out[0]);
    ::close(out[1]);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(out[1]);
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) {
    result.output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    result.exitCode = WEXITSTATUS(status);
  }
  return result;
}

// Whether a program of that name is on the PATH.
inline bool ToolAvailable(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string rest = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= rest.size()) {
    const auto colon = rest.find(':', start);
    const std::string dir = rest.substr(start, colon - start);
    if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return false;
}

#endif

}  // namespace zk::test
