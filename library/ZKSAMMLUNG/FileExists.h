#pragma once
// The file probe and the counter step of the library.
#include <cstdint>
#include <string>

namespace zk {

// True when a normal file matches the path: hidden files (name starting with "."), folders and
// anything but regular files do not count (a link to a regular file does). "*" (any run of
// characters) and "?" (one character) in the last part act as wildcards; names compare
// case-sensitively. A relative path counts from the current folder. A missing or unreadable
// folder, a path ending in "/" and a malformed path give false, without a message.
bool FileExists(const std::string& path);

// Adds 1 to the counter; at 2147483647 it throws std::overflow_error and leaves it unchanged.
void Increment(std::int32_t& counter);

}  // namespace zk
