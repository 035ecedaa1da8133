#pragma once
// The run's CSV log: one row per probe, written as the run goes, for a spreadsheet.
//
// The file is UTF-8 with the header row `Zeit;Host;Ergebnis;Verbindungsaufbau (ms)`; fields are
// separated by semicolons (what a German spreadsheet expects) and quoted as RFC 4180 says when
// they hold a semicolon, a quote or a line break. Each row ends with CR LF and is flushed at
// once, so a killed run keeps its rows and a spreadsheet can follow the file while it grows.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/DateTime.h"

namespace hostorix {

inline constexpr const char* kCsvHeader = "Zeit;Host;Ergebnis;Verbindungsaufbau (ms)";

// One probe as the CSV log writes it.
struct CsvRow {
  zk::DateTime time;         // local time of the result
  int utcOffsetSeconds = 0;  // of that local time (east of Greenwich positive)
  std::string host;          // as the user wrote it
  bool reachable = false;
  // The time the connection took; none when the probe failed or nothing measured it.
  std::optional<int> connectMs;
};

// The field as it goes into a row: quoted (quotes doubled) when it holds ';', '"', CR or LF.
std::string CsvField(std::string_view text);

// "2026-12-13T09:05:00+01:00".
std::string IsoTimeWithOffset(const zk::DateTime& time, int utcOffsetSeconds);

// The offset from UTC of a local time of this machine's time zone (TZ), in seconds.
int LocalUtcOffsetSeconds(const zk::DateTime& time);

// The row's four fields, without the line end.
std::string CsvLine(const CsvRow& row);

// The open CSV log of a run.
class CsvLogFile {
 public:
  CsvLogFile() = default;
  ~CsvLogFile();
  CsvLogFile(const CsvLogFile&) = delete;
  CsvLogFile& operator=(const CsvLogFile&) = delete;

  // Creates stem + ".csv" (or "stem (2).csv", ... : an existing file is never replaced) in
  // folder ("" is the current folder) with the header row, opens it for appending and returns
  // its path. Throws std::system_error when the folder cannot take it.
  std::string Create(const std::string& folder, const std::string& stem);
  bool IsOpen() const { return file_ != nullptr; }
  const std::string& Path() const { return path_; }
  // Appends the row and flushes it; false when the write failed.
  bool Append(const CsvRow& row);

 private:
  std::FILE* file_ = nullptr;
  std::string path_;
};

}  // namespace hostorix
