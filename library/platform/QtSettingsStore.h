#pragma once
// The per-user settings store: one INI file per application,
// $XDG_CONFIG_HOME/<app>/<app>.conf (~/.config when XDG_CONFIG_HOME is not set), the section
// is the INI group. The file holds the publisher's login, so it is readable by its owner only
// (0600, folder 0700). Every store is written through at once; a failure to write is not
// reported (the caller has no use for it), the old file then stays as it was.
#include <QString>
#include <string>

#include "runtime/Ports.h"

namespace zk::qt {

class QtSettingsStore : public SettingsStorePort {
 public:
  std::string GetSetting(const std::string& app, const std::string& section, const std::string& key,
                         const std::string& defaultValue) override;
  void SaveSetting(const std::string& app, const std::string& section, const std::string& key,
                   const std::string& value) override;

  // The file that holds app's settings.
  static QString FilePath(const std::string& app);
};

}  // namespace zk::qt
