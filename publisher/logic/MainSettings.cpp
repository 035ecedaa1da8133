// Main's settings: the three option groups, the FTP login (scrambled) and the IP-echo host,
// in the per-user settings store, application "Telvira", section "Common".
#include <string>
#include <vector>

#include "EchoAnswer.h"
#include "Main.h"
#include "Program.h"
#include "Strings.h"
#include "ZKSAMMLUNG2DIVFU/Scrambler.h"
#include "runtime/Maker.h"
#include "runtime/VbMath.h"

namespace telvira {
namespace {

constexpr const char* kSection = "Common";

std::vector<std::string> SplitAtTabs(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (auto tab = text.find('\t'); tab != std::string::npos; tab = text.find('\t', start)) {
    parts.push_back(text.substr(start, tab - start));
    start = tab + 1;
  }
  parts.push_back(text.substr(start));
  return parts;
}

}  // namespace

void Main::SettingsLoadSave(std::int32_t mode) {
  auto& store = ports_.settings;
  if (mode == 1) {
    const std::string login = zk::ScrambleUnscrambleString(
        store.GetSetting(kProgramName, kSection, "FTP", ""), false, ports_.random);
    // Server, directory, user, password, each closed by a TAB. A value that does not give
    // four parts is damaged: then none of it is trusted.
    const auto parts = SplitAtTabs(login);
    for (std::size_t i = 0; i < FtpTB.size(); ++i) {
      FtpTB[i].SetText(parts.size() >= FtpTB.size() ? parts[i] : std::string());
    }

    // The lowest bit of the rounded number picks the option; no number counts as 0.
    const auto load = [&](const char* key, zk::OptionGroup& group) {
      group.Select(static_cast<int>(
          zk::LeadingInt32(store.GetSetting(kProgramName, kSection, key, "0")) & 1));
    };
    load("LinkType", LinkTypOpt);
    load("AccessType", AccessTypOpt);
    load("UpdateType", UpdateTypOpt);

    echoHost_ =
        CheckedEchoHost(store.GetSetting(kProgramName, kSection, "EchoHost", zk::maker::kEchoHost));
  } else if (mode == 0) {
    std::string login;
    for (const auto& field : FtpTB) login += TrimBlanks(field.Text()) + "\t";
    store.SaveSetting(kProgramName, kSection, "FTP",
                      zk::ScrambleUnscrambleString(login, true, ports_.random));

    const auto save = [&](const char* key, const zk::OptionGroup& group) {
      store.SaveSetting(kProgramName, kSection, key, group.Value(1) ? "1" : "0");
    };
    save("LinkType", LinkTypOpt);
    save("AccessType", AccessTypOpt);
    save("UpdateType", UpdateTypOpt);
  }
}

}  // namespace telvira
