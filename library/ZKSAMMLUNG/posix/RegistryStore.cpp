// The registry on Linux: a per-user file store.
//
// The store is one UTF-8 text file, close to the export format of the Windows registry editor,
// so that a user can read it and a value can be pasted from such an export:
//
//   ; Registry store of the Brisolde tools
//
//   [HKEY_CURRENT_USER\SOFTWARE\Microsoft\Windows\CurrentVersion\Run]
//   "Hostorix"="/opt/Hostorix/Hostorix /AUTOSTART"
//   "Zahl"=dword:0000000a
//   "Liste"=hex(7):61,00,62,00,00
//   @=hex:01,02
//
// - A header line "[HIVE\key\path]" opens a key; "[HIVE]" is the hive itself. HIVE is one of
//   HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS, HKEY_CURRENT_CONFIG.
//   In the path, the bytes 00-1F, 7F, the five bytes that Windows-1252 leaves undefined (81, 8D,
//   8F, 90, 9D) and "%" itself are written as %HH.
// - A value line is its name, "=", its data. The name is quoted ("Name"), or @ for the unnamed
//   value. Data take one of three forms:
//     "text"        type 1 (REG_SZ): the text's bytes followed by the one terminating NUL;
//     dword:HHHHHHHH type 4 (REG_DWORD) of exactly four bytes, as a little-endian number;
//     hex(T):hh,... any type T (hexadecimal) and any bytes; "hex:" is type 3 (REG_BINARY).
//   Inside quotes, \\ is a backslash, \" a quote and \xHH a byte; the escaped bytes are those
//   of the header rule above, all others appear as their Windows-1252 character.
// - Names and data are Windows-1252 bytes; the file shows them as UTF-8. Every byte sequence
//   survives a write and a read.
// - Lines starting with ";" and blank lines are comments. When reading, a header may repeat
//   (its values are merged) and a value may repeat (the last one counts); a value line may
//   continue on the next line after a trailing "\" as in the editor's exports; a file that is
//   not valid UTF-8 is read as Windows-1252.
//
// Damaged files: a line that does not parse is skipped (a value line under an unreadable
// header too), and the rest is read as usual; reading never changes the file. The first write
// after such damage stores what did parse, and first keeps the damaged file as it was under the
// store's name + ".corrupt", so nothing the user had is lost.
//
// Writes are read-modify-write cycles under the store's file lock, written atomically with mode
// 0600 (AtomicFile.h). A missing folder of the store is created (mode 0700). A key is created by
// writing a value into it and stays when its last value is removed; its parents are not
// entered as keys of their own.
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ZKSAMMLUNG/AtomicFile.h"
#include "ZKSAMMLUNG/NameCase.h"
#include "ZKSAMMLUNG/Registry.h"
#include "ZKSAMMLUNG/RegistryData.h"
#include "runtime/Cp1252.h"

namespace zk {
namespace {

using registry::kHives;
using registry::NameOfHive;

struct Value {
  std::string name;  // Windows-1252 bytes
  std::uint32_t type = 0;
  std::string data;  // raw bytes
};

struct Key {
  std::uint32_t hive = 0;
  std::string path;  // Windows-1252 bytes
  std::vector<Value> values;
};

struct Store {
  std::vector<Key> keys;
  int damagedLines = 0;
};

template <typename S>
auto FindKey(S& store, std::uint32_t hive, std::string_view path) -> decltype(&store.keys[0]) {
  for (auto& key : store.keys) {
    if (key.hive == hive && EqualNoCaseCp1252(key.path, path)) return &key;
  }
  return nullptr;
}

template <typename K>
auto FindValue(K& key, std::string_view name) -> decltype(&key.values[0]) {
  for (auto& value : key.values) {
    if (EqualNoCaseCp1252(value.name, name)) return &value;
  }
  return nullptr;
}

// ---- Writing the text form ----

constexpr char kHexDigits[] = "0123456789abcdef";

bool IsEscapedByte(unsigned char b) {
  return b < 0x20 || b == 0x7F || b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
}

void AppendHexByte(std::string& out, unsigned char b) {
  out.push_back(kHexDigits[b >> 4]);
  out.push_back(kHexDigits[b & 0x0F]);
}

std::string QuotedText(std::string_view bytes) {
  std::string out = "\"";
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '\\' || c == '"') {
      out.push_back('\\');
      out.push_back(c);
    } else if (IsEscapedByte(b)) {
      out += "\\x";
      AppendHexByte(out, b);
    } else {
      AppendUtf8(out, Cp1252CharOf(b));
    }
  }
  out.push_back('"');
  return out;
}

