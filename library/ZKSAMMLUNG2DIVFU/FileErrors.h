#pragma once
// The file writers' error and the platform's part of WriteStringToFile (FileWriter.h):
// posix/FileWriter.cpp, win/FileWriter.cpp.
#include <string>
#include <string_view>
#include <system_error>

namespace zk {

// Throws std::system_error with code, its what() naming the path and what could not be done
// ("angelegt", "geschrieben", "gelöscht").
[[noreturn]] void ThrowFileError(std::error_code code, const std::string& what,
                                 const std::string& path);

// Removes whatever entry the path names after giving a file its normal attributes; nothing
// when there is none. A folder is not removed. A failure throws (ThrowFileError).
void RemoveExistingEntry(const std::string& path);
// Creates the file new (never writing through an entry that appeared in between) and writes the
// bytes. A failure throws (ThrowFileError).
void CreateFileWithBytes(const std::string& path, std::string_view bytes);

}  // namespace zk
