/*
 * Defines the observer's three value options (--host, --interval, --csv), checks their values into
 * CommandLineSettings, and later puts those settings into the form's controls.
 * ReadCommandLineSettings works on the parsed option map before any logic exists.
 * ApplyCommandLineSettings runs after the form has loaded its stored settings, so a field left at
 * its "as stored" value (empty host, position -1, csvLog false) changes nothing. The spec and
 * desktop settings give the front its help texts, tray behaviour and console mode, and
 * TraceLogLines ties the result log to a test's trace.
 */
#include "HostorixCommandLine.h"

#include <cstdio>

#include "Common.h"
#include "HostEntry.h"
#include "Settings.h"

namespace hostorix {
namespace {

constexpr char kHost[] = "--host";
constexpr char kInterval[] = "--interval";
constexpr char kCsv[] = "--csv";

// "10, 15, ..., 3600".
std::string IntervalChoices() {
  // A separator goes only between items, so the list neither starts nor ends with one: seconds 10
  // and 15 give "10, 15".
  std::string choices;
  for (const std::int32_t s : IntervalSeconds())
    choices += (choices.empty() ? "" : ", ") + std::to_string(s);
  return choices;
}

}  // namespace

std::vector<zk::ValueOption> CommandLineOptions() {
  return {{kHost, "NAME",
           "diesen Server beobachten: Name, Name:Port, IPv4[:Port] oder [IPv6][:Port], ohne Port "
           "80 (wird gespeichert)"},
          {kInterval, "SEK",
           "Abstand der Tests in Sekunden: " + IntervalChoices() + " (wird gespeichert)"},
          {kCsv, "",
           "jeden Test auch als Zeile von \u201EProtokoll vom <Datum Zeit>.csv\u201C schreiben "
           "(wird gespeichert)"}};
}

bool ReadCommandLineSettings(const std::map<std::string, std::string>& values,
                             CommandLineSettings& settings, std::string& error) {
  if (const auto host = values.find(kHost); host != values.end()) {
    // The host is trimmed before it is checked, so " example " is stored as "example"; a value
    // that is empty after trimming, or still holds a blank, tab or line break inside, is rejected
    // before ParseHostEntry sees it, and the error quotes the value as it was given.
    settings.host = TrimBlanks(host->second);
    if (settings.host.empty() || settings.host.find_first_of(" \t\r\n") != std::string::npos) {
      error = "Ung\u00FCltiger Servername \u201E" + host->second + "\u201C.";
      return false;
    }
    if (!ParseHostEntry(settings.host)) {
      error = MalformedHostText(settings.host) + ".";
      return false;
    }
  }
  // --csv takes no value: its presence in the map alone sets the flag.
  if (values.count(kCsv) != 0) settings.csvLog = true;
  if (const auto interval = values.find(kInterval); interval != values.end()) {
    const auto seconds = IntervalSeconds();
    // The value must equal a listed second count as text, so "60" matches 60 but "060" or "60s"
    // matches nothing and leaves intervalPosition at its -1 default, which gives the error below;
    // the loop does not stop at a match, so a count listed twice would pick its last position.
    for (std::size_t i = 0; i < seconds.size(); ++i) {
      if (std::to_string(seconds[i]) == interval->second) {
        settings.intervalPosition = static_cast<int>(i);
      }
    }
    if (settings.intervalPosition < 0) {
      error = "Unbekannter Abstand \u201E" + interval->second +
              "\u201C; m\u00F6glich sind (in Sekunden): " + IntervalChoices() + ".";
      return false;
    }
  }
  return true;
}

void ApplyCommandLineSettings(Form1& form, const CommandLineSettings& settings) {
  if (!settings.host.empty()) form.ServerNameTB.SetText(settings.host);
  if (settings.intervalPosition >= 0) form.IntervalList.SetListIndex(settings.intervalPosition);
  // Only ticks the box: leaving out --csv never unticks a stored tick.
  if (settings.csvLog) form.CsvLogChk.SetValue(1);
}

zk::CommandLineSpec HostorixCommandLineSpec() {
  zk::CommandLineSpec spec;
  spec.command = "hostorix";
  spec.title = kAppTitle;
  spec.version = kAppVersion;
  spec.summary =
      "Beobachtet Ihren Web-Server: versucht in festen Abständen eine TCP-Verbindung zu Port 80\n"
      "(oder dem Port, den die Host-Angabe nennt) und schreibt die Ergebnisse mit Zeitstempel in\n"
      "ein Protokoll, das am Ende als RTF-Datei im aktuellen Ordner gespeichert wird.";
  spec.headlessHelp =
      "ohne Fenster auf der Konsole laufen: protokolliert sofort, jede Zeile auf der "
      "Standardausgabe; Ende mit SIGTERM oder Strg+C speichert das Protokoll";
  spec.valueOptions = CommandLineOptions();
  return spec;
}

zk::DesktopSettings HostorixDesktopSettings() {
  zk::DesktopSettings settings;
  settings.description = "Die Erreichbarkeit Ihres Web-Servers messen ...";
  settings.iconFile = "hostorix.png";
  // Only a press of the left button on the tray icon brings the window back.
  settings.trayShows = zk::TrayShows::kLeftPress;
  // The status panel has no place on the console: the log lines say the same.
  settings.consoleStatusLines = false;
  return settings;
}

zk::Connection TraceLogLines(ResultLog& log, zk::qt::Trace& trace) {
  return log.onLineAppended.Connect([&trace](const LogLine& line) {
    char colour[16];
    // The colour is cut to its low 24 bits and printed as six upper-case hex digits in stored
    // BBGGRR order, so 0x000000FF gives "0000FF"; the 16-byte buffer holds those six digits and
    // the terminator.
    std::snprintf(colour, sizeof colour, "%06X", line.colour & 0xFFFFFFu);
    trace.Line("log", std::string(colour) + "\t" + line.Text());
  });
}

}  // namespace hostorix
