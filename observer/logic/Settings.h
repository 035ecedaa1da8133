#pragma once
// Where the observer keeps its settings, and the small rules of reading them.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "Common.h"

namespace hostorix {

// The settings file: appFolder + "Hostorix.ini" when that folder is writable; else
// <configFolder>/Hostorix/Hostorix.ini, the folder created as needed (configFolder is the
// user's configuration folder, UserFolders::config); without a configuration folder ("") it
// stays appFolder + "Hostorix.ini", there being nowhere better to go.
std::string SettingsFilePath(const std::string& appFolder, const std::string& configFolder);

// The probe intervals of the list, in seconds, in list order (kIntervalText).
std::array<std::int32_t, kIntervalCount> IntervalSeconds();

// An interval list entry: whole minutes, ":", the remaining seconds with two digits (90 -> 1:30).
std::string IntervalCaption(std::int32_t seconds);

// The text without leading and trailing blanks (spaces and tabs).
std::string TrimBlanks(std::string_view text);

}  // namespace hostorix
