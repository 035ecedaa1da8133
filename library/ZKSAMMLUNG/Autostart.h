#pragma once
// Autostart: the program starts when the user logs on.
//
// Windows: the run entry of a program is the value <value name> (type REG_SZ) in the run key
// "SOFTWARE\Microsoft\Windows\CurrentVersion\Run" (or "...\RunOnce" for a run-once entry) of
// HKEY_CURRENT_USER, or of HKEY_LOCAL_MACHINE for all users. Its data are the command line:
// the program path, in double quotes when it holds a blank (unquoted, the system would try
// "C:\Program.exe" first for "C:\Program Files\..."), then the arguments. An entry of either
// form counts as present.
//
// Linux: the run entry of a program is an XDG autostart file "<value name>.desktop" in the user's
// autostart folder (the running program's UserFolders::autostart: $XDG_CONFIG_HOME/autostart,
// else ~/.config/autostart); an all-users entry lives in the system's folder
// (UserFolders::systemAutostart: the first folder of $XDG_CONFIG_DIRS + "/autostart", else
// /etc/xdg/autostart), which only an administrator may write. The entry starts the command line
// it was given: Exec holds the program path and its arguments, each quoted as the desktop-entry
// format asks for (double quotes around an argument with blanks or reserved characters, with
// `"`, "`", "$" and "\" escaped inside, "%" written as "%%").
//
// Run-once entries have no counterpart on Linux: an autostart file cannot remove itself after
// one start without a shell around the program, and an entry that started the program at every
// log-on would be wrong. A run-once request therefore writes nothing, finds nothing and removes
// nothing there.
//
// Both: the older form of autostart is a link file "<program name>.lnk" in the start-up folder
// that the registry's value "Startup" under HKEY_CURRENT_USER\...\Explorer\Shell Folders names;
// InitAutostartCheckBox replaces it by the run entry.
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/Controls.h"
#include "runtime/Ports.h"

namespace zk {

// The switch that marks an automatic start.
inline constexpr const char* kAutostartSwitch = "/AUTOSTART";
// Where the registry keeps the path of the old start-up folder.
inline constexpr const char* kShellFoldersKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
inline constexpr const char* kStartupValue = "Startup";

// "SOFTWARE\Microsoft\Windows\CurrentVersion\Run", or "...\RunOnce" for runOnce.
std::string RunKeyPath(bool runOnce);
// kHkeyLocalMachine for allUsers, else kHkeyCurrentUser.
std::uint32_t AutostartHive(bool allUsers);

#ifndef _WIN32
// The autostart folder: the user's, or the system's for allUsers (no trailing "/"), as
// App().Folders() names them; "" when the user has no configuration folder.
std::string AutostartFolder(bool allUsers);
// The entry's file: AutostartFolder + "/" + valueName + ".desktop"; "" for a run-once entry or
// a value name that cannot be a file name (empty, "." or "..", containing "/" or a NUL).
std::string AutostartFilePath(const std::string& valueName, bool allUsers, bool runOnce);

// One argument of an Exec line, quoted where the desktop-entry format asks for it (before the
// general escaping of the key's value, which DesktopEntryText applies).
std::string QuoteExecArgument(const std::string& argument);
// The whole autostart file for a command line (program path first, then its arguments).
std::string DesktopEntryText(const std::string& name, const std::vector<std::string>& commandLine);

#else
// The data of a run entry: the program path (commandLine's first element), in double quotes
// when it holds a blank, then each argument after a blank (as given).
std::string RunEntryData(const std::vector<std::string>& commandLine);
#endif

// Writes the entry. commandLine holds the program path (absolute) followed by its arguments.
// Linux: atomically, creating the autostart folder if needed; returns false, writing nothing,
// for a run-once entry, an unusable value name, an empty or relative program path, text that is
// not UTF-8, or when the file cannot be written (for example the system folder without
// permission). Windows: RegWriteValue of RunEntryData; returns false for an empty value name or
// program path, or when the value does not read back as written (for example HKEY_LOCAL_MACHINE
// without permission).
bool SetAutostartEntry(const std::string& valueName, const std::vector<std::string>& commandLine,
                       bool allUsers, bool runOnce);
// Deletes the entry (Linux: its file; a folder of that name is left alone). A missing entry is
// no error.
void RemoveAutostartEntry(const std::string& valueName, bool allUsers, bool runOnce);
// Windows: true when the run key holds the value. Linux: true when the entry's file is a
// regular file (or a link to one) that the desktop starts: a
// file with Hidden=true or X-GNOME-Autostart-enabled=false in its [Desktop Entry] group is a
// switched-off entry and does not count, nor does a file without that group.
bool AutostartEntryExists(const std::string& valueName, bool allUsers, bool runOnce);

// The program's own command line for its autostart entry: AppExePath() and "/AUTOSTART".
std::vector<std::string> AutostartCommandLine();

// Sets the check box from the program's autostart entry (App().Title() as value name) and marks
// it initialised with the tag "OK". An old start-up link found in the start-up folder is made
// writable and deleted (failures reported with "Attribute nicht löschbar: " / "Datei nicht
// löschbar: " + path, style 64) and replaced by the run entry: the box is ticked after the tag is
// set, so its click event writes the entry with the program's current path.
void InitAutostartCheckBox(CheckBox& box, MessageBoxPort& messages);
// The check box's click event: nothing before initialisation (empty tag); ticked (any state but
// 0) writes the program's entry, cleared removes it.
void AutostartCheckBoxClicked(CheckBox& box);

}  // namespace zk
