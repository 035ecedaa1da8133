#pragma once
// Test helpers that work alike on Linux and on Windows: a fresh temporary folder and an
// environment variable for one scope.
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <system_error>

namespace zk::test {

// The path of a UTF-8 text (the library's texts), and the UTF-8 text of a path.
inline std::filesystem::path PathOf(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
inline std::string TextOf(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// A new, empty folder under the system's temporary folder, named prefix + "-" + random
// letters; an empty path when none could be made.
inline std::filesystem::path MakeTempFolder(const std::string& prefix) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  std::error_code ec;
  const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) return {};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = prefix + "-";
    for (int i = 0; i < 10; ++i) name.push_back(kLetters[random() % (sizeof kLetters - 1)]);
    const std::filesystem::path folder = base / name;
    if (std::filesystem::create_directory(folder, ec)) return folder;
    if (ec) return {};
  }
  return {};
}

// Sets an environment variable, or unsets it for nullopt.
inline void SetEnvironment(const char* name, const std::optional<std::string>& value) {
#ifdef _WIN32
  ::_putenv_s(name, value ? value->c_str() : "");  // "" removes the variable
#else
  if (value) {
    ::setenv(name, value->c_str(), 1);
  } else {
    ::unsetenv(name);
  }
#endif
}

// Makes the C library read TZ again.
inline void ReadTimeZone() {
#ifdef _WIN32
  ::_tzset();
#else
  ::tzset();
#endif
}

// Sets (or, with nullopt, unsets) an environment variable for one scope and restores it after.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    SetEnvironment(name, value);
  }
  // A null value removes the variable for the scope.
  ScopedEnvironment(const char* name, const char* value)
      : ScopedEnvironment(name, value ? std::optional<std::string>(value) : std::nullopt) {}
  ~ScopedEnvironment() { SetEnvironment(name_.c_str(), old_); }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace zk::test
