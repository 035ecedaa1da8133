#pragma once
// What every realisation of the registry (Registry.h) shares: the predefined hives and the
// rules by which a value's text becomes its bytes and back.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "ZKSAMMLUNG/Registry.h"

namespace zk::registry {

struct HiveName {
  std::uint32_t hive;
  const char* name;
};
inline constexpr std::array<HiveName, 5> kHives = {{{0x80000000u, "HKEY_CLASSES_ROOT"},
                                                    {kHkeyCurrentUser, "HKEY_CURRENT_USER"},
                                                    {kHkeyLocalMachine, "HKEY_LOCAL_MACHINE"},
                                                    {0x80000003u, "HKEY_USERS"},
                                                    {0x80000005u, "HKEY_CURRENT_CONFIG"}}};

// The predefined hive's name; nullptr for any other handle value.
const char* NameOfHive(std::uint32_t hive);

// REG_SZ, REG_EXPAND_SZ and REG_MULTI_SZ: stored with one terminating NUL.
bool IsStringType(std::uint32_t type);

// The bytes a text (UTF-8) is stored as: Windows-1252, one byte per character ('?' for one
// the code page lacks), plus the terminating NUL for a string type.
std::string DataBytes(const std::string& text, std::uint32_t type);

// The text (UTF-8) of stored bytes: the terminator of a string type removed (data that lack one
// lose nothing), every byte read as its Windows-1252 character. A REG_MULTI_SZ keeps its inner
// NULs and the one at its end; a REG_DWORD gives the four characters of its four bytes.
std::string TextOfData(std::string_view bytes, std::uint32_t type);

}  // namespace zk::registry
