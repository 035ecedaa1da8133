#pragma once
// The running program: its name, version, program file, command line, whether another
// instance of it runs, and the user's folders it works with. One per process; main() installs
// the real one, tests a fake.
#include <string>

#include "UserFolders.h"

namespace zk {

struct AppVersion {
  int major = 0;
  int minor = 0;
  int revision = 0;
};

class ApplicationPort {
 public:
  virtual ~ApplicationPort() = default;
  // The program's fixed name ("Telvira", "Hostorix"): message box titles, autostart entry.
  virtual std::string Title() const = 0;
  virtual AppVersion Version() const = 0;
  // Full path of the running program file.
  virtual std::string ExePath() const = 0;
  // The arguments after the program name, joined by single blanks.
  virtual std::string CommandLine() const = 0;
  virtual bool PrevInstance() const = 0;
  // The user's folders, worked out once when the program started (UserFolders.h).
  virtual const UserFolders& Folders() const = 0;
};

// The installed application; a default one (program file from /proc/self/exe, empty title,
// version 0.0.0, no command line, no other instance, no folders: it reads no environment) until
// SetApp is called.
ApplicationPort& App();
// Installs app (not owned) as the running program; nullptr restores the default.
void SetApp(ApplicationPort* app);

// The default realisation, also useful to derive from.
class ProcessApplication : public ApplicationPort {
 public:
  ProcessApplication(std::string title, AppVersion version, std::string commandLine = {},
                     bool prevInstance = false, UserFolders folders = {});
  std::string Title() const override { return title_; }
  AppVersion Version() const override { return version_; }
  std::string ExePath() const override;
  std::string CommandLine() const override { return commandLine_; }
  bool PrevInstance() const override { return prevInstance_; }
  void SetPrevInstance(bool v) { prevInstance_ = v; }
  const UserFolders& Folders() const override { return folders_; }

 private:
  std::string title_;
  AppVersion version_;
  std::string commandLine_;
  bool prevInstance_;
  UserFolders folders_;
};

}  // namespace zk
