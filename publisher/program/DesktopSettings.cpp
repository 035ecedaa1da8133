#include "DesktopSettings.h"

namespace telvira {

zk::DesktopSettings TelviraDesktopSettings() {
  zk::DesktopSettings settings;
  settings.description = "Internet-Anrufe per Netmeeting von Ihrer Homepage";
  settings.iconFile = "telvira.png";
  settings.trayShows = zk::TrayShows::kEveryAction;  // any mouse action brings the window back
  settings.consoleStatusLines = true;
  return settings;
}

}  // namespace telvira
