// Private profile files on Windows: the system's own functions, texts as Windows-1252.
#include <windows.h>

#include <vector>

#include "ZKSAMMLUNG/ProfileFile.h"
#include "runtime/Cp1252.h"

namespace zk {
namespace {

// The profile function's buffer: 32767 characters, the terminating NUL included.
constexpr DWORD kBufferChars = 32767;

// The text as the ANSI function receives it: Windows-1252, up to its first NUL.
std::string Ansi(const std::string& text) {
  std::string bytes = ToCp1252(text);
  return bytes.substr(0, bytes.find('\0'));
}

// A line break would split the line and forge other keys: written as a blank.
std::string OneLine(std::string bytes) {
  for (char& c : bytes) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return bytes;
}

}  // namespace

std::string ReadProfileValue(const std::string& file, const std::string& section,
                             const std::string& key, const std::string& defaultValue) {
  std::vector<char> buffer(kBufferChars, ' ');
  const DWORD n = ::GetPrivateProfileStringA(Ansi(section).c_str(), Ansi(key).c_str(),
                                             Ansi(defaultValue).c_str(), buffer.data(),
                                             kBufferChars, Ansi(file).c_str());
  return FromCp1252(std::string_view(buffer.data(), n < kBufferChars ? n : kBufferChars - 1));
}

void WriteProfileValue(const std::string& file, const std::string& section, const std::string& key,
                       const std::string& value) {
  // No more than a read can give back: longer values are stored cut (the system's function
  // also fails on them in some realisations).
  const std::string stored = OneLine(Ansi(value)).substr(0, kBufferChars - 1);
  ::WritePrivateProfileStringA(OneLine(Ansi(section)).c_str(), OneLine(Ansi(key)).c_str(),
                               stored.c_str(), Ansi(file).c_str());
}

}  // namespace zk
