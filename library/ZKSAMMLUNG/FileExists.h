#pragma once
// The file probe and the counter step of the library.
#include <cstdint>
#include <string>

namespace zk {

// True when a normal file matches the path. "*" (any run of characters) and "?" (one
// character) in the last part act as wildcards. A relative path counts from the current folder.
// A missing or unreadable folder, a path ending in the separator and a malformed path give
// false, without a message.
// Linux: hidden files (name starting with "."), folders and anything but regular files do not
// count (a link to a regular file does); names compare case-sensitively.
// Windows: a directory listing with the filter for normal files (FindFirstFileW): files that are
// hidden or system files, folders and devices do not count; read-only and archive files do;
// names compare as the file system compares them (without regard to case).
bool FileExists(const std::string& path);

// Gives a file its normal attributes, so that it can be deleted: Linux makes it writable by its
// owner, Windows sets FILE_ATTRIBUTE_NORMAL. False when that fails.
bool ResetFileAttributes(const std::string& path);
// Deletes the file; false when that fails.
bool RemoveFile(const std::string& path);

// True when new files can be made in the folder. Linux: the folder's write permission
// (access W_OK). Windows, where a folder's read-only attribute says nothing about that: a file
// is made there and deleted again.
bool FolderAcceptsFiles(const std::string& folder);

// Adds 1 to the counter; at 2147483647 it throws std::overflow_error and leaves it unchanged.
void Increment(std::int32_t& counter);

}  // namespace zk
