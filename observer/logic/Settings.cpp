// The observer's settings: loading them at start and writing each one back when its control
// changes.
#include "Settings.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "Form1.h"
#include "ZKSAMMLUNG/FileExists.h"
#include "ZKSAMMLUNG/Profile.h"
#include "ZKSAMMLUNG2DIVFU/Paths.h"
#include "ZKSAMMLUNG2DIVFU/Text.h"
#include "runtime/App.h"
#include "runtime/VbMath.h"

namespace hostorix {

std::string SettingsFilePath(const std::string& appFolder, const std::string& configFolder) {
  if (zk::FolderAcceptsFiles(appFolder)) {
    return zk::AddBackslash(appFolder) + kSettingsFileName;
  }
  if (configFolder.empty()) {
    return zk::AddBackslash(appFolder) + kSettingsFileName;  // nowhere better to go
  }
  // The folder is UTF-8 text (a plain std::string would be read in the ANSI code page on Windows).
  const std::filesystem::path dir =
      std::filesystem::path(std::u8string(configFolder.begin(), configFolder.end())) / kAppTitle;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);  // a failure shows later as unsaved settings
  const std::u8string file = (dir / kSettingsFileName).u8string();
  return std::string(file.begin(), file.end());
}

std::array<std::int32_t, kIntervalCount> IntervalSeconds() {
  std::array<std::int32_t, kIntervalCount> seconds{};
  std::string_view rest = kIntervalText;
  for (std::int32_t& entry : seconds) {
    const auto blank = rest.find(' ');
    entry = zk::LeadingInt32(rest.substr(0, blank));
    rest = blank == std::string_view::npos ? std::string_view{} : rest.substr(blank + 1);
  }
  return seconds;
}

std::string IntervalCaption(std::int32_t seconds) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d:%02d", seconds / 60, seconds % 60);
  return buf;
}

std::string TrimBlanks(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  std::size_t b = 0, e = text.size();
  while (b < e && blank(text[b])) ++b;
  while (e > b && blank(text[e - 1])) --e;
  return std::string(text.substr(b, e - b));
}

void Form1::LoadSettings() {
  // The autostart box, and with it the automatic start of logging.
  desktop_.InitAutostartCheckBox(AutoStartChk);
  if (AutoStartChk.Value() != 0) {
    ToggleLogging(false);
    window_.Hide();
    hiddenAtStart_ = true;
  }

  // The interval list.
  IntervalList.Clear();
  common.IntervalTable = IntervalSeconds();
  for (const std::int32_t seconds : common.IntervalTable) {
    IntervalList.AddItem(IntervalCaption(seconds));
  }

  // The interval; selecting it writes it back (the list's click event).
  const std::string file = options_.settingsFile.empty()
                               ? SettingsFilePath(zk::AppFolder(), zk::App().Folders().config)
                               : options_.settingsFile;
  int pos = zk::LeadingInt32(zk::ReadIniValue(kSection, kKeyInterval, "-1", file));
  if (pos > kIntervalCount - 1 || pos < 0) pos = kDefaultIntervalPosition;
  IntervalList.SetListIndex(pos);

  // The host.
  common.ServerName = TrimBlanks(zk::ReadIniValue(kSection, kKeyServer, "", ""));
  if (common.ServerName.empty()) common.ServerName = kPlaceholderHost;
  ServerNameTB.SetText(common.ServerName);

  // Every result or only changes.
  const int noteAll = zk::ValueInRangeOr(
      zk::LeadingInt32(zk::ReadIniValue(kSection, kKeyNoteAll, "", "")), 0, 1, 0);
  NoteAllChk.SetValue(noteAll);

  // The CSV log and the notices.
  CsvLogChk.SetValue(zk::ValueInRangeOr(
      zk::LeadingInt32(zk::ReadIniValue(kSection, kKeyCsvLog, "", "")), 0, 1, 0));
  NotifyChk.SetValue(zk::ValueInRangeOr(
      zk::LeadingInt32(zk::ReadIniValue(kSection, kKeyNotify, "", "")), 0, 1, 0));
}

void Form1::IntervalList_Click() {
  const int pos = IntervalList.ListIndex();
  if (pos < 0 || pos >= kIntervalCount) return;
  common.IntervalSecs =
      static_cast<std::int16_t>(common.IntervalTable[static_cast<std::size_t>(pos)]);
  zk::WriteIniValue(kSection, kKeyInterval, std::to_string(pos), "");
}

void Form1::NoteAllChk_Click() {
  zk::WriteIniValue(kSection, kKeyNoteAll, std::to_string(NoteAllChk.Value()), "");
}

void Form1::CsvLogChk_Click() {
  csvFailed_ = false;
  zk::WriteIniValue(kSection, kKeyCsvLog, std::to_string(CsvLogChk.Value()), "");
}

void Form1::NotifyChk_Click() {
  zk::WriteIniValue(kSection, kKeyNotify, std::to_string(NotifyChk.Value()), "");
}

void Form1::ServerNameTB_Change() {
  if (ServerNameTB.Text() == common.ServerName) return;
  common.ServerName = TrimBlanks(ServerNameTB.Text());
  zk::WriteIniValue(kSection, kKeyServer, common.ServerName, "");
}

}  // namespace hostorix
