#pragma once
// The running program as the desktop knows it: name, version, program file, command line, the
// user's folders, and whether another instance of it already runs for this user. The latter is
// a lock file "<Title>.lock" in the user's runtime folder (else "<Title>-<user id>.lock" in the
// temporary folder), held for as long as this object lives; the lock of a crashed instance does
// not count.
#include <QLockFile>
#include <QString>
#include <memory>
#include <string>

#include "runtime/App.h"

namespace zk::qt {

class QtApplication : public ApplicationPort {
 public:
  // Needs the QCoreApplication (program file, arguments). Takes the instance lock at once.
  // folders: the user's folders, as main() found them (UserFoldersOfProcess).
  QtApplication(std::string title, AppVersion version, UserFolders folders);
  ~QtApplication() override;

  std::string Title() const override { return title_; }
  AppVersion Version() const override { return version_; }
  // The program file that really runs (links resolved).
  std::string ExePath() const override;
  // The arguments after the program name, joined by single blanks.
  std::string CommandLine() const override;
  // True when another instance held the lock when this one started.
  bool PrevInstance() const override { return prevInstance_; }
  const UserFolders& Folders() const override { return folders_; }

  // The lock file of a program of this title: in folders.runtime when that is a folder this
  // user may write (absolute, existing, writable), else in the shared temporary folder with the
  // user's id in its name.
  static QString LockFilePath(const std::string& title, const UserFolders& folders);

 private:
  std::string title_;
  AppVersion version_;
  UserFolders folders_;
  std::unique_ptr<QLockFile> lock_;
  bool prevInstance_ = false;
};

}  // namespace zk::qt
