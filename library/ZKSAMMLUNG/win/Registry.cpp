// The registry on Windows: the system's own, through its ANSI functions.
#include "ZKSAMMLUNG/Registry.h"

#include <windows.h>

#include <vector>

#include "ZKSAMMLUNG/RegistryData.h"
#include "runtime/Cp1252.h"

namespace zk {
namespace {

// The predefined key of a hive's handle value (sign-extended, as the system defines them), or
// nullptr for any other value.
HKEY HiveKey(std::uint32_t hive) {
  if (registry::NameOfHive(hive) == nullptr) return nullptr;
  return reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(hive)));
}

// Closes the key when the operation ends.
class OpenKey {
 public:
  OpenKey() = default;
  ~OpenKey() {
    if (key_ != nullptr) ::RegCloseKey(key_);
  }
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  HKEY* Out() { return &key_; }
  HKEY Get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

const BYTE* BytesOf(const std::string& s) { return reinterpret_cast<const BYTE*>(s.data()); }

}  // namespace

bool RegValueExists(std::uint32_t hive, const std::string& keyPath, const std::string& valueName) {
  const HKEY root = HiveKey(hive);
  if (root == nullptr) return false;
  OpenKey key;
  if (::RegOpenKeyExA(root, ToCp1252(keyPath).c_str(), 0, KEY_QUERY_VALUE, key.Out()) !=
      ERROR_SUCCESS) {
    return false;
  }
  DWORD type = 0, size = 0;
  return ::RegQueryValueExA(key.Get(), ToCp1252(valueName).c_str(), nullptr, &type, nullptr,
                            &size) == ERROR_SUCCESS;
}

std::string RegReadString(std::uint32_t hive, const std::string& keyPath,
                          const std::string& valueName) {
  const HKEY root = HiveKey(hive);
  if (root == nullptr) return {};
  OpenKey key;
  // A key that is missing or cannot be opened (access denied) gives an empty text.
  if (::RegOpenKeyExA(root, ToCp1252(keyPath).c_str(), 0, KEY_QUERY_VALUE, key.Out()) !=
      ERROR_SUCCESS) {
    return {};
  }
  DWORD longest = 0;
  ::RegQueryInfoKeyA(key.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, &longest, nullptr, nullptr);
  const std::string name = ToCp1252(valueName);
  for (int attempt = 0; attempt < 4; ++attempt) {
    std::vector<char> buffer(static_cast<std::size_t>(longest) + 1, ' ');
    DWORD type = 0;
    DWORD size = static_cast<DWORD>(buffer.size());
    const LONG result = ::RegQueryValueExA(key.Get(), name.c_str(), nullptr, &type,
                                           reinterpret_cast<BYTE*>(buffer.data()), &size);
    if (result == ERROR_MORE_DATA) {
      // The value grew since the key was asked (another program wrote it): ask again.
      longest = size;
      continue;
    }
    if (result != ERROR_SUCCESS || size > buffer.size()) return {};
    return registry::TextOfData(std::string_view(buffer.data(), size), type);
  }
  return {};
}

void RegWriteValue(std::uint32_t hive, const std::string& keyPath, const std::string& valueName,
                   const std::string& data, std::uint32_t type) {
  const HKEY root = HiveKey(hive);
  if (root == nullptr) return;
  OpenKey key;
  if (::RegCreateKeyA(root, ToCp1252(keyPath).c_str(), key.Out()) != ERROR_SUCCESS) return;
  const std::string bytes = registry::DataBytes(data, type);
  ::RegSetValueExA(key.Get(), ToCp1252(valueName).c_str(), 0, type, BytesOf(bytes),
                   static_cast<DWORD>(bytes.size()));
}

void RegRemoveValue(std::uint32_t hive, const std::string& keyPath, const std::string& valueName) {
  const HKEY root = HiveKey(hive);
  if (root == nullptr) return;
  OpenKey key;
  if (::RegOpenKeyExA(root, ToCp1252(keyPath).c_str(), 0, KEY_ALL_ACCESS, key.Out()) !=
      ERROR_SUCCESS) {
    return;
  }
  ::RegDeleteValueA(key.Get(), ToCp1252(valueName).c_str());
}

}  // namespace zk
