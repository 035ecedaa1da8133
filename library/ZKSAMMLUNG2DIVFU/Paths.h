#pragma once
// The program's own paths. On Windows the path separator is '\\' and the program file ends in
// ".exe". On Linux the path separator is '/', and the program file has no extension: AppExePath
// names the file that really runs, so that an autostart entry works.
#include <string>
#include <string_view>

namespace zk {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// Appends the path separator unless the path already ends in it; "" gives the separator alone.
std::string AddBackslash(std::string_view path);
// Folder of the running program file (App().ExePath()), ending in the separator; "" when the
// program file is unknown, so that AppFolder() + name then stays relative to the current folder.
// A program file replaced while it runs (reported as "<path> (deleted)") counts by its path.
std::string AppFolder();
// Full path of the running program file: AppFolder + its name; Windows: AppFolder + its name
// without its extension + ".exe"; Linux adds no ".exe".
std::string AppExePath();

}  // namespace zk
