#include "QtSettingsStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QVariant>
#include <utility>

#include "QtText.h"

namespace zk::qt {
namespace {

// The application name as one harmless path element.
QString FolderName(const std::string& app) {
  QString name = ToQString(app);
  name.replace(QLatin1Char('/'), QLatin1Char('_'));
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
    name = QStringLiteral("_");
  }
  return name;
}

QString SettingKey(const std::string& section, const std::string& key) {
  const QString group = ToQString(section);
  return group.isEmpty() ? ToQString(key) : group + QLatin1Char('/') + ToQString(key);
}

// Creates the folder (0700) and an empty file (0600) before the first write, so that the
// login never sits in a file that others may read, not even for a moment. The settings
// writer replaces the file by a new one and keeps the permissions of the file it replaces.
void PrepareFile(const QString& path) {
  const QString folder = QFileInfo(path).absolutePath();
  if (!QDir().exists(folder)) {
    QDir().mkpath(folder);
    ::chmod(QFile::encodeName(folder).constData(), 0700);
  }
  const QByteArray file = QFile::encodeName(path);
  const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
  ::chmod(file.constData(), 0600);
}

}  // namespace

QtSettingsStore::QtSettingsStore(std::string configFolder)
    : configFolder_(std::move(configFolder)) {}

QString QtSettingsStore::FilePath(const std::string& app) const {
  if (configFolder_.empty()) return {};
  const QString name = FolderName(app);
  return ToQString(configFolder_) + QLatin1Char('/') + name + QLatin1Char('/') + name +
         QStringLiteral(".conf");
}

std::string QtSettingsStore::GetSetting(const std::string& app, const std::string& section,
                                        const std::string& key, const std::string& defaultValue) {
  const QString path = FilePath(app);
  if (path.isEmpty() || !QFileInfo::exists(path)) return defaultValue;
  QSettings settings(path, QSettings::IniFormat);
  const QVariant value = settings.value(SettingKey(section, key));
  if (!value.isValid()) return defaultValue;
  // A value edited by hand as "a, b" reads as a list; give it back as one text.
  if (value.typeId() == QMetaType::QStringList) {
    return ToStdString(value.toStringList().join(QStringLiteral(", ")));
  }
  return ToStdString(value.toString());
}

void QtSettingsStore::SaveSetting(const std::string& app, const std::string& section,
                                  const std::string& key, const std::string& value) {
  const QString path = FilePath(app);
  if (path.isEmpty()) return;
  PrepareFile(path);
  QSettings settings(path, QSettings::IniFormat);
  settings.setValue(SettingKey(section, key), ToQString(value));
  settings.sync();
  // Whatever the writer did, the file stays the owner's alone.
  ::chmod(QFile::encodeName(path).constData(), 0600);
}

}  // namespace zk::qt
