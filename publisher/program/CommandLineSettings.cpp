// Telvira's command line: the options, their reading and checking, and the controls they set.
#include "CommandLineSettings.h"

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "EchoAnswer.h"
#include "Program.h"

namespace telvira {
namespace {

// The longest first line a password file may have. A file that holds no line end that soon
// (a device such as /dev/zero, a binary file) is no password file, and reading it whole could
// take all the memory there is.
constexpr std::size_t kMaxPasswordLine = 4096;

// Paths on the command line are UTF-8 on both systems; a path made from a plain string would be
// read in the ANSI code page on Windows.
std::filesystem::path PathOf(const std::string& utf8) {
  // Each byte of the string becomes a char8_t unchanged, so the path is built from UTF-8 whatever
  // the system's narrow encoding is.
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8Of(const std::filesystem::path& path) {
  // The reverse of PathOf: the path's UTF-8 form is copied byte for byte into a std::string, the
  // form in which the settings hold it.
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// kUnreadable covers both a file that cannot be opened and a read error partway through.
enum class FirstLine { kRead, kUnreadable, kTooLong };

// The first line of the file, without its line end (LF or CR LF).
FirstLine ReadFirstLine(const std::string& path, std::string& line) {
  // Binary mode keeps CR bytes as read, so the CR of a CR LF end is removed below by hand.
  std::ifstream file(PathOf(path), std::ios::binary);
  if (!file) return FirstLine::kUnreadable;
  line.clear();
  char c = 0;
  // Reads one byte at a time and stops at the first LF or at the end of the file; a file without
  // any LF gives its whole content as the line.
  while (file.get(c) && c != '\n') {
    // One byte more than the longest line may be its CR.
    if (line.size() > kMaxPasswordLine) return FirstLine::kTooLong;
    line += c;
  }
  // Reaching the end of the file sets failbit too, so failbit without eofbit is the only case here
  // of a real read failure.
  if (file.bad() || (file.fail() && !file.eof())) return FirstLine::kUnreadable;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // With kMaxPasswordLine 4096: a 4096-byte line plus CR reaches 4097 in the loop and drops to
  // 4096 here, giving kRead. A 4097-byte line without CR stays at 4097 and is kTooLong. A
  // 4098-byte line already returns from the loop check.
  return line.size() > kMaxPasswordLine ? FirstLine::kTooLong : FirstLine::kRead;
}

// The position of value among the two choices, or -1.
int Choice(const std::string& value, const char* first, const char* second) {
  // Exact, case-sensitive match: "Auto" is not "auto".
  if (value == first) return 0;
  if (value == second) return 1;
  return -1;
}

}  // namespace

// Name, value placeholder and German help text for each of the nine options.
std::vector<zk::ValueOption> CommandLineOptions() {
  return {
      {kServerOption, "NAME",
       "Name des FTP-Servers, davor ggf. ftps:// (FTP mit TLS) oder sftp:// (SSH), dahinter "
       "ggf. :PORT"},
      {kDirectoryOption, "VERZ", "FTP-Verzeichnis (leer: das Startverzeichnis)"},
      {kUserOption, "NAME", "FTP-Benutzername"},
      {kPasswordFileOption, "DATEI", "FTP-Passwort aus der ersten Zeile dieser Datei"},
      {kUpdateOption, "auto|timer", "IP-Update automatisch bei jeder Änderung oder alle 30 s"},
      {kAccessOption, "einwahl|router", "Internetzugang über Einwahl oder (DSL-)Router"},
      {kLinkOption, "cnf|txt", "Link auf .CNF-Datei oder SSI auf .TXT-Datei"},
      {kEchoUrlOption, "URL",
       "Adresse des IP-Echo-Dienstes (http:// oder https://), der die IP als Text antwortet"},
      {kCaFileOption, "DATEI",
       "weitere vertrauenswürdige Zertifikate (PEM) für FTPS und den IP-Echo-Dienst"},
  };
}

// Gathers the texts and the option list into one spec. /AUTOSTART goes only into the extra help,
// not into valueOptions, so it is never read as a value option.
zk::CommandLineSpec TelviraCommandLine() {
  zk::CommandLineSpec spec;
  spec.command = "telvira";
  spec.title = kProgramName;
  spec.version = kProgramVersion;
  spec.summary =
      "Hält den Anruf-Link Ihrer Homepage aktuell: ermittelt die öffentliche IP-Adresse dieses "
      "PCs\n(über die Netzwerkkarten oder einen IP-Echo-Dienst hinter einem Router) und lädt "
      "sie per FTP\nauf Ihren Web-Space, alle 30 Sekunden oder bei jeder Änderung.";
  spec.headlessHelp =
      "ohne Fenster auf der Konsole laufen (gespeicherte Einstellungen; Statustexte auf der "
      "Standardausgabe, Meldungen auf der Standardfehlerausgabe; Ende mit SIGTERM oder Strg+C)";
  spec.valueOptions = CommandLineOptions();
  spec.moreHelp = {{"/AUTOSTART",
                    "beim Anmelden gestartet: mit vollständigen Login-Angaben "
                    "gleich in den Infobereich"}};
  return spec;
}

bool ReadCommandLineSettings(const std::map<std::string, std::string>& values,
                             CommandLineSettings& settings, std::string& error) {
  // values is a std::map, so options are handled in name order and each name at most once. The
  // first failing option ends the loop and leaves settings partly filled.
  for (const auto& [name, value] : values) {
    // A tab in the server, directory or user value is refused before anything is stored for it.
    if ((name == kServerOption || name == kDirectoryOption || name == kUserOption) &&
        value.find('\t') != std::string::npos) {
      error = std::string("Der Wert f\u00FCr ") + name +
              " enth\u00E4lt ein Tabulatorzeichen; das ist in den FTP-Angaben nicht erlaubt.";
      return false;
    }
    if (name == kServerOption) {
      // Indices into Main::FtpTB: 0 server, 1 directory, 2 user, 3 password.
      settings.ftpFields[0] = value;
    } else if (name == kDirectoryOption) {
      settings.ftpFields[1] = value;
    } else if (name == kUserOption) {
      settings.ftpFields[2] = value;
    } else if (name == kPasswordFileOption) {
      std::string password;
      switch (ReadFirstLine(value, password)) {
        case FirstLine::kRead:
          break;
        case FirstLine::kUnreadable:
          error = "Die Passwortdatei \u201E" + value + "\u201C kann nicht gelesen werden.";
          return false;
        case FirstLine::kTooLong:
          error = "Die erste Zeile der Passwortdatei \u201E" + value +
                  "\u201C ist l\u00E4nger als " + std::to_string(kMaxPasswordLine) + " Bytes.";
          return false;
      }
      // The password gets the same tab check as the other login fields, after it has been read
      // from the file.
      if (password.find('\t') != std::string::npos) {
        error = "Das Passwort in \u201E" + value +
                "\u201C enth\u00E4lt ein Tabulatorzeichen; das ist nicht erlaubt.";
        return false;
      }
      settings.ftpFields[3] = password;
    } else if (name == kEchoUrlOption) {
      // An empty value is accepted as it is; a non-empty value whose CheckedEchoUrl result is
      // empty is refused.
      if (!value.empty() && CheckedEchoUrl(value).empty()) {
        error =
            "\u201E" + value + "\u201C ist keine http- oder https-Adresse f\u00FCr " + name + ".";
        return false;
      }
      // The value as given is stored, not what CheckedEchoUrl returned.
      settings.echoUrl = value;
    } else if (name == kCaFileOption) {
      std::error_code ec;
      // An empty value skips the checks and stores an empty string. Any other value is made
      // absolute now, so the stored path does not depend on a later working directory.
      const std::filesystem::path path =
          value.empty() ? std::filesystem::path() : std::filesystem::absolute(PathOf(value), ec);
      if (!value.empty() &&
          (ec || !std::ifstream(path).good() || !std::filesystem::is_regular_file(path, ec))) {
        error = "Die Zertifikatsdatei \u201E" + value + "\u201C kann nicht gelesen werden.";
        return false;
      }
      settings.caFile = Utf8Of(path);
    } else {
      // Names not handled above end up here; target stays null for any name this function does not
      // read, and those are skipped, not refused.
      int* target = nullptr;
      int choice = -1;
      if (name == kUpdateOption) {
        target = &settings.updateType;
        choice = Choice(value, "auto", "timer");
      } else if (name == kAccessOption) {
        target = &settings.accessType;
        choice = Choice(value, "einwahl", "router");
      } else if (name == kLinkOption) {
        target = &settings.linkType;
        choice = Choice(value, "cnf", "txt");
      }
      if (target == nullptr) continue;
      if (choice < 0) {
        error = "Unbekannter Wert \u201E" + value + "\u201C f\u00FCr " + name + ".";
        return false;
      }
      *target = choice;
    }
  }
  return true;
}

void ApplyCommandLineSettings(Main& main, const CommandLineSettings& settings) {
  for (const auto& [index, text] : settings.ftpFields) {
    // at() throws for an index outside FtpTB; ReadCommandLineSettings writes only indices 0 to 3.
    main.FtpTB.at(static_cast<std::size_t>(index)).SetText(text);
  }
  // -1 means the option was absent, so the stored choice stays selected.
  if (settings.updateType >= 0) main.UpdateTypOpt.Select(settings.updateType);
  if (settings.accessType >= 0) main.AccessTypOpt.Select(settings.accessType);
  if (settings.linkType >= 0) main.LinkTypOpt.Select(settings.linkType);
  // Unset optionals leave the stored echo address and certificate file alone; a set empty string
  // is passed on as it is.
  if (settings.echoUrl) main.SetEchoUrl(*settings.echoUrl);
  if (settings.caFile) main.SetCaFile(*settings.caFile);
}

}  // namespace telvira
