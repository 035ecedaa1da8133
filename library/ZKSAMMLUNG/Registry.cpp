// The registry's rules that do not depend on where the values live. The values live in the
// real registry on Windows (win/Registry.cpp) and in a per-user file store on Linux
// (posix/RegistryStore.cpp).
#include "ZKSAMMLUNG/Registry.h"

#include "ZKSAMMLUNG/RegistryData.h"
#include "runtime/App.h"
#include "runtime/Cp1252.h"

namespace zk {

namespace registry {

const char* NameOfHive(std::uint32_t hive) {
  for (const auto& h : kHives) {
    if (h.hive == hive) return h.name;
  }
  return nullptr;
}

bool IsStringType(std::uint32_t type) {
  return type == kRegSz || type == kRegExpandSz || type == kRegMultiSz;
}

std::string DataBytes(const std::string& text, std::uint32_t type) {
  std::string bytes = ToCp1252(text);
  if (IsStringType(type)) bytes.push_back('\0');
  return bytes;
}

std::string TextOfData(std::string_view bytes, std::uint32_t type) {
  if (IsStringType(type) && !bytes.empty() && bytes.back() == '\0') bytes.remove_suffix(1);
  return FromCp1252(bytes);
}

}  // namespace registry

std::string RegistryFilePath() { return App().Folders().registryFile; }

}  // namespace zk
