#pragma once
// The rich-text form of the result log. The document is plain ASCII: a Windows-1252 header, a
// font, a colour table and one paragraph per line in its colour. Text is escaped so that any
// host name a user types keeps the document valid:
//   "\", "{", "}"                      -> \\ \{ \}
//   tab                                -> \tab
//   other control characters (C0, DEL) -> their visible control pictures (U+2400 ...), as \uN?
//   C1 controls, malformed UTF-8       -> U+FFFD, as \u-3?
//   other Windows-1252 characters      -> \'hh
//   everything else                    -> \uN? (N signed 16-bit; beyond U+FFFF a surrogate pair)
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hostorix {

// Appends the UTF-8 text, escaped as above, to out.
void AppendRtfText(std::string& out, std::string_view utf8);

// Appends the document header: character set, font table, the colour table with colours (in
// this order; a line in colours[i] uses \cf(i + 1)) and the paragraph format.
void AppendRtfHeader(std::string& out, const std::vector<std::uint32_t>& colours);

}  // namespace hostorix
