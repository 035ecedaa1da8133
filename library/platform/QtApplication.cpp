#include "QtApplication.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <utility>

#include "QtText.h"

namespace zk::qt {
namespace {

QString SafeName(const std::string& title) {
  QString name = ToQString(title);
  name.replace(QLatin1Char('/'), QLatin1Char('_'));
  if (name.isEmpty() || name.startsWith(QLatin1Char('.'))) name.prepend(QLatin1Char('_'));
  return name;
}

// A running holder keeps an exclusive flock on its lock file for as long as it lives; the
// kernel drops it when the process ends, however it ends.
bool HeldByARunningProcess(const QString& lockPath) {
  const int fd = ::open(QFile::encodeName(lockPath).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

bool IsUsableFolder(const QString& path) {
  if (path.isEmpty() || !QDir::isAbsolutePath(path)) return false;
  const QFileInfo info(path);
  return info.isDir() && info.isWritable();
}

}  // namespace

QString QtApplication::LockFilePath(const std::string& title, const UserFolders& folders) {
  const QString name = SafeName(title);
  const QString runtime = ToQString(folders.runtime);
  if (IsUsableFolder(runtime)) return runtime + QLatin1Char('/') + name + QStringLiteral(".lock");
  // The shared temporary folder: the user's id keeps users apart.
  return QDir::tempPath() + QLatin1Char('/') + name + QLatin1Char('-') +
         QString::number(::getuid()) + QStringLiteral(".lock");
}

QtApplication::QtApplication(std::string title, AppVersion version, UserFolders folders)
    : title_(std::move(title)), version_(version), folders_(std::move(folders)) {
  lock_ = std::make_unique<QLockFile>(LockFilePath(title_, folders_));
  // Only a living holder counts; a lock whose process is gone is taken over at once.
  lock_->setStaleLockTime(0);
  bool locked = lock_->tryLock(0);
  if (!locked && lock_->error() == QLockFile::LockFailedError &&
      !HeldByARunningProcess(lock_->fileName())) {
    // A lock file that no running process holds, and that did not name a dead one either
    // (left half-written by a crash): it does not count.
    lock_->removeStaleLockFile();
    locked = lock_->tryLock(0);
  }
  if (!locked) {
    // Only a running instance counts. Any other failure (a folder without write permission,
    // something that is no lock file in the way) must not keep the program from running: it
    // then counts as the only instance, without a lock.
    prevInstance_ =
        lock_->error() == QLockFile::LockFailedError && HeldByARunningProcess(lock_->fileName());
    lock_.reset();
  }
}

QtApplication::~QtApplication() = default;

std::string QtApplication::ExePath() const {
  return ToStdString(QCoreApplication::applicationFilePath());
}

std::string QtApplication::CommandLine() const {
  QStringList args = QCoreApplication::arguments();
  if (!args.isEmpty()) args.removeFirst();
  return ToStdString(args.join(QLatin1Char(' ')));
}

}  // namespace zk::qt
