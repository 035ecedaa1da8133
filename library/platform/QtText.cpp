/*
 * Copies the text character by character, turning each CR or CR LF pair into one LF; every other
 * character, LF included, passes unchanged.
 */
#include "QtText.h"

namespace zk::qt {

QString NormalizeLineBreaks(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c == QLatin1Char('\r')) {
      out.append(QLatin1Char('\n'));
      // "a\r\nb" gives "a\nb": the LF after a CR is skipped.
      if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) ++i;
    } else {
      out.append(c);
    }
  }
  return out;
}

}  // namespace zk::qt
