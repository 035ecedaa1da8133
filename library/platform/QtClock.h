#pragma once
// The local date and time, and the time of day in the desktop's own format.
#include <QLocale>
#include <QString>
#include <string>
#include <utility>

#include "runtime/Ports.h"

namespace zk::qt {

class QtClock : public ClockPort {
 public:
  // locale: whose time format SystemTimeText uses; the desktop's by default.
  explicit QtClock(QLocale locale = QLocale::system()) : locale_(std::move(locale)) {}
  DateTime Now() const override;
  // The time of day in the locale's time format with seconds, without a time-zone name.
  std::string SystemTimeText(const DateTime& dt) const override;
  // The date in the locale's short date format, with a four-digit year.
  std::string SystemDateText(const DateTime& dt) const;

 private:
  QLocale locale_;
};

// The locale's long time format with every time-zone field ("t", "tt", ...) removed, or
// "hh:mm:ss" where that leaves no hour, minute or second field.
QString TimeFormatWithoutZone(const QLocale& locale);
// The locale's short date format; a two-digit year field becomes four digits.
QString ShortDateFormatFullYear(const QLocale& locale);

}  // namespace zk::qt
