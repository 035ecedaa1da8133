#pragma once
// The notices of "Benachrichtigen" on the desktop: the tray icon's message where the desktop
// has a notification area and the program's icon is in it, else the desktop's notification
// service (org.freedesktop.Notifications on the session bus). Never a modal box, never a wait:
// the service is called without waiting for its answer. Without either, the notice goes to
// the error output as one line.
#include <string>

#include "ObserverPorts.h"
#include "runtime/Desktop.h"

namespace hostorix {

class DesktopNotifier : public NotifierPort {
 public:
  // desktop: the front's desktop (its tray icon 0 is the program's), may be null.
  explicit DesktopNotifier(zk::DesktopPort* desktop) : desktop_(desktop) {}
  void Notify(const std::string& title, const std::string& text) override;

 private:
  zk::DesktopPort* desktop_;
};

}  // namespace hostorix
