#pragma once
// Private profile (.ini) files: [section] lines and key=value lines, section and key names
// compared without regard to case. Written atomically under a file lock, so a crash never
// leaves a torn file and two programs writing the same file lose no key. The format rules and
// the file's encoding are described in posix/ProfileFile.cpp.
//
// Windows: the system's own profile functions (GetPrivateProfileStringA,
// WritePrivateProfileStringA), texts crossing as Windows-1252. What the system does differs in
// small points: it keeps its own lock and cache of the file (no lock file, and the file is
// written in place, not atomically), a file name without a folder means a file in the Windows
// folder, a value in double or single quotes is read without them, and a file is read in the
// system's ANSI code page (or UTF-16 with its byte-order mark), never as UTF-8.
#include <string>

namespace zk {

// A non-empty fileName becomes the current profile file; every call works on the current one.
// Returns the stored value with the blanks around it removed (at most 32766 characters; an
// existing key with an empty value gives ""), or the default when the file, the section or the
// key is missing or the file cannot be read. Reading never changes the file.
std::string ReadIniValue(const std::string& section, const std::string& key,
                         const std::string& defaultValue, const std::string& fileName);
// Stores value under section and key, creating file (mode 0644 less the umask), section and key
// as needed and keeping every other line as it was. A write that cannot be done (missing
// folder, no permission, full disk, a file that cannot be read) is lost without notice and
// leaves the file as it was.
void WriteIniValue(const std::string& section, const std::string& key, const std::string& value,
                   const std::string& fileName);

// The current profile file (empty until a call names one).
const std::string& CurrentIniFile();
// Forgets the current profile file (for tests).
void ResetCurrentIniFile();

}  // namespace zk
