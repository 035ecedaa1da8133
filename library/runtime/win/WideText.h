#pragma once
// UTF-8 texts of the library and the UTF-16 texts of the Windows "W" functions.
#include <string>
#include <string_view>

namespace zk {

// UTF-8 to UTF-16; invalid bytes become U+FFFD.
std::wstring WideOf(std::string_view utf8);
// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf8Of(std::wstring_view wide);

}  // namespace zk
