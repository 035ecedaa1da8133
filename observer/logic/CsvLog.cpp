/*
 * Turns probe results into semicolon-separated rows and appends them to a log file. CsvLine joins
 * the ISO time with its UTC offset, the quoted host, the result and the connect time.
 * LocalUtcOffsetSeconds supplies that offset. CsvLogFile::Create claims a new file with the
 * header, and Append then writes and flushes one row at a time.
 */
#include "CsvLog.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <system_error>

#include "ZKSAMMLUNG2DIVFU/NewFile.h"

namespace hostorix {

std::string CsvField(std::string_view text) {
  // Only fields with a separator, quote or line break are quoted; a"b becomes "a""b".
  if (text.find_first_of(";\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

std::string IsoTimeWithOffset(const zk::DateTime& time, int utcOffsetSeconds) {
  const char sign = utcOffsetSeconds < 0 ? '-' : '+';
  // Works from the absolute value: -5400 s gives sign '-' and 90 minutes, printed as -01:30.
  const int minutes = std::abs(utcOffsetSeconds) / 60;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", time.year, time.month,
                time.day, time.hour, time.minute, time.second, sign, minutes / 60, minutes % 60);
  return buf;
}

int LocalUtcOffsetSeconds(const zk::DateTime& time) {
  std::tm local{};
  local.tm_year = time.year - 1900;
  local.tm_mon = time.month - 1;
  local.tm_mday = time.day;
  local.tm_hour = time.hour;
  local.tm_min = time.minute;
  local.tm_sec = time.second;
  local.tm_isdst = -1;
  const std::time_t t = std::mktime(&local);  // normalises the wall time of that moment
  if (t == static_cast<std::time_t>(-1)) return 0;
    // The same wall time read as UTC, less the moment itself, is the offset.
#ifdef _WIN32
  const std::time_t wallAsUtc = _mkgmtime(&local);
#else
  const std::time_t wallAsUtc = timegm(&local);
#endif
  if (wallAsUtc == static_cast<std::time_t>(-1)) return 0;
  // For 10:00 local in a zone one hour east, t is 09:00 UTC and wallAsUtc is 10:00 UTC, so the
  // offset is 3600.
  return static_cast<int>(wallAsUtc - t);
}

std::string CsvLine(const CsvRow& row) {
  std::string line = IsoTimeWithOffset(row.time, row.utcOffsetSeconds);
  line += ';' + CsvField(row.host);
  line += ';';
  line += row.reachable ? "online" : "nicht erreichbar";
  line += ';';
  // Failed or unmeasured probes leave the last field empty, so every row keeps four fields.
  if (row.reachable && row.connectMs) line += std::to_string(*row.connectMs);
  return line;
}

CsvLogFile::~CsvLogFile() {
  if (file_ != nullptr) std::fclose(file_);
}

std::string CsvLogFile::Create(const std::string& folder, const std::string& stem) {
  // The header alone claims the name in one step; the rows are appended to that file.
  const std::string path =
      zk::WriteNewFileSafely(folder, stem, ".csv", std::string(kCsvHeader) + "\r\n", 0644);
  std::FILE* file = std::fopen(path.c_str(), "ab");
  if (file == nullptr) throw std::system_error(errno, std::generic_category(), path);
  // The previous file is closed only after the new one opened, so a throwing Create leaves the old
  // log in place.
  if (file_ != nullptr) std::fclose(file_);
  file_ = file;
  path_ = path;
  return path;
}

bool CsvLogFile::Append(const CsvRow& row) {
  if (file_ == nullptr) return false;
  const std::string line = CsvLine(row) + "\r\n";
  const bool written = std::fwrite(line.data(), 1, line.size(), file_) == line.size();
  // Flushes even after a short write; true needs both to succeed.
  return std::fflush(file_) == 0 && written;
}

}  // namespace hostorix
