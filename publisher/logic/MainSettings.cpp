// Main's settings: the three option groups, the FTP login (scrambled), the IP-echo service and
// the extra trusted certificates, in the per-user settings store, application "Telvira",
// section "Common".
//
// The login is the four fields, each closed by a TAB, scrambled. The scrambler keeps one
// Windows-1252 byte per character, so a login with a character beyond that code page ("ł",
// Cyrillic) adds a fifth part that holds all four fields exactly: "UTF8 " and the four fields
// percent-encoded (UTF-8), separated by blanks. Earlier versions read the first four parts (with
// "?" for such characters) and ignore the fifth; a login within the code page is stored exactly
// as they store it.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "EchoAnswer.h"
#include "Main.h"
#include "Program.h"
#include "Strings.h"
#include "ZKSAMMLUNG2DIVFU/Scrambler.h"
#include "runtime/Cp1252.h"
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

constexpr const char* kUtf8Part = "UTF8 ";

// The fifth part of a login beyond Windows-1252.
std::string Utf8Part(const std::array<std::string, 4>& fields) {
  std::string part = kUtf8Part;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) part += ' ';
    part += PercentEncode(fields[i]);
  }
  return part;
}

// The four fields of a fifth part; false when it is none or damaged.
bool ReadUtf8Part(const std::string& part, std::array<std::string, 4>& fields) {
  if (part.rfind(kUtf8Part, 0) != 0) return false;
  // The encoded fields hold no blank: the blanks between them split like TABs.
  std::string joined = part.substr(std::char_traits<char>::length(kUtf8Part));
  std::replace(joined.begin(), joined.end(), ' ', '\t');
  const auto pieces = SplitAtTabs(joined);
  if (pieces.size() != fields.size()) return false;
  std::array<std::string, 4> decoded;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (!PercentDecode(pieces[i], decoded[i]) || !zk::IsValidUtf8(decoded[i])) return false;
  }
  fields = decoded;
  return true;
}

// Whether Windows-1252 holds every character of the text.
bool FitsCp1252(const std::string& text) { return zk::FromCp1252(zk::ToCp1252(text)) == text; }

}  // namespace

void Main::SettingsLoadSave(std::int32_t mode) {
  auto& store = ports_.settings;
  if (mode == 1) {
    const std::string login = zk::ScrambleUnscrambleString(
        store.GetSetting(kProgramName, kSection, "FTP", ""), false, ports_.random);
    // Server, directory, user, password, each closed by a TAB. A value that does not give
    // four parts is damaged: then none of it is trusted.
    const auto parts = SplitAtTabs(login);
    std::array<std::string, 4> fields;
    if (parts.size() >= fields.size()) {
      std::copy_n(parts.begin(), fields.size(), fields.begin());
      if (parts.size() > fields.size()) ReadUtf8Part(parts[fields.size()], fields);
    }
    // A scheme before the server name is the transport.
    FtpTransport transport = FtpTransport::kFtp;
    std::string server;
    if (SplitFtpScheme(fields[0], transport, server)) fields[0] = server;
    FtpTransportLst.SetListIndex(static_cast<int>(transport));
    for (std::size_t i = 0; i < FtpTB.size(); ++i) FtpTB[i].SetText(fields[i]);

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
    const std::string echoUrl =
        TrimWhiteSpace(store.GetSetting(kProgramName, kSection, "EchoUrl", ""));
    if (!SetEchoUrl(echoUrl)) {
      SetStatus(
          "Die Einstellung \"EchoUrl\" ist keine http- oder https-Adresse und bleibt "
          "unbeachtet: " +
          echoUrl.substr(0, 200));
    }
    SetCaFile(TrimWhiteSpace(store.GetSetting(kProgramName, kSection, "CaFile", "")));
  } else if (mode == 0) {
    std::array<std::string, 4> fields;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      fields[i] = TrimBlanks(i == 0 ? FtpServerWithScheme() : FtpTB[i].Text());
      // The fields never hold a TAB (FtpTB_Change takes it out); should one slip in, it
      // would shift the fields at the next start.
      fields[i].erase(std::remove(fields[i].begin(), fields[i].end(), '\t'), fields[i].end());
    }
    std::string login;
    bool fits = true;
    for (const auto& field : fields) {
      login += field + "\t";
      fits = fits && FitsCp1252(field);
    }
    if (!fits) login += Utf8Part(fields) + "\t";
    store.SaveSetting(kProgramName, kSection, "FTP",
                      zk::ScrambleUnscrambleString(login, true, ports_.random));

    const auto save = [&](const char* key, const zk::OptionGroup& group) {
      store.SaveSetting(kProgramName, kSection, key, group.Value(1) ? "1" : "0");
    };
    save("LinkType", LinkTypOpt);
    save("AccessType", AccessTypOpt);
    save("UpdateType", UpdateTypOpt);
    store.SaveSetting(kProgramName, kSection, "EchoUrl", echoUrl_);
    store.SaveSetting(kProgramName, kSection, "CaFile", caFile_);
  }
}

bool Main::SetEchoUrl(const std::string& url) {
  if (!url.empty() && CheckedEchoUrl(url).empty()) return false;
  echoUrl_ = url.empty() ? std::string() : CheckedEchoUrl(url);
  return true;
}

void Main::SetCaFile(const std::string& file) {
  caFile_ = file;
  ports_.inetCtrl.SetCaFile(file);
}

std::string Main::EchoRequestAddress() const {
  return echoUrl_.empty() ? EchoRequestUrl(echoHost_) : echoUrl_;
}

}  // namespace telvira
