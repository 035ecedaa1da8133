/*
 * Turns a DateTime into text by a letter pattern, and a calendar date into a running day count.
 * FormatDateTime scans the pattern left to right. DayNumber works in 400-year cycles.
 */
#include "DateTime.h"

#include <cstdio>

namespace zk {
namespace {

std::string Two(int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

}  // namespace

std::string FormatDateTime(const DateTime& dt, std::string_view p) {
  std::string out;
  bool afterHour = false;  // "mm" following an hour field means minutes
  std::size_t i = 0;
  // Tokens are tried longest first, so "yyyy" wins over "yy". A token cut short by the pattern's
  // end never matches, and its letters are copied.
  auto at = [&](std::string_view tok) { return p.substr(i, tok.size()) == tok; };
  while (i < p.size()) {
    if (at("yyyy")) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "%04d", dt.year);
      out += buf;
      i += 4;
    } else if (at("yy")) {
      out += Two(dt.year % 100);
      i += 2;
    } else if (at("mm")) {
      // In "dd.mm.yyyy hh-mm-ss" the first "mm" is the month and the second is the minute: only
      // "hh" sets the flag, and "dd" or "ss" clear it.
      out += afterHour ? Two(dt.minute) : Two(dt.month);
      i += 2;
    } else if (at("nn")) {
      out += Two(dt.minute);
      i += 2;
    } else if (at("dd")) {
      out += Two(dt.day);
      i += 2;
      afterHour = false;
    } else if (at("hh")) {
      out += Two(dt.hour);
      i += 2;
      afterHour = true;
    } else if (at("ss")) {
      out += Two(dt.second);
      i += 2;
      afterHour = false;
    } else {
      out.push_back(p[i]);
      ++i;
    }
  }
  return out;
}

std::int64_t DayNumber(int year, int month, int day) {
  // Howard Hinnant's days_from_civil.
  const std::int64_t y = static_cast<std::int64_t>(year) - (month <= 2 ? 1 : 0);
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t mp = (month + 9) % 12;
  const std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 2000-03-01: y=2000, era=5, yoe=0, mp=0, doy=0, doe=0, so the result is 5*146097-719468 =
  // 11017.
  return era * 146097 + doe - 719468;
}

}  // namespace zk
