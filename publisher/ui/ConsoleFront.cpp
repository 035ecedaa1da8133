#include "ConsoleFront.h"

#include <QTimer>
#include <cstddef>
#include <fstream>
#include <string>
#include <utility>

#include "Main.h"
#include "Program.h"
#include "ZKSAMMLUNG2DIVFU/Version.h"
#include "console/Console.h"
#include "console/ConsoleLifetime.h"
#include "console/ConsoleWindow.h"
#include "platform/QtSettingsStore.h"
#include "platform/QtText.h"
#include "platform/bindings/Bindings.h"
#include "runtime/App.h"

namespace telvira::ui {
namespace {

constexpr char kServer[] = "--ftp-server";
constexpr char kDirectory[] = "--ftp-dir";
constexpr char kUser[] = "--ftp-user";
constexpr char kPasswordFile[] = "--ftp-password-file";
constexpr char kUpdate[] = "--update";
constexpr char kAccess[] = "--access";
constexpr char kLink[] = "--link";

// The longest first line a password file may have. A file that holds no line end that soon
// (a device such as /dev/zero, a binary file) is no password file, and reading it whole could
// take all the memory there is.
constexpr std::size_t kMaxPasswordLine = 4096;

enum class FirstLine { kRead, kUnreadable, kTooLong };

// The first line of the file, without its line end (LF or CR LF).
FirstLine ReadFirstLine(const std::string& path, std::string& line) {
  // The path string is passed on as it is. Binary mode keeps a CR in the line, and it is stripped
  // below.
  std::ifstream file(path, std::ios::binary);
  if (!file) return FirstLine::kUnreadable;
  line.clear();
  char c = 0;
  // Stops at the first LF or at the end of the file; the size check before each append keeps the
  // line from growing past one byte over the limit.
  while (file.get(c) && c != '\n') {
    // One byte more than the longest line may be its CR.
    if (line.size() > kMaxPasswordLine) return FirstLine::kTooLong;
    line += c;
  }
  // Failbit together with eofbit is the normal end of a last line without LF; failbit without
  // eofbit is a read error.
  if (file.bad() || (file.fail() && !file.eof())) return FirstLine::kUnreadable;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // A 4096-byte line ending in CR LF passes: the CR made 4097 in the loop and was dropped above.
  return line.size() > kMaxPasswordLine ? FirstLine::kTooLong : FirstLine::kRead;
}

// The position of value among the two choices, or -1.
int Choice(const std::string& value, const char* first, const char* second) {
  if (value == first) return 0;
  if (value == second) return 1;
  return -1;
}

}  // namespace

// Seven options, each with its value placeholder and German help text.
std::vector<zk::ValueOption> CommandLineOptions() {
  return {
      {kServer, "NAME", "Name des FTP-Servers"},
      {kDirectory, "VERZ", "FTP-Verzeichnis (leer: das Startverzeichnis)"},
      {kUser, "NAME", "FTP-Benutzername"},
      {kPasswordFile, "DATEI", "FTP-Passwort aus der ersten Zeile dieser Datei"},
      {kUpdate, "auto|timer", "IP-Update automatisch bei jeder Änderung oder alle 30 s"},
      {kAccess, "einwahl|router", "Internetzugang über Einwahl oder (DSL-)Router"},
      {kLink, "cnf|txt", "Link auf .CNF-Datei oder SSI auf .TXT-Datei"},
  };
}

bool ReadCommandLineSettings(const std::map<std::string, std::string>& values,
                             CommandLineSettings& settings, std::string& error) {
  for (const auto& [name, value] : values) {
    // Each option writes only its own field, so the map's name order does not change the result.
    if (name == kServer) {
      // FtpTB indices: 0 server, 1 directory, 2 user, 3 password.
      settings.ftpFields[0] = value;
    } else if (name == kDirectory) {
      settings.ftpFields[1] = value;
    } else if (name == kUser) {
      settings.ftpFields[2] = value;
    } else if (name == kPasswordFile) {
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
      // An empty first line is stored as an empty password.
      settings.ftpFields[3] = password;
    } else {
      int* target = nullptr;
      int choice = -1;
      if (name == kUpdate) {
        target = &settings.updateType;
        choice = Choice(value, "auto", "timer");
      } else if (name == kAccess) {
        target = &settings.accessType;
        choice = Choice(value, "einwahl", "router");
      } else if (name == kLink) {
        target = &settings.linkType;
        choice = Choice(value, "cnf", "txt");
      }
      // Names that are not this program's options are skipped, not refused.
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
    // at() throws if an index is outside FtpTB.
    main.FtpTB.at(static_cast<std::size_t>(index)).SetText(text);
  }
  // -1 means the option was absent, so the stored choice stays.
  if (settings.updateType >= 0) main.UpdateTypOpt.Select(settings.updateType);
  if (settings.accessType >= 0) main.AccessTypOpt.Select(settings.accessType);
  if (settings.linkType >= 0) main.LinkTypOpt.Select(settings.linkType);
}

int RunConsole(Services services, const CommandLineSettings& settings, int tickMs) {
  // The message box, status bar and desktop all write through this one ConsoleOutput.
  zk::qt::ConsoleOutput out;
  zk::qt::ConsoleMessageBox messages(out, services.clock);
  zk::qt::ConsoleStatusBar statusBar(out, services.clock);
  zk::qt::ConsoleDesktop desktop(out, messages);
  zk::ForwardedFormEvents events;
  zk::qt::ConsoleWindow window(events);
  zk::qt::ConsoleLifetime lifetime(window, messages);

  // The end-at-once port ends the console lifetime immediately.
  Main main(MainPorts{window, messages, statusBar, services.eventPump, services.beep,
                      services.clock, services.settings, services.random, desktop,
                      services.inetCtrl, services.ftp, services.addresses,
                      [&lifetime] { lifetime.EndAtOnce(); }});
  // Form events reach Main only from here on; the target is cleared again before main is
  // destroyed.
  events.target = &main;
  main.askBetaReport = false;  // nobody could write the mail here
  main.Tick.interval = tickMs;

  // The start line names the settings file, so a headless user can see where the stored login
  // lives.
  const std::string title = std::string(kProgramName) + zk::VersionString(0, kProgramVersion);
  out.Out(zk::qt::ConsoleStamp(services.clock) + title +
          " ohne Fenster gestartet; Einstellungen: " +
          zk::qt::ToStdString(
              zk::qt::QtSettingsStore(zk::App().Folders().config).FilePath(kProgramName)));
  // Runs the start-up from the stored settings; the options are applied only after it, so they
  // override what was loaded.
  window.Load();
  if (main.Ended()) return 0;  // a second instance: its message said why

  ApplyCommandLineSettings(main, settings);
  // Checked after the options are applied, so a full login given on the command line means no
  // message is shown.
  if (!main.LoginDataComplete()) {
    messages.Show(std::string("Es sind keine FTP-Angaben gespeichert. Bitte im Fenster eintragen "
                              "oder beim Start mit ") +
                      kServer + ", " + kUser + " und " + kPasswordFile + " angeben (" +
                      "telvira --help).",
                  zk::kMsgOkExclamation);
  }

  QTimer tick;
  // Main's Tick is bound to this timer only for the duration of the loop.
  const zk::qt::Binding tickBinding = zk::qt::Bind(main.Tick, &tick);
  const int code = lifetime.Run();
  // Stopped right after the loop, so no tick reaches Main while this function unwinds.
  tick.stop();
  // The end line appears only when the window was unloaded the regular way.
  if (window.IsUnloaded()) {
    out.Out(zk::qt::ConsoleStamp(services.clock) + kProgramName + " beendet.");
  }
  // events outlives main in this scope, so its target is cleared before main goes.
  events.target = nullptr;
  return code;
}

}  // namespace telvira::ui
