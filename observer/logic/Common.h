#pragma once
// The observer's run-time state (module `common`) and its fixed values.
#include <array>
#include <cstdint>
#include <string>

#include "runtime/App.h"
#include "runtime/DateTime.h"

namespace hostorix {

// The program's name and the version compiled into it.
inline constexpr const char* kAppTitle = "Hostorix";
inline constexpr zk::AppVersion kAppVersion{1, 0, 11};

// Line colours in the 0x00BBGGRR order.
inline constexpr std::uint32_t kColourBlack = 0x000000;
inline constexpr std::uint32_t kColourBlue = 0xFF0000;  // probe success
inline constexpr std::uint32_t kColourRed = 0x0000FF;   // probe failure

// The probe: the port of a host entry that names none (HostEntry.h).
inline constexpr int kProbePort = 80;
// A pending probe fails when WaitTicks reaches this value: the eighth tick after the tick that
// started it.
inline constexpr std::int32_t kFailAtWaitTicks = 9;

// The settings file and its keys.
inline constexpr const char* kSettingsFileName = "Hostorix.ini";
inline constexpr const char* kSection = "Options";
inline constexpr const char* kKeyInterval = "Interval";
inline constexpr const char* kKeyServer = "Server";
inline constexpr const char* kKeyNoteAll = "NoteAll";
inline constexpr const char* kKeyCsvLog = "CsvLog";
inline constexpr const char* kKeyNotify = "Notify";

// The probe intervals offered in the list, in seconds, separated by single blanks.
inline constexpr const char* kIntervalText = "10 15 30 45 60 90 120 180 240 300 600 900 1800 3600";
inline constexpr int kIntervalCount = 14;
// List position used when the stored one is missing or out of range (60 seconds).
inline constexpr int kDefaultIntervalPosition = 4;
// Shown and probed when no host is stored: obviously fictitious, it shows what to enter.
inline constexpr const char* kPlaceholderHost = "www.ihr-server.example";

// State of the run. Everything starts zero, false or empty; nothing of it is saved.
struct Common {
  std::int16_t IntervalSecs = 0;  // probe interval in seconds
  bool LoggingActive = false;
  std::array<std::int32_t, kIntervalCount> IntervalTable{};  // seconds per list position
  std::int32_t TickCounter = 0;  // ticks since the last probe start, 0 .. IntervalSecs - 1
  std::int32_t WaitTicks = 0;    // ticks counted while a probe is pending
  bool ProbePending = false;
  std::string ServerName;       // the trimmed host entry that is probed, as the user wrote it
  zk::DateTime ProbeStartTime;  // when the pending probe started
  bool HaveMalformed = false;   // the last probe start met a malformed entry, LastMalformed
  std::string LastMalformed;

  bool ToggleBusy = false;      // re-entrancy guard of ToggleLogging
  bool ProbeStartBusy = false;  // re-entrancy guard of StartProbe
  bool HaveLastResult = false;  // a result was reported since the start
  bool LastResult = false;      // the previous result, true = reachable
};

}  // namespace hostorix