std::string HeaderPath(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '%' || IsEscapedByte(b)) {
      out.push_back('%');
      AppendHexByte(out, b);
    } else {
      AppendUtf8(out, Cp1252CharOf(b));
    }
  }
  return out;
}

std::string ValueData(const Value& value) {
  const std::string& d = value.data;
  if (value.type == kRegSz && !d.empty() && d.back() == '\0') {
    return QuotedText(std::string_view(d).substr(0, d.size() - 1));
  }
  if (value.type == kRegDword && d.size() == 4) {
    std::string out = "dword:";
    for (int i = 3; i >= 0; --i) AppendHexByte(out, static_cast<unsigned char>(d[i]));
    return out;
  }
  std::string out;
  if (value.type == kRegBinary) {
    out = "hex:";
  } else {
    out = "hex(";
    bool digits = false;
    for (int shift = 28; shift >= 0; shift -= 4) {
      const unsigned nibble = (value.type >> shift) & 0x0Fu;
      if (nibble != 0 || digits || shift == 0) {
        out.push_back(kHexDigits[nibble]);
        digits = true;
      }
    }
    out += "):";
  }
  for (std::size_t i = 0; i < d.size(); ++i) {
    if (i > 0) out.push_back(',');
    AppendHexByte(out, static_cast<unsigned char>(d[i]));
  }
  return out;
}

std::string Serialize(const Store& store) {
  std::string out = "; Registry store of the Brisolde tools\n";
  for (const auto& key : store.keys) {
    out += "\n[";
    out += NameOfHive(key.hive);
    if (!key.path.empty()) {
      out.push_back('\\');
      out += HeaderPath(key.path);
    }
    out += "]\n";
    for (const auto& value : key.values) {
      out += value.name.empty() ? std::string("@") : QuotedText(value.name);
      out.push_back('=');
      out += ValueData(value);
      out.push_back('\n');
    }
  }
  return out;
}

// ---- Reading the text form ----

int HexValue(char32_t ch) {
  if (ch >= U'0' && ch <= U'9') return static_cast<int>(ch - U'0');
  if (ch >= U'a' && ch <= U'f') return static_cast<int>(ch - U'a' + 10);
  if (ch >= U'A' && ch <= U'F') return static_cast<int>(ch - U'A' + 10);
  return -1;
}

void AppendCp1252(std::string& out, char32_t ch) {
  const int b = Cp1252ByteOf(ch);
  out.push_back(b < 0 ? '?' : static_cast<char>(static_cast<unsigned char>(b)));
}

bool IsBlank(char32_t ch) { return ch == U' ' || ch == U'\t' || ch == U'\r'; }

std::u32string Trimmed(const std::u32string& s) {
  std::size_t begin = 0, end = s.size();
  while (begin < end && IsBlank(s[begin])) ++begin;
  while (end > begin && IsBlank(s[end - 1])) --end;
  return s.substr(begin, end - begin);
}

