#pragma once
// The platform's part of the profile functions (Profile.h): one value of one file. Linux:
// posix/ProfileFile.cpp; Windows: win/Profile.cpp. file is never empty.
#include <string>

namespace zk {

std::string ReadProfileValue(const std::string& file, const std::string& section,
                             const std::string& key, const std::string& defaultValue);
void WriteProfileValue(const std::string& file, const std::string& section, const std::string& key,
                       const std::string& value);

}  // namespace zk
