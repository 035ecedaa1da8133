#pragma once
// A local date and time as the clock reports it, and the patterns the programs format it with.
#include <cstdint>
#include <string>
#include <string_view>

namespace zk {

struct DateTime {
  int year = 1970;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  bool operator==(const DateTime&) const = default;
};

// Formats with the pattern letters the programs use: "yyyy" (four-digit year), "yy", "mm"
// (month, or minutes right after an hour field and its separator), "nn" (minutes), "dd", "hh"
// (00-23), "ss". Everything else is copied. Examples: "yyyy.mm.dd hh:mm:ss " and
// "dd.mm.yyyy hh-mm-ss".
std::string FormatDateTime(const DateTime& dt, std::string_view pattern);

// Days since 1970-01-01 of a calendar date (proleptic Gregorian), for day differences.
std::int64_t DayNumber(int year, int month, int day);

}  // namespace zk
