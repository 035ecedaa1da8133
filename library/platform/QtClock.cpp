/*
 * Supplies the local date and time and formats them with the locale's own patterns. The time
 * format is stripped of zone fields and the date format is given a four-digit year. Now works to
 * whole seconds.
 */
#include "QtClock.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include "QtText.h"

namespace zk::qt {
namespace {

// Removes the runs of the pattern letter outside quoted text, and reports whether any of the
// letters in `needed` remain there.
QString RemoveField(const QString& format, QChar field, const QString& needed, bool* hasNeeded) {
  QString out;
  bool quoted = false;
  *hasNeeded = false;
  // Quote characters and everything between them are kept; outside quotes the field letter is
  // dropped. For example, "h:mm:ss t" becomes "h:mm:ss ", trimmed to "h:mm:ss", and hasNeeded is
  // true.
  for (const QChar c : format) {
    if (c == QLatin1Char('\'')) {
      quoted = !quoted;
    } else if (!quoted) {
      if (c == field) continue;
      if (needed.contains(c)) *hasNeeded = true;
    }
    out.append(c);
  }
  return out.trimmed();
}

}  // namespace

QString TimeFormatWithoutZone(const QLocale& locale) {
  bool hasFields = false;
  const QString format = RemoveField(locale.timeFormat(QLocale::LongFormat), QLatin1Char('t'),
                                     QStringLiteral("hHms"), &hasFields);
  return hasFields ? format : QStringLiteral("hh:mm:ss");
}

QString ShortDateFormatFullYear(const QLocale& locale) {
  QString format = locale.dateFormat(QLocale::ShortFormat);
  // Replaces every "yy": "dd.MM.yy" becomes "dd.MM.yyyy", while a format that already has "yyyy"
  // is left alone.
  if (!format.contains(QLatin1String("yyyy"))) format.replace(QLatin1String("yy"), "yyyy");
  return format;
}

DateTime QtClock::Now() const {
  const QDateTime now = QDateTime::currentDateTime();
  const QDate d = now.date();
  const QTime t = now.time();
  // Milliseconds are dropped.
  return {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()};
}

std::string QtClock::SystemTimeText(const DateTime& dt) const {
  const QTime time(dt.hour, dt.minute, dt.second);
  return ToStdString(locale_.toString(time, TimeFormatWithoutZone(locale_)));
}

std::string QtClock::SystemDateText(const DateTime& dt) const {
  const QDate date(dt.year, dt.month, dt.day);
  return ToStdString(locale_.toString(date, ShortDateFormatFullYear(locale_)));
}

}  // namespace zk::qt
