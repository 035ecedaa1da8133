// The registry on Windows is the system's: values written through the library are read back
// with the raw API and the other way round, in a key of its own under HKEY_CURRENT_USER of
// the Wine prefix.
#include <gtest/gtest.h>
#include <windows.h>

#include <random>
#include <string>
#include <vector>

#include "ZKSAMMLUNG/Registry.h"

namespace zk {
namespace {

using namespace std::string_literals;

struct RawValue {
  LONG result = ERROR_FILE_NOT_FOUND;
  DWORD type = 0;
  std::string bytes;
};

class WindowsRegistryTest : public ::testing::Test {
 protected:
  WindowsRegistryTest() {
    std::random_device random;
    key_ = "Software\\Brisolde-Test-" + std::to_string(random());
    wideKey_.assign(key_.begin(), key_.end());
  }
  ~WindowsRegistryTest() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, wideKey_.c_str()); }

  // The value as the system keeps it, read with the wide function (no code page in between).
  RawValue ReadRaw(const std::wstring& name) const {
    RawValue raw;
    HKEY key = nullptr;
    raw.result = ::RegOpenKeyExW(HKEY_CURRENT_USER, wideKey_.c_str(), 0, KEY_QUERY_VALUE, &key);
    if (raw.result != ERROR_SUCCESS) return raw;
    DWORD size = 0;
    raw.result = ::RegQueryValueExW(key, name.c_str(), nullptr, &raw.type, nullptr, &size);
    if (raw.result == ERROR_SUCCESS) {
      raw.bytes.resize(size);
      raw.result = ::RegQueryValueExW(key, name.c_str(), nullptr, &raw.type,
                                      reinterpret_cast<BYTE*>(raw.bytes.data()), &size);
      raw.bytes.resize(size);
    }
    ::RegCloseKey(key);
    return raw;
  }

  void WriteRaw(const std::wstring& name, DWORD type, const std::string& bytes) const {
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, wideKey_.c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                nullptr, &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(
        ::RegSetValueExW(key, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                         static_cast<DWORD>(bytes.size())),
        ERROR_SUCCESS);
    ::RegCloseKey(key);
  }

  // A wide text as the bytes of the registry's wide string types.
  static std::string WideBytes(const std::wstring& text) {
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
  }

  std::string key_;
  std::wstring wideKey_;
};

// What a value's type and data become in the registry and what reading gives back. The string
// types are stored with one NUL (the system keeps them as UTF-16: two bytes per character).
TEST_F(WindowsRegistryTest, ValuesKeepTheirTypesAndDataStringTypesOneNul) {
  ASSERT_EQ(::GetACP(), 1252u) << "the texts cross in the ANSI code page, Windows-1252 here";
  struct Case {
    std::uint32_t type;
    std::string data;
    std::string raw;  // as the system keeps it
  };
  const std::vector<Case> cases = {
      {kRegSz, "abc", WideBytes(L"abc"s + L'\0')},
      {kRegSz, "", WideBytes(L"\0"s)},
      {kRegSz, "C:\\Programme\\Mein Ordner\\Hostorix.exe /AUTOSTART",
       WideBytes(L"C:\\Programme\\Mein Ordner\\Hostorix.exe /AUTOSTART\0"s)},
      {kRegSz, "Grüße € Œ", WideBytes(L"Gr\u00FC\u00DFe \u20AC \u0152\0"s)},
      {kRegExpandSz, "%HOME%", WideBytes(L"%HOME%\0"s)},
      {kRegMultiSz, "eins\0zwei\0"s, WideBytes(L"eins\0zwei\0\0"s)},
      {kRegDword, "\x0a\0\0\0"s, "\x0a\0\0\0"s},
      {kRegBinary, "\x01\u00FF\0"s, "\x01\xff\0"s},  // bytes as Windows-1252 characters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    RegWriteValue(kHkeyCurrentUser, key_, "v", c.data, c.type);
    const RawValue raw = ReadRaw(L"v");
    ASSERT_EQ(raw.result, ERROR_SUCCESS);
    EXPECT_EQ(raw.type, c.type);
    EXPECT_EQ(raw.bytes, c.raw);
    EXPECT_TRUE(RegValueExists(kHkeyCurrentUser, key_, "v"));
    EXPECT_EQ(RegReadString(kHkeyCurrentUser, key_, "v"), c.data);
  }
  // A character that Windows-1252 lacks crosses as "?".
  RegWriteValue(kHkeyCurrentUser, key_, "v", "Ω", kRegSz);
  EXPECT_EQ(ReadRaw(L"v").bytes, WideBytes(L"?\0"s));
}