bool StartsWithNoCase(const std::u32string& s, std::size_t pos, std::string_view prefix) {
  if (pos > s.size() || s.size() - pos < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (UpperCaseOf(s[pos + i]) != UpperCaseOf(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

// A quoted text starting at pos (on the opening quote); pos ends after the closing quote.
std::optional<std::string> ParseQuoted(const std::u32string& s, std::size_t& pos) {
  if (pos >= s.size() || s[pos] != U'"') return std::nullopt;
  std::string out;
  for (++pos; pos < s.size(); ++pos) {
    const char32_t ch = s[pos];
    if (ch == U'"') {
      ++pos;
      return out;
    }
    if (ch != U'\\') {
      AppendCp1252(out, ch);
      continue;
    }
    if (++pos >= s.size()) return std::nullopt;
    if (s[pos] == U'\\' || s[pos] == U'"') {
      out.push_back(static_cast<char>(s[pos]));
    } else if (s[pos] == U'x' && pos + 2 < s.size() && HexValue(s[pos + 1]) >= 0 &&
               HexValue(s[pos + 2]) >= 0) {
      out.push_back(static_cast<char>(HexValue(s[pos + 1]) * 16 + HexValue(s[pos + 2])));
      pos += 2;
    } else {
      return std::nullopt;
    }
  }
  return std::nullopt;  // no closing quote
}

// "hh,hh,..." to the end of the text; blanks around the bytes are allowed.
std::optional<std::string> ParseHexBytes(const std::u32string& s, std::size_t pos) {
  std::string out;
  std::u32string rest = Trimmed(s.substr(pos));
  if (rest.empty()) return out;
  std::size_t i = 0;
  for (;;) {
    while (i < rest.size() && IsBlank(rest[i])) ++i;
    if (i + 1 >= rest.size() || HexValue(rest[i]) < 0 || HexValue(rest[i + 1]) < 0) {
      return std::nullopt;
    }
    out.push_back(static_cast<char>(HexValue(rest[i]) * 16 + HexValue(rest[i + 1])));
    i += 2;
    while (i < rest.size() && IsBlank(rest[i])) ++i;
    if (i == rest.size()) return out;
    if (rest[i] != U',') return std::nullopt;
    ++i;
  }
}

// The data part of a value line, from pos to the end.
std::optional<Value> ParseData(const std::u32string& s, std::size_t pos) {
  Value v;
  if (pos < s.size() && s[pos] == U'"') {
    auto text = ParseQuoted(s, pos);
    if (!text || !Trimmed(s.substr(pos)).empty()) return std::nullopt;
    v.type = kRegSz;
    v.data = *text + '\0';
    return v;
  }
  if (StartsWithNoCase(s, pos, "dword:")) {
    const std::u32string digits = Trimmed(s.substr(pos + 6));
    if (digits.empty() || digits.size() > 8) return std::nullopt;
    std::uint32_t number = 0;
    for (char32_t ch : digits) {
      if (HexValue(ch) < 0) return std::nullopt;
      number = number * 16 + static_cast<std::uint32_t>(HexValue(ch));
    }
    v.type = kRegDword;
    for (int i = 0; i < 4; ++i) v.data.push_back(static_cast<char>((number >> (8 * i)) & 0xFFu));
    return v;
  }
  if (StartsWithNoCase(s, pos, "hex:")) {
    v.type = kRegBinary;
    pos += 4;
  } else if (StartsWithNoCase(s, pos, "hex(")) {
    pos += 4;
    std::uint32_t type = 0;
    std::size_t digits = 0;
    while (pos < s.size() && HexValue(s[pos]) >= 0) {
      type = type * 16 + static_cast<std::uint32_t>(HexValue(s[pos]));
      ++pos;
      ++digits;
    }
    if (digits == 0 || digits > 8 || pos + 1 >= s.size() || s[pos] != U')' || s[pos + 1] != U':') {
      return std::nullopt;
    }
    v.type = type;
    pos += 2;
  } else {
    return std::nullopt;
  }
  auto bytes = ParseHexBytes(s, pos);
  if (!bytes) return std::nullopt;
  v.data = std::move(*bytes);
  return v;
}

// A value line whose data are hexadecimal bytes (only those continue on the next line; a quoted
// text may end in a backslash).
bool IsHexValueLine(const std::u32string& line) {
  std::size_t pos = 0;
  if (line[0] == U'@') {
    pos = 1;
  } else if (!ParseQuoted(line, pos)) {
    return false;
  }
  while (pos < line.size() && IsBlank(line[pos])) ++pos;
  if (pos >= line.size() || line[pos] != U'=') return false;
  ++pos;
  while (pos < line.size() && IsBlank(line[pos])) ++pos;
  return StartsWithNoCase(line, pos, "hex");
}

// A line that carries on hexadecimal bytes: digits, commas, blanks and a closing backslash.
bool IsHexContinuation(const std::u32string& line) {
  const std::u32string t = Trimmed(line);
  if (t.empty()) return false;
  for (char32_t ch : t) {
    if (HexValue(ch) < 0 && ch != U',' && ch != U'\\' && !IsBlank(ch)) return false;
  }
  return true;
}

// A header's inner text "HIVE\path".
std::optional<Key> ParseHeader(const std::u32string& inner) {
  const std::size_t slash = inner.find(U'\\');
  const std::u32string hiveText = inner.substr(0, slash);
  Key key;
  bool known = false;
  for (const auto& h : kHives) {
    const std::string_view name = h.name;
    if (hiveText.size() == name.size() && StartsWithNoCase(hiveText, 0, name)) {
      key.hive = h.hive;
      known = true;
    }
  }
  if (!known) return std::nullopt;
  if (slash == std::u32string::npos) return key;
  for (std::size_t i = slash + 1; i < inner.size(); ++i) {
    if (inner[i] == U'%' && i + 2 < inner.size() && HexValue(inner[i + 1]) >= 0 &&
        HexValue(inner[i + 2]) >= 0) {
      key.path.push_back(static_cast<char>(HexValue(inner[i + 1]) * 16 + HexValue(inner[i + 2])));
      i += 2;
    } else {
      AppendCp1252(key.path, inner[i]);
    }
  }
  return key;
}

// A name as the case-blind comparison sees it, for the look-up tables of Parse.
std::string Folded(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    const int b = Cp1252ByteOf(UpperCaseOf(Cp1252CharOf(static_cast<unsigned char>(c))));
    out.push_back(static_cast<char>(static_cast<unsigned char>(b)));
  }
  return out;
}

Store Parse(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  const std::string text = IsValidUtf8(bytes) ? std::string(bytes) : FromCp1252(bytes);

  std::vector<std::u32string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::size_t stop = end == std::string::npos ? text.size() : end;
    lines.push_back(DecodeUtf8(std::string_view(text).substr(start, stop - start)));
    if (end == std::string::npos) break;
    start = end + 1;
  }

  Store store;
  // Keys and values by folded name, so that a large file is read in linear time.
  std::unordered_map<std::string, std::size_t> keyIndex;
  std::vector<std::unordered_map<std::string, std::size_t>> valueIndex;
  constexpr std::size_t kNoKey = static_cast<std::size_t>(-1);
  std::size_t current = kNoKey;  // index of the key that the lines belong to
  for (std::size_t n = 0; n < lines.size(); ++n) {
    std::u32string line = Trimmed(lines[n]);
    if (line.empty() || line[0] == U';') continue;
    if (line[0] == U'[') {
      std::optional<Key> key;
      if (line.back() == U']') key = ParseHeader(line.substr(1, line.size() - 2));
      if (!key) {
        ++store.damagedLines;
        current = kNoKey;
        continue;
      }
      const std::string id = std::to_string(key->hive) + ":" + Folded(key->path);
      const auto [it, added] = keyIndex.emplace(id, store.keys.size());
      if (added) {
        store.keys.push_back(std::move(*key));
        valueIndex.emplace_back();
      }
      current = it->second;
      continue;
    }
    if (line[0] != U'"' && line[0] != U'@') {
      // The editor's file signature is no damage; anything else is.
      if (!StartsWithNoCase(line, 0, "Windows Registry Editor") &&
          !StartsWithNoCase(line, 0, "REGEDIT4")) {
        ++store.damagedLines;
      }
      continue;
    }
    // A value line, possibly continued on the following lines after a trailing backslash.
    while (line.back() == U'\\' && n + 1 < lines.size() && IsHexValueLine(line) &&
           IsHexContinuation(lines[n + 1])) {
      line.pop_back();
      line += Trimmed(lines[++n]);
    }
    std::size_t pos = 0;
    std::string name;
    if (line[0] == U'@') {
      pos = 1;
    } else {
      auto quoted = ParseQuoted(line, pos);
      if (!quoted) {
        ++store.damagedLines;
        continue;
      }
      name = std::move(*quoted);
    }
    while (pos < line.size() && IsBlank(line[pos])) ++pos;
    std::optional<Value> value;
    if (pos < line.size() && line[pos] == U'=') {
      ++pos;
      while (pos < line.size() && IsBlank(line[pos])) ++pos;
      value = ParseData(line, pos);
    }
    if (!value || current == kNoKey) {
      ++store.damagedLines;
      continue;
    }
    value->name = std::move(name);
    std::vector<Value>& values = store.keys[current].values;
    const auto [it, added] = valueIndex[current].emplace(Folded(value->name), values.size());
    if (added) {
      values.push_back(std::move(*value));
    } else {
      values[it->second] = std::move(*value);  // a repeated value: the last one counts
    }
  }
  return store;
}

// ---- Store access ----

std::optional<Store> LoadStore() {
  const std::string path = RegistryFilePath();
  if (path.empty()) return std::nullopt;
  FileContent content = ReadWholeFile(path);
  if (content.status != FileReadStatus::kOk) return std::nullopt;
  return Parse(content.bytes);
}

void CreateFolders(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return;
  }
}

// One locked change of the store; change returns false when it leaves the store as it was.
void ChangeStore(const std::function<bool(Store&)>& change) {
  const std::string path = RegistryFilePath();
  if (path.empty()) return;
  CreateFolders(path);
  UpdateFileLocked(path, 0600, [&](const FileContent& current) -> std::optional<std::string> {
    Store store;
    if (current.status == FileReadStatus::kOk) store = Parse(current.bytes);
    if (!change(store)) return std::nullopt;
    if (store.damagedLines > 0 && !WriteFileAtomically(path + ".corrupt", current.bytes, 0600)) {
      return std::nullopt;  // never drop damaged lines without a copy of them
    }
    return Serialize(store);
  });
}

const Value* LookUp(const std::optional<Store>& store, std::uint32_t hive,
                    const std::string& keyBytes, const std::string& nameBytes) {
  if (!store) return nullptr;
  const Key* key = FindKey(*store, hive, keyBytes);
  return key == nullptr ? nullptr : FindValue(*key, nameBytes);
}

}  // namespace

