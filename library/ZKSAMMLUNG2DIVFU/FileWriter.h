#pragma once
// Writing a text as the whole content of a file.
#include <string>
#include <string_view>
#include <system_error>

namespace zk {

// Writes content (UTF-8) as Windows-1252 bytes ('?' for characters the code page lacks), with
// no byte-order mark or terminator. Mode 1 keeps an existing file and writes under the first
// free numbered name (bericht(1).rtf, bericht(2).rtf, ...); any other mode replaces the file,
// a read-only or hidden one included: the old entry is deleted (a symbolic link itself, never
// what it points to; a folder is not deleted) and a new file is created. A file-system failure
// throws std::system_error whose what() names the path and the reason; when deleting worked and
// creating failed, the old file is gone.
void WriteStringToFile(const std::string& path, std::string_view content, int mode);

}  // namespace zk
