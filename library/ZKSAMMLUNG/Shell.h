#pragma once
// Handing web addresses, mail links and documents to the programs the user chose for them.
// The library never starts a browser or a mail program by name and never runs a shell.
#include <string>

#include "runtime/Ports.h"

namespace zk {

// The desktop's handler for URLs (the Qt side uses QDesktopServices::openUrl). OpenUrl returns
// as soon as the handler has taken the request; it never waits for the started program.
// showCommand is the window show command: 1 normal, 3 maximised (where the handler allows), ...
class LauncherPort {
 public:
  virtual ~LauncherPort() = default;
  virtual void OpenUrl(const std::string& url, int showCommand) = 0;
};

// The URL that a target becomes: a bare "www." host (optionally followed by a port or path)
// gets "http://" in front; a text with a URL scheme ("mailto:", "http:", ...) stays as it is; the
// path of an existing file or folder (absolute, or relative to the current folder) becomes a
// "file://" URL of its absolute path with every byte outside A-Z a-z 0-9 - . _ ~ / percent-encoded
// (Linux), or its full path (Windows, where the shell opens a path as it is); anything else is
// passed as given.
std::string ShellTargetUrl(const std::string& target);

// Opens the target with the desktop's handler; show command 0 means normal (1). An empty
// target opens nothing. A target that cannot be opened is not reported.
void ShellOpen(const std::string& target, int showCommand, LauncherPort& launcher);
// The maker's web site (zk::maker::kWebSite), in a maximised window.
void OpenMakerWebSite(LauncherPort& launcher);
// The partner magazine's web site (zk::maker::kPartnerWebSite), in a normal window.
void OpenPartnerWebSite(LauncherPort& launcher);

// The first help page found of: path (when not empty), AppFolder() + "hilfe.htm",
// AppFolder() + "index.htm" (FileExists: hidden files do not count); empty when none is there.
std::string FindHelpPage(const std::string& path);

// Opens the first help page found of: path (when not empty), AppFolder() + "hilfe.htm",
// AppFolder() + "index.htm" (FileExists: hidden files do not count). None found: the message
// "Die Online-Hilfe konnte leider nicht gefunden werden ..." (style 64) and nothing opens.
// With confirm set, an opened page is followed by "HTML-Hilfetext wurde an den Standard-Browser
// geschickt ..." (style 64).
void ShowHelp(const std::string& path, bool confirm, LauncherPort& launcher,
              MessageBoxPort& messages);

}  // namespace zk
