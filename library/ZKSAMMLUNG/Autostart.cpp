// Autostart: what does not depend on where the entries live (posix/Autostart.cpp: XDG
// autostart files; win/Autostart.cpp: the registry's run key).
#include "ZKSAMMLUNG/Autostart.h"

#include <string_view>

#include "ZKSAMMLUNG/FileExists.h"
#include "ZKSAMMLUNG/Registry.h"
#include "ZKSAMMLUNG2DIVFU/Paths.h"
#include "runtime/App.h"

namespace zk {
namespace {

constexpr std::string_view kRunKeyBase = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\";

}  // namespace

std::string RunKeyPath(bool runOnce) {
  return std::string(kRunKeyBase) + (runOnce ? "RunOnce" : "Run");
}

std::uint32_t AutostartHive(bool allUsers) {
  return allUsers ? kHkeyLocalMachine : kHkeyCurrentUser;
}

std::vector<std::string> AutostartCommandLine() { return {AppExePath(), kAutostartSwitch}; }

void InitAutostartCheckBox(CheckBox& box, MessageBoxPort& messages) {
  const std::string name = App().Title();
  const std::string folder = RegReadString(kHkeyCurrentUser, kShellFoldersKey, kStartupValue);
  const std::string link = AddBackslash(folder) + name + ".lnk";
  if (!folder.empty() && FileExists(link)) {
    // The older form of autostart: a link in the start-up folder. It goes, and the run entry
    // takes its place.
    if (!ResetFileAttributes(link)) {
      messages.Show("Attribute nicht löschbar: " + link, kMsgOkInformation);
    }
    if (!RemoveFile(link)) {
      messages.Show("Datei nicht löschbar: " + link, kMsgOkInformation);
    }
    box.tag = "OK";
    // Ticking raises the click event, which writes the run entry. A box that is ticked
    // already raises none, so the entry is written directly.
    if (box.Value() == 1) {
      AutostartCheckBoxClicked(box);
    } else {
      box.SetValue(1);
    }
  } else {
    box.SetValue(AutostartEntryExists(name, false, false) ? 1 : 0);
    box.tag = "OK";
  }
}

void AutostartCheckBoxClicked(CheckBox& box) {
  if (box.tag.empty()) return;
  if (box.Value() != 0) {
    SetAutostartEntry(App().Title(), AutostartCommandLine(), false, false);
  } else {
    RemoveAutostartEntry(App().Title(), false, false);
  }
}

}  // namespace zk
