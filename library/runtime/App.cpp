#include "App.h"

#include <filesystem>
#include <system_error>
#include <utility>

namespace zk {
namespace {

ApplicationPort* g_app = nullptr;

ProcessApplication& DefaultApp() {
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
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return p.string();
}

}  // namespace zk
