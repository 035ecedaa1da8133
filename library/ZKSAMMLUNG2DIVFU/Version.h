#pragma once
// The program's version text in its four styles.
#include <cstdint>
#include <string>

#include "runtime/App.h"

namespace zk {

// Flags: bits 0-7 style (0 " (V1.99.7)", 1 "1.99.7", other: empty); bit 8 (0x100) short form
// (revision only as a letter, and only above 99).
std::string VersionString(std::uint32_t flags, const AppVersion& version);
// The same for the running program (App().Version()).
std::string VersionString(std::uint32_t flags);

}  // namespace zk
