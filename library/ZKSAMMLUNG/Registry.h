#pragma once
// The registry as a per-user file store: hives, key paths (backslash-separated, names
// compared without regard to case), values with a type code and bytes. String types (1, 2, 7)
// carry one terminating NUL that writing adds and reading removes. No operation reports an
// error: a missing key or value gives an empty result.
#include <cstdint>
#include <string>

namespace zk {

inline constexpr std::uint32_t kHkeyCurrentUser = 0x80000001u;
inline constexpr std::uint32_t kHkeyLocalMachine = 0x80000002u;
inline constexpr std::uint32_t kRegSz = 1, kRegExpandSz = 2, kRegBinary = 3, kRegDword = 4,
                               kRegMultiSz = 7;

bool RegValueExists(std::uint32_t hive, const std::string& keyPath, const std::string& valueName);
std::string RegReadString(std::uint32_t hive, const std::string& keyPath,
                          const std::string& valueName);
void RegWriteValue(std::uint32_t hive, const std::string& keyPath, const std::string& valueName,
                   const std::string& data, std::uint32_t type);
void RegRemoveValue(std::uint32_t hive, const std::string& keyPath, const std::string& valueName);

// The store's file: $ZK_REGISTRY_FILE when set, else $XDG_CONFIG_HOME (or ~/.config) +
// "/Brisolde/registry.reg".
std::string RegistryFilePath();

}  // namespace zk
