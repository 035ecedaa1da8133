// Autostart entries on Windows: values of the registry's run key.
#include "ZKSAMMLUNG/Autostart.h"

#include "ZKSAMMLUNG/Registry.h"

namespace zk {

std::string RunEntryData(const std::vector<std::string>& commandLine) {
  std::string data;
  for (std::size_t i = 0; i < commandLine.size(); ++i) {
    const std::string& part = commandLine[i];
    if (i > 0) data.push_back(' ');
    // A path with a blank is quoted, so that the system does not start the program named by
    // its part before the blank.
    if (i == 0 && part.find(' ') != std::string::npos) {
      data += "\"" + part + "\"";
    } else {
      data += part;
    }
  }
  return data;
}

bool SetAutostartEntry(const std::string& valueName, const std::vector<std::string>& commandLine,
                       bool allUsers, bool runOnce) {
  if (valueName.empty() || commandLine.empty() || commandLine.front().empty()) return false;
  const std::string data = RunEntryData(commandLine);
  const std::uint32_t hive = AutostartHive(allUsers);
  const std::string key = RunKeyPath(runOnce);
  RegWriteValue(hive, key, valueName, data, kRegSz);
  return RegValueExists(hive, key, valueName) && RegReadString(hive, key, valueName) == data;
}

void RemoveAutostartEntry(const std::string& valueName, bool allUsers, bool runOnce) {
  if (valueName.empty()) return;  // the empty name is the key's default value: never the entry
  RegRemoveValue(AutostartHive(allUsers), RunKeyPath(runOnce), valueName);
}

bool AutostartEntryExists(const std::string& valueName, bool allUsers, bool runOnce) {
  if (valueName.empty()) return false;
  return RegValueExists(AutostartHive(allUsers), RunKeyPath(runOnce), valueName);
}

}  // namespace zk
