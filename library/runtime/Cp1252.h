#pragma once
// Windows-1252 is the single-byte code page in which this system's texts become bytes:
// documents, the scrambled login, the profile file and the RTF escapes. Everywhere else
// texts are UTF-8. This is the one place that converts between the two.
#include <string>
#include <string_view>

namespace zk {

// The Windows-1252 byte of a Unicode character, or -1 when the code page has none.
int Cp1252ByteOf(char32_t ch);
// The Unicode character of a Windows-1252 byte. The five bytes that the code page leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 control of the same number, as the
// platform's own conversion does, so every byte survives a round trip.
char32_t Cp1252CharOf(unsigned char byte);

// UTF-8 text to Windows-1252 bytes; characters the code page cannot hold and malformed UTF-8
// sequences become '?'.
std::string ToCp1252(std::string_view utf8);
// Windows-1252 bytes to UTF-8 text.
std::string FromCp1252(std::string_view bytes);

// UTF-8 helpers used by the conversions and by callers that walk characters.
std::u32string DecodeUtf8(std::string_view utf8);  // malformed bytes give U+FFFD each
void AppendUtf8(std::string& out, char32_t ch);
bool IsValidUtf8(std::string_view text);

}  // namespace zk
