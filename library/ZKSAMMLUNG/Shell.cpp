#include "ZKSAMMLUNG/Shell.h"

#ifdef _WIN32
#include <windows.h>

#include "runtime/win/WideText.h"
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cctype>
#include <string_view>
#include <vector>

#include "ZKSAMMLUNG/FileExists.h"
#include "ZKSAMMLUNG2DIVFU/Paths.h"
#include "runtime/Maker.h"

namespace zk {
namespace {

bool IsAsciiAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// "www." (any case) followed by at least one more character.
bool IsBareWebHost(std::string_view target) {
  if (target.size() <= 4) return false;
  for (std::size_t i = 0; i < 3; ++i) {
    if (target[i] != 'w' && target[i] != 'W') return false;
  }
  return target[3] == '.';
}

// A URL scheme: a letter, then letters, digits, "+", "-" or ".", then ":".
bool HasScheme(std::string_view target) {
  if (target.empty() || !IsAsciiAlpha(target.front())) return false;
  for (std::size_t i = 1; i < target.size(); ++i) {
    const char c = target[i];
#ifdef _WIN32
    // "C:\data" reaches ':' at i == 1 and gives false, so a drive path goes on to the file check
    // instead of passing as a URL.
    if (c == ':') return i > 1;  // "C:" is a drive, not a scheme
#else
    // Here a single letter before ':' counts, so "a:b" is taken as a URL.
    if (c == ':') return true;
#endif
    if (!IsAsciiAlpha(c) && !IsAsciiDigit(c) && c != '+' && c != '-' && c != '.') return false;
  }
  // A text without ':' has no scheme.
  return false;
}

#ifndef _WIN32
std::string CurrentFolder() {
  std::vector<char> buffer(4096);
  // The buffer doubles from 4096 while getcwd fails, up to at least 1 MiB. If it still fails, the
  // result is empty and a relative path is passed as given.
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (buffer.size() >= (1u << 20)) return {};
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

std::string FileUrl(const std::string& absolutePath) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (const char c : absolutePath) {
    const auto byte = static_cast<unsigned char>(c);
    if (IsAsciiAlpha(c) || IsAsciiDigit(c) || c == '-' || c == '.' || c == '_' || c == '~' ||
        c == '/') {
      url.push_back(c);
    } else {
      url.push_back('%');
      // Each byte becomes two upper-case hex digits, high nibble first. A blank (0x20) becomes
      // "%20", and the UTF-8 pair 0xC3 0xA9 becomes "%C3%A9".
      url.push_back(kHex[byte >> 4]);
      url.push_back(kHex[byte & 0x0F]);
    }
  }
  return url;
}

#endif

}  // namespace

std::string ShellTargetUrl(const std::string& target) {
  if (IsBareWebHost(target)) return "http://" + target;
  if (HasScheme(target)) return target;
  // A NUL would cut the path at the system calls, so such a target is passed on untouched.
  if (target.empty() || target.find('\0') != std::string::npos) return target;
#ifdef _WIN32
  // The shell opens a file or folder by its path: the full path, without a URL around it.
  const std::wstring wide = WideOf(target);
  if (::GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES) {
    // Asked with size 0, the call returns the length the buffer needs, NUL included. The second
    // call returns the length without the NUL, so only got < n means the path was filled.
    const DWORD n = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    std::wstring full(n, L'\0');
    const DWORD got = n == 0 ? 0 : ::GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
    if (got > 0 && got < n) {
      std::string path = Utf8Of(std::wstring_view(full.data(), got));
      for (char& c : path) c = c == '/' ? '\\' : c;  // one kind of separator
      return path;
    }
  }
#else
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    // A relative path that exists is joined to the current folder first.
    if (target.front() == '/') return FileUrl(target);
    const std::string here = CurrentFolder();
    if (!here.empty()) return FileUrl(AddBackslash(here) + target);
  }
#endif
  return target;
}

void ShellOpen(const std::string& target, int showCommand, LauncherPort& launcher) {
  if (target.empty()) return;
  // Show command 0 is sent as 1, the normal window.
  launcher.OpenUrl(ShellTargetUrl(target), showCommand == 0 ? 1 : showCommand);
}

void OpenMakerWebSite(LauncherPort& launcher) { ShellOpen(maker::kWebSite, 3, launcher); }

void OpenPartnerWebSite(LauncherPort& launcher) { ShellOpen(maker::kPartnerWebSite, 0, launcher); }

std::string FindHelpPage(const std::string& path) {
  if (!path.empty() && FileExists(path)) return path;
  for (const char* name : {"hilfe.htm", "index.htm"}) {
    // hilfe.htm is looked for before index.htm.
    if (FileExists(AppFolder() + name)) return AppFolder() + name;
  }
  return {};
}

void ShowHelp(const std::string& path, bool confirm, LauncherPort& launcher,
              MessageBoxPort& messages) {
  const std::string page = FindHelpPage(path);
  if (page.empty()) {
    messages.Show("Die Online-Hilfe konnte leider nicht gefunden werden ...", kMsgOkInformation);
    return;
  }
  ShellOpen(page, 0, launcher);
  if (confirm) {
    messages.Show("HTML-Hilfetext wurde an den Standard-Browser geschickt ...", kMsgOkInformation);
  }
}

}  // namespace zk
