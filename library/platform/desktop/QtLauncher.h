#pragma once
// The desktop's handler for web addresses, mail links and documents: QDesktopServices::openUrl,
// which hands the URL to xdg-open (or the desktop's portal) as a detached process. No shell
// runs, and the call never waits for the started program.
//
// Show commands: xdg-open and the portal take no window state, so a maximised window (3) cannot
// be asked for; the started browser or mail program opens its window as it always does.
#include <QUrl>
#include <string>

#include "ZKSAMMLUNG/Shell.h"

namespace zk::qt {

// The QUrl of a text that is already a URL (see ShellTargetUrl). Blanks and other characters
// that a URL may not hold literally, as in the unencoded subject of a mail link, are
// percent-encoded ("Telvira (V1.99)" travels as "Telvira%20(V1.99)"; parentheses may stay
// literal); the mail program decodes them back, so the subject arrives as written. Existing
// percent escapes are kept. An empty text gives an empty (invalid) QUrl.
QUrl LauncherUrl(const std::string& url);

class QtLauncher : public LauncherPort {
 public:
  // Hands the URL to the desktop; a URL that is not valid or has no scheme, or that the desktop
  // cannot open, opens nothing and is not reported. Where the Qt platform has no desktop services
  // (the offscreen platform), xdg-open is started directly, detached.
  void OpenUrl(const std::string& url, int showCommand) override;
};

}  // namespace zk::qt
