#pragma once
// Telvira's identity: its name and the version compiled into it.
#include "runtime/App.h"

namespace telvira {

inline constexpr const char* kProgramName = "Telvira";
inline constexpr zk::AppVersion kProgramVersion{1, 99, 7};
// This release is a beta; the window caption says so.
inline constexpr const char* kCaptionSuffix = " (V2 Beta 1)";
// The short version text of documents and the beta report ("1.99").
inline constexpr unsigned kShortVersionFlags = 0x101;

}  // namespace telvira
