// What a probe result leaves besides the log line: the CSV log's row and the notice of a change.
#include <filesystem>
#include <iostream>
#include <system_error>

#include "Form1.h"
#include "Journal.h"

namespace hostorix {

std::string Form1::CsvNotCreatedText(const std::string& path, const std::string& reason) {
  return "CSV-Protokoll konnte nicht angelegt werden: " + path + " (" + reason + ")";
}

std::string Form1::NoticeTitle(bool reachable) {
  return std::string(kAppTitle) +
         (reachable ? ": Server wieder online" : ": Server nicht erreichbar");
}

std::string Form1::NoticeText(const std::string& host, bool reachable) {
  return reachable ? host + " ist wieder online." : host + " ist nicht erreichbar!";
}

void Form1::RecordProbeResult(bool reachable, std::optional<int> connectMs) {
  const zk::DateTime now = clock_.Now();
  if (CsvLogChk.Value() != 0 && !csvFailed_) {
    if (!csvLog_.IsOpen()) {
      // Beside the RTF log: the current folder, else the fallback folder.
      const std::string stem = LogFileStem(startTime_);
      std::string reason;
      try {
        csvLog_.Create("", stem);
      } catch (const std::system_error& e) {
        reason = e.code().message();
      }
      if (!csvLog_.IsOpen() && !options_.logFallbackFolder.empty()) {
        try {
          csvLog_.Create(options_.logFallbackFolder, stem);
        } catch (const std::system_error&) {
          // the first failure is the one to tell
        }
      }
      if (!csvLog_.IsOpen()) {
        csvFailed_ = true;
        std::error_code ec;
        const auto cwd = std::filesystem::current_path(ec);
        const std::string path = ec ? stem + ".csv" : (cwd / (stem + ".csv")).string();
        // A line of the log (the status panel shows the probe's result right after it).
        const std::string text = CsvNotCreatedText(path, reason);
        WriteLogLine(text, kColourRed);
        SetStatusText(text);
      }
    }
    if (csvLog_.IsOpen()) {
      CsvRow row;
      row.time = now;
      row.utcOffsetSeconds = LocalUtcOffsetSeconds(now);
      row.host = common.ServerName;
      row.reachable = reachable;
      row.connectMs = reachable ? connectMs : std::nullopt;
      if (!csvLog_.Append(row)) {
        std::cerr << kAppTitle << ": CSV-Protokoll: Zeile nicht geschrieben (" << csvLog_.Path()
                  << ")\n";
      }
    }
  }
  const bool changed = common.HaveLastResult && reachable != common.LastResult;
  if (changed && NotifyChk.Value() != 0 && options_.notifier != nullptr) {
    options_.notifier->Notify(NoticeTitle(reachable), NoticeText(common.ServerName, reachable));
  }
}

}  // namespace hostorix