// Values that another program wrote: a number reads as the characters of its four bytes, a text
// as its characters, the names without regard to case.
TEST_F(WindowsRegistryTest, ValuesOfOtherProgramsReadAsTheirBytes) {
  WriteRaw(L"Zahl", REG_DWORD, "\x2a\x01\0\0"s);
  WriteRaw(L"Pfad", REG_SZ, WideBytes(L"C:\\Users\\J\u00FCrgen\\Start\0"s));
  WriteRaw(L"Liste", REG_MULTI_SZ, WideBytes(L"a\0b\0\0"s));
  WriteRaw(L"", REG_SZ, WideBytes(L"Standard\0"s));
  EXPECT_EQ(RegReadString(kHkeyCurrentUser, key_, "Zahl"), "\x2a\x01\0\0"s);
  EXPECT_EQ(RegReadString(kHkeyCurrentUser, key_, "zahl"), "\x2a\x01\0\0"s);
  EXPECT_EQ(RegReadString(kHkeyCurrentUser, key_, "Pfad"), "C:\\Users\\Jürgen\\Start");
  EXPECT_EQ(RegReadString(kHkeyCurrentUser, key_, "Liste"), "a\0b\0"s);
  EXPECT_EQ(RegReadString(kHkeyCurrentUser, key_, ""), "Standard");
  std::string upper = key_;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(RegReadString(kHkeyCurrentUser, upper, "PFAD"), "C:\\Users\\Jürgen\\Start");
}

TEST_F(WindowsRegistryTest, MissingKeysAndValuesGiveEmptyResults) {
  EXPECT_FALSE(RegValueExists(kHkeyCurrentUser, key_, "v"));
  EXPECT_EQ(RegReadString(kHkeyCurrentUser, key_, "v"), "");
  RegRemoveValue(kHkeyCurrentUser, key_, "v");  // neither key nor value: nothing happens
  EXPECT_EQ(ReadRaw(L"v").result, ERROR_FILE_NOT_FOUND);

  RegWriteValue(kHkeyCurrentUser, key_, "da", "", kRegSz);
  EXPECT_TRUE(RegValueExists(kHkeyCurrentUser, key_, "da"));  // an empty text exists
  EXPECT_FALSE(RegValueExists(kHkeyCurrentUser, key_, "v"));
  EXPECT_EQ(RegReadString(kHkeyCurrentUser, key_, "v"), "");
  EXPECT_FALSE(RegValueExists(kHkeyCurrentUser, key_ + "\\fehlt", "da"));
}

TEST_F(WindowsRegistryTest, RemovingAValueKeepsTheKeyAndTheOthers) {
  RegWriteValue(kHkeyCurrentUser, key_ + "\\Unter\\Tiefer", "a", "1", kRegSz);
  RegWriteValue(kHkeyCurrentUser, key_ + "\\Unter\\Tiefer", "b", "2", kRegSz);
  RegRemoveValue(kHkeyCurrentUser, key_ + "\\Unter\\Tiefer", "A");
  EXPECT_FALSE(RegValueExists(kHkeyCurrentUser, key_ + "\\Unter\\Tiefer", "a"));
  EXPECT_EQ(RegReadString(kHkeyCurrentUser, key_ + "\\Unter\\Tiefer", "b"), "2");
  RegRemoveValue(kHkeyCurrentUser, key_ + "\\Unter\\Tiefer", "b");
  HKEY key = nullptr;
  const std::wstring path = wideKey_ + L"\\Unter\\Tiefer";
  ASSERT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_QUERY_VALUE, &key),
            ERROR_SUCCESS);
  ::RegCloseKey(key);
}

TEST_F(WindowsRegistryTest, AValueReplacesTheOlderOneOfAnyTypeAndLength) {
  RegWriteValue(kHkeyCurrentUser, key_, "v", std::string(5000, 'x'), kRegSz);
  RegWriteValue(kHkeyCurrentUser, key_, "w", "kurz", kRegSz);
  EXPECT_EQ(RegReadString(kHkeyCurrentUser, key_, "w"), "kurz");  // the key's longest is 5000
  EXPECT_EQ(RegReadString(kHkeyCurrentUser, key_, "v"), std::string(5000, 'x'));
  RegWriteValue(kHkeyCurrentUser, key_, "v", "\x07\0\0\0"s, kRegDword);
  EXPECT_EQ(ReadRaw(L"v").type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(RegReadString(kHkeyCurrentUser, key_, "v"), "\x07\0\0\0"s);
}

TEST_F(WindowsRegistryTest, OnlyThePredefinedHivesAreUsed) {
  RegWriteValue(0x12345678u, key_, "v", "x", kRegSz);
  EXPECT_FALSE(RegValueExists(0x12345678u, key_, "v"));
  EXPECT_EQ(RegReadString(0x12345678u, key_, "v"), "");
  EXPECT_EQ(ReadRaw(L"v").result, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegistryFilePath(), "");  // the registry has no file of the library's
}

}  // namespace
}  // namespace zk
