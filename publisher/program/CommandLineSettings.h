#pragma once
// Telvira's command line, the same in the Linux and the Windows program: the program's own
// options, what they ask for (checked) and how they set the controls.
//
// The options set the login and the choices as if they had been entered in the window (and,
// like those, are stored at the end). The word /AUTOSTART stays the program's command line
// (App().CommandLine()).
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Main.h"
#include "console/CommandLine.h"

namespace telvira {

inline constexpr char kServerOption[] = "--ftp-server";
inline constexpr char kDirectoryOption[] = "--ftp-dir";
inline constexpr char kUserOption[] = "--ftp-user";
inline constexpr char kPasswordFileOption[] = "--ftp-password-file";
inline constexpr char kUpdateOption[] = "--update";
inline constexpr char kAccessOption[] = "--access";
inline constexpr char kLinkOption[] = "--link";
inline constexpr char kCaFileOption[] = "--ca-file";
inline constexpr char kEchoUrlOption[] = "--echo-url";

// The program's own options on the command line.
std::vector<zk::ValueOption> CommandLineOptions();

// The whole command line of Telvira: name, title, version, help texts and its options.
zk::CommandLineSpec TelviraCommandLine();

// What the options ask for, checked: nothing set is left as stored.
struct CommandLineSettings {
  std::map<int, std::string> ftpFields;  // index into Main::FtpTB
  int updateType = -1;                   // 0 automatic, 1 timer
  int accessType = -1;                   // 0 dial-in, 1 router
  int linkType = -1;                     // 0 .CNF link, 1 .TXT include
  std::optional<std::string> echoUrl;    // the echo service's address ("": the built-in one)
  std::optional<std::string> caFile;     // extra trusted certificates, an absolute path
};

// Reads the option values (the password from the file the option names: its first line, of
// at most 4096 bytes). Returns false with a German error text when a value does not fit: a TAB
// in a login field, an echo address that is no http or https address, a certificate file that
// cannot be read.
bool ReadCommandLineSettings(const std::map<std::string, std::string>& values,
                             CommandLineSettings& settings, std::string& error);

// Puts the settings into the controls, as the user would (after the start-up, which loaded
// the stored ones).
void ApplyCommandLineSettings(Main& main, const CommandLineSettings& settings);

}  // namespace telvira
