// Autostart entries on Linux: XDG autostart files.
#include "ZKSAMMLUNG/Autostart.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string_view>
#include <system_error>

#include "ZKSAMMLUNG/AtomicFile.h"
#include "runtime/App.h"
#include "runtime/Cp1252.h"

namespace zk {
namespace {

constexpr std::string_view kDesktopGroup = "[Desktop Entry]";

bool HasControlCharacter(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return true;
  }
  return false;
}

// Text that a desktop entry can hold as a value: UTF-8 without control characters (line
// breaks and tabs included: the entry's own escapes for them are not understood alike by every
// desktop, and no program path needs them).
bool FitsDesktopEntry(std::string_view text) {
  return IsValidUtf8(text) && !HasControlCharacter(text);
}

bool IsUsableValueName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string::npos;
}

// The general escaping of a string value: "\" is written "\\", and a blank at the start "\s"
// (a reader drops the blanks in front of a value).
std::string EscapeValue(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 8);
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '\\') {
      out += "\\\\";
    } else if (c == ' ' && i == 0) {
      out += "\\s";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// Whether an autostart file's [Desktop Entry] group asks the desktop to start it: the group
// is there, and it is neither hidden (the XDG way to switch an entry off) nor disabled by
// the GNOME key.
bool DescribesActiveEntry(std::string_view content) {
  bool inGroup = false, sawGroup = false, active = true;
  while (!content.empty()) {
    const auto newline = content.find('\n');
    const std::string_view line = Trim(content.substr(0, newline));
    content.remove_prefix(newline == std::string_view::npos ? content.size() : newline + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      inGroup = line == kDesktopGroup;
      sawGroup = sawGroup || inGroup;
      continue;
    }
    if (!inGroup) continue;
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = Trim(line.substr(0, equals));
    const std::string_view value = Trim(line.substr(equals + 1));
    if (key == "Hidden" && value == "true") active = false;
    if (key == "X-GNOME-Autostart-enabled" && value == "false") active = false;
  }
  return sawGroup && active;
}

}  // namespace

std::string AutostartFolder(bool allUsers) {
  const UserFolders& folders = App().Folders();
  return allUsers ? folders.systemAutostart : folders.autostart;
}

std::string AutostartFilePath(const std::string& valueName, bool allUsers, bool runOnce) {
  if (runOnce || !IsUsableValueName(valueName)) return {};
  const std::string folder = AutostartFolder(allUsers);
  if (folder.empty()) return {};
  return folder + "/" + valueName + ".desktop";
}

std::string QuoteExecArgument(const std::string& argument) {
  // The reserved characters of the Exec key: an argument holding one of them is quoted.
  static constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  const bool quote = argument.empty() || argument.find_first_of(kReserved) != std::string::npos;
  std::string out;
  out.reserve(argument.size() + 8);
  if (quote) out.push_back('"');
  for (const char c : argument) {
    if (c == '%') {
      out += "%%";  // a single "%" would start a field code
    } else if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) {
      out.push_back('\\');
      out.push_back(c);
    } else {
      out.push_back(c);
    }
  }
  if (quote) out.push_back('"');
  return out;
}

std::string DesktopEntryText(const std::string& name, const std::vector<std::string>& commandLine) {
  std::string exec;
  for (const auto& argument : commandLine) {
    if (!exec.empty()) exec.push_back(' ');
    exec += QuoteExecArgument(argument);
  }
  std::string text;
  text += kDesktopGroup;
  text += "\nType=Application\nName=" + EscapeValue(name) + "\n";
  text += "Comment=Startet " + EscapeValue(name) + " bei der Anmeldung\n";
  text += "Exec=" + EscapeValue(exec) + "\n";
  text += "Terminal=false\nX-GNOME-Autostart-enabled=true\n";
  return text;
}

bool SetAutostartEntry(const std::string& valueName, const std::vector<std::string>& commandLine,
                       bool allUsers, bool runOnce) {
  const std::string path = AutostartFilePath(valueName, allUsers, runOnce);
  if (path.empty() || !FitsDesktopEntry(valueName)) return false;
  if (commandLine.empty() || commandLine.front().empty() || commandLine.front().front() != '/') {
    return false;
  }
  for (const auto& argument : commandLine) {
    if (!FitsDesktopEntry(argument)) return false;
  }
  std::error_code ec;
  std::filesystem::create_directories(AutostartFolder(allUsers), ec);
  return WriteFileAtomically(path, DesktopEntryText(valueName, commandLine), 0644);
}

void RemoveAutostartEntry(const std::string& valueName, bool allUsers, bool runOnce) {
  const std::string path = AutostartFilePath(valueName, allUsers, runOnce);
  if (path.empty()) return;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return;
  ::unlink(path.c_str());  // a failure leaves the entry as it was, unreported
}

bool AutostartEntryExists(const std::string& valueName, bool allUsers, bool runOnce) {
  const std::string path = AutostartFilePath(valueName, allUsers, runOnce);
  if (path.empty()) return false;
  const FileContent content = ReadWholeFile(path, 1024 * 1024);  // regular files only
  return content.status == FileReadStatus::kOk && DescribesActiveEntry(content.bytes);
}

}  // namespace zk
