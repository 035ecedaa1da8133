#pragma once
// Texts cross between the logic (UTF-8 std::string) and Qt (QString) only here.
#include <QString>
#include <string>
#include <string_view>

namespace zk::qt {

inline QString ToQString(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

inline std::string ToStdString(const QString& text) { return text.toStdString(); }

// The system's texts break lines with CR (13); CR LF and LF occur as well. Each of the three
// becomes one line break (LF) for display.
QString NormalizeLineBreaks(const QString& text);

}  // namespace zk::qt
