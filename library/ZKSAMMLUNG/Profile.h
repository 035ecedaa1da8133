#pragma once
// Private profile (.ini) files: [section] lines and key=value lines, section and key names
// compared without regard to case. Written atomically under a file lock, so a crash never
// leaves a torn file and two programs writing the same file lose no key.
#include <string>

namespace zk {

// A non-empty fileName becomes the current profile file; every call works on the current one.
// Returns the stored value (at most 32766 characters) or the default when section or key is
// missing.
std::string ReadIniValue(const std::string& section, const std::string& key,
                         const std::string& defaultValue, const std::string& fileName);
void WriteIniValue(const std::string& section, const std::string& key, const std::string& value,
                   const std::string& fileName);

// The current profile file (empty until a call names one).
const std::string& CurrentIniFile();
// Forgets the current profile file (for tests).
void ResetCurrentIniFile();

}  // namespace zk
