#pragma once
// The per-user settings store: one INI file per application, <config folder>/<app>/<app>.conf
// (the user's configuration folder, UserFolders::config: $XDG_CONFIG_HOME, else ~/.config), the
// section is the INI group. The file holds the publisher's login, so it is readable by its owner
// only (0600, folder 0700). Every store is written through at once; a failure to write is not
// reported (the caller has no use for it), the old file then stays as it was.
//
// Without a configuration folder (an empty one: the user has no home folder) there is no file:
// every read gives its default and every write does nothing.
#include <QString>
#include <string>

#include "runtime/Ports.h"

namespace zk::qt {

class QtSettingsStore : public SettingsStorePort {
 public:
  // configFolder: the user's configuration folder (absolute), or "" for none.
  explicit QtSettingsStore(std::string configFolder);

  std::string GetSetting(const std::string& app, const std::string& section, const std::string& key,
                         const std::string& defaultValue) override;
  void SaveSetting(const std::string& app, const std::string& section, const std::string& key,
                   const std::string& value) override;

  // The file that holds app's settings; "" without a configuration folder.
  QString FilePath(const std::string& app) const;

 private:
  std::string configFolder_;
};

}  // namespace zk::qt
