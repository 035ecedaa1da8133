#pragma once
// Helpers of the desktop tests: recording ports, form events and test icons, besides the shared
// event-loop and environment helpers.
#include <QByteArray>
#include <QColor>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QIcon>
#include <QPixmap>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "QtTestSupport.h"
#include "ZKSAMMLUNG/Shell.h"
#include "runtime/Ports.h"

namespace zk::qt::test {

// Deletes the widgets whose deleteLater has run (closed dialogs with WA_DeleteOnClose).
inline void RunDeferredDeletes() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Records what the library hands to the desktop's URL handler.
class RecordingLauncher : public LauncherPort {
 public:
  std::vector<std::pair<std::string, int>> opened;
  void OpenUrl(const std::string& url, int showCommand) override {
    opened.emplace_back(url, showCommand);
  }
};

// Form events of a main window: the close box cancels the close and hides the window, as both
// programs do; every other reason lets the window unload.
class HidingEvents : public FormEvents {
 public:
  std::function<void()> hide;
  std::vector<std::string> log;
  void Form_Load() override { log.push_back("load"); }
  void Form_QueryUnload(bool& cancel, int reason) override {
    log.push_back("query:" + std::to_string(reason));
    if (reason == kUnloadCloseBox) {
      cancel = true;
      if (hide) hide();
    }
  }
  void Form_Unload() override { log.push_back("unload"); }
};

// A one-coloured icon.
inline QIcon ColourIcon(const QColor& colour) {
  QPixmap pixmap(16, 16);
  pixmap.fill(colour);
  return QIcon(pixmap);
}

}  // namespace zk::qt::test
