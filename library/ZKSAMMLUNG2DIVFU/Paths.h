#pragma once
// The program's own paths. On Linux the path separator is '/', and the program file has no
// extension: AppExePath names the file that really runs, so that an autostart entry works.
#include <string>
#include <string_view>

namespace zk {

inline constexpr char kPathSeparator = '/';

// Appends the path separator unless the path already ends in it; "" gives "/".
std::string AddBackslash(std::string_view path);
// Folder of the running program file (App().ExePath()), ending in the separator; "" when the
// program file is unknown, so that AppFolder() + name then stays relative to the current folder.
// A program file replaced while it runs (reported as "<path> (deleted)") counts by its path.
std::string AppFolder();
// Full path of the running program file: AppFolder + its name (Linux adds no ".exe").
std::string AppExePath();

}  // namespace zk
