#pragma once
// The platform's part of the journal (Journal.h): the journal's file, its lock and its folder.
// Linux: posix/JournalFile.cpp (open, flock, fdatasync, dirent); Windows: win/JournalFile.cpp
// (CreateFileW with FILE_SHARE_DELETE, so that the file can be renamed and deleted while it is
// open; LockFileEx; FlushFileBuffers; FindFirstFileW).
//
// A file is a descriptor (Linux) or a HANDLE (Windows) as a number; kNoFile is none.
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace hostorix::journal {

using FileId = std::intptr_t;
inline constexpr FileId kNoFile = -1;

long CurrentProcessId();
std::string Join(const std::string& folder, const std::string& name);
// Makes the folder and its missing parents (mode 0700 on Linux).
std::error_code MakeFolders(const std::string& folder);
bool Exists(const std::string& path);
// The names of the folder's entries (none when it cannot be listed).
std::vector<std::string> ListNames(const std::string& folder);

// Creates a new file for appending (mode 0600 on Linux); the error is std::errc::file_exists
// when the name is taken.
FileId CreateNew(const std::string& path, std::error_code& error);
// Takes the exclusive lock of the journal without waiting; false when another holds it.
bool LockNow(FileId file);
bool WriteAll(FileId file, std::string_view bytes);
bool SyncData(FileId file);
// Cuts the file to size bytes; the next write goes to its end.
bool Truncate(FileId file, std::uint64_t size);
bool ReadAll(FileId file, std::string& bytes);
void Close(FileId file);

// Renames or deletes a file that this process holds open.
std::error_code Rename(const std::string& from, const std::string& to);
void Remove(const std::string& path);

// The file at path, opened and locked for this process: kNoFile when its run still holds it,
// it cannot be opened, or it was removed or replaced in between (another start recovered it).
FileId OpenAbandoned(const std::string& path);

std::error_code LastError();

}  // namespace hostorix::journal
