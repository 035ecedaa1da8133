#pragma once
// The registry: hives, key paths (backslash-separated, names compared without regard to case),
// values with a type code and bytes. String types (1, 2, 7) carry one terminating NUL that
// writing adds and reading removes. No operation reports an error: a missing key or value gives
// an empty result.
//
// Texts (key paths, value names, data) are UTF-8 here and cross into the registry as
// Windows-1252 bytes, one byte per character ('?' for a character the code page lacks); data
// of any type read back as their bytes decoded from Windows-1252 (a REG_DWORD as the four
// characters of its four bytes, a REG_MULTI_SZ with its inner NULs and the one at its end).
// Hives other than the predefined ones (HKEY_CLASSES_ROOT .. HKEY_CURRENT_CONFIG) are invalid
// handles: nothing is read or written under them.
//
// Windows: the real registry through its ANSI functions (RegOpenKeyExA, RegQueryInfoKeyA,
// RegQueryValueExA, RegCreateKeyA, RegSetValueExA, RegDeleteValueA, RegCloseKey); every key is
// opened and closed within one operation. The bytes are read by the system in its ANSI code page,
// which is Windows-1252 on the systems addressed. Access rights are the system's
// (HKEY_LOCAL_MACHINE needs an administrator; a refused write is lost without notice). Linux: a
// per-user file store; its file format and the handling of a damaged file are described in
// posix/RegistryStore.cpp.
#include <cstdint>
#include <string>

namespace zk {

inline constexpr std::uint32_t kHkeyCurrentUser = 0x80000001u;
inline constexpr std::uint32_t kHkeyLocalMachine = 0x80000002u;
inline constexpr std::uint32_t kRegSz = 1, kRegExpandSz = 2, kRegBinary = 3, kRegDword = 4,
                               kRegMultiSz = 7;

// True when the key holds the value, an empty REG_SZ included.
bool RegValueExists(std::uint32_t hive, const std::string& keyPath, const std::string& valueName);
// The value's data as text; empty when the key or the value is missing.
std::string RegReadString(std::uint32_t hive, const std::string& keyPath,
                          const std::string& valueName);
// Stores data (plus a NUL for the string types) under the value name with the given type,
// creating the key and replacing an older value.
void RegWriteValue(std::uint32_t hive, const std::string& keyPath, const std::string& valueName,
                   const std::string& data, std::uint32_t type);
// Removes the value; a missing value leaves the registry untouched.
void RegRemoveValue(std::uint32_t hive, const std::string& keyPath, const std::string& valueName);

// Linux: the store's file: the running program's registryFile (App().Folders(), UserFolders.h),
// which is $ZK_REGISTRY_FILE when set, else the user's configuration folder +
// "/Brisolde/registry.reg". Created with mode 0600 in a folder created with mode 0700. "" when the
// user has no configuration folder: then nothing is read (every value is missing) and nothing is
// written. Windows: the registry is the system's and has no file; always "" there (UserFolders).
std::string RegistryFilePath();

}  // namespace zk
