#include "ZKSAMMLUNG2DIVFU/Version.h"

#include "runtime/Cp1252.h"
#include "runtime/VbMath.h"

namespace zk {
namespace {

constexpr std::uint32_t kStyleMask = 0xFF;
constexpr std::uint32_t kStyleBracketed = 0;
constexpr std::uint32_t kStyleBare = 1;
constexpr std::uint32_t kShortForm = 0x100;

// Short form: above revision 99 one letter, 96 + revision / 100 rounded half to even
// (100-149 "a", 150-250 "b", 251-349 "c", ...); nothing otherwise.
std::string RevisionLetter(int revision) {
  if (revision <= 99) return {};
  const std::int64_t code = 96 + RoundHalfEven(revision / 100.0);
  // Revisions are 16-bit numbers, so the code stays far below the surrogates; anything that
  // is no character at all is left out rather than written as broken text.
  if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {};
  std::string letter;
  AppendUtf8(letter, static_cast<char32_t>(code));
  return letter;
}

}  // namespace

std::string VersionString(std::uint32_t flags, const AppVersion& version) {
  const std::uint32_t style = flags & kStyleMask;
  if (style != kStyleBracketed && style != kStyleBare) return {};
  std::string number = std::to_string(version.major) + "." + std::to_string(version.minor);
  if (flags & kShortForm) {
    number += RevisionLetter(version.revision);
  } else {
    number += "." + std::to_string(version.revision);
  }
  return style == kStyleBracketed ? " (V" + number + ")" : number;
}

std::string VersionString(std::uint32_t flags) { return VersionString(flags, App().Version()); }

}  // namespace zk
