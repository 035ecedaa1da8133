/*
 * Keeps the installed ApplicationPort as an unowned pointer and falls back to a ProcessApplication
 * built on first use; ExePath asks the system for the running program file.
 */
#include "App.h"

#ifdef _WIN32
#include <windows.h>

#include "runtime/win/WideText.h"
#endif

#include <filesystem>
#include <system_error>
#include <utility>

namespace zk {
namespace {

ApplicationPort* g_app = nullptr;

ProcessApplication& DefaultApp() {
  // Built on the first call to App() made while no app is installed, and kept until the process
  // ends.
  static ProcessApplication app({}, {});
  return app;
}

}  // namespace

ApplicationPort& App() { return g_app ? *g_app : DefaultApp(); }

void SetApp(ApplicationPort* app) { g_app = app; }

ProcessApplication::ProcessApplication(std::string title, AppVersion version,
                                       std::string commandLine, bool prevInstance,
                                       UserFolders folders)
    : title_(std::move(title)),
      version_(version),
      commandLine_(std::move(commandLine)),
      prevInstance_(prevInstance),
      folders_(std::move(folders)) {}

std::string ProcessApplication::ExePath() const {
#ifdef _WIN32
  // The program file as the system started it (long paths included).
  std::wstring path(MAX_PATH, L'\0');
  // GetModuleFileNameW returns the full buffer size when it cut the path off, so the buffer
  // doubles from MAX_PATH until the path fits; on failure, or once the buffer has reached 32768
  // characters, the path is empty.
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) return Utf8Of(std::wstring_view(path.data(), n));
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
#else
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  // A failing read of the link gives an empty path.
  if (ec) return {};
  return p.string();
#endif
}

}  // namespace zk