bool RegValueExists(std::uint32_t hive, const std::string& keyPath, const std::string& valueName) {
  if (NameOfHive(hive) == nullptr) return false;
  return LookUp(LoadStore(), hive, ToCp1252(keyPath), ToCp1252(valueName)) != nullptr;
}

std::string RegReadString(std::uint32_t hive, const std::string& keyPath,
                          const std::string& valueName) {
  if (NameOfHive(hive) == nullptr) return {};
  const std::optional<Store> store = LoadStore();
  const Value* value = LookUp(store, hive, ToCp1252(keyPath), ToCp1252(valueName));
  if (value == nullptr) return {};
  return registry::TextOfData(value->data, value->type);
}

void RegWriteValue(std::uint32_t hive, const std::string& keyPath, const std::string& valueName,
                   const std::string& data, std::uint32_t type) {
  if (NameOfHive(hive) == nullptr) return;
  const std::string keyBytes = ToCp1252(keyPath);
  Value value;
  value.name = ToCp1252(valueName);
  value.type = type;
  value.data = registry::DataBytes(data, type);
  ChangeStore([&](Store& store) {
    Key* key = FindKey(store, hive, keyBytes);
    if (key == nullptr) {
      store.keys.push_back(Key{hive, keyBytes, {}});
      store.keys.back().values.push_back(value);
      return true;
    }
    if (Value* old = FindValue(*key, value.name)) {
      if (old->type == value.type && old->data == value.data) return false;
      old->type = value.type;
      old->data = value.data;  // the value keeps the spelling of its name
      return true;
    }
    key->values.push_back(value);
    return true;
  });
}

void RegRemoveValue(std::uint32_t hive, const std::string& keyPath, const std::string& valueName) {
  if (NameOfHive(hive) == nullptr) return;
  const std::string keyBytes = ToCp1252(keyPath);
  const std::string nameBytes = ToCp1252(valueName);
  // Nothing to remove: leave the store and its lock file alone.
  if (LookUp(LoadStore(), hive, keyBytes, nameBytes) == nullptr) return;
  ChangeStore([&](Store& store) {
    Key* key = FindKey(store, hive, keyBytes);
    if (key == nullptr) return false;
    for (auto it = key->values.begin(); it != key->values.end(); ++it) {
      if (EqualNoCaseCp1252(it->name, nameBytes)) {
        key->values.erase(it);
        return true;
      }
    }
    return false;
  });
}

}  // namespace zk
