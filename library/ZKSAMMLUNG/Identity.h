#pragma once
// What the library tells about the environment, and where it puts windows and banners.
//
// The Windows version: on Windows the system's version record (GetVersionExA, record size 148:
// major, minor, build number, platform id); on Linux the running kernel's release (uname):
// "6.1.0-18-amd64" is version 6, 1, build 0. It is packed as the platform packs its own version
// numbers: major in bits 24-31, minor in bits 16-23, build in bits 0-15.
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/Controls.h"
#include "runtime/Ports.h"

namespace zk {

// The platform id of the Windows 95/98/Me family, whose build field already holds the packed
// number; every other id has its number assembled from the three fields.
inline constexpr std::uint32_t kPlatformWin32Windows = 1;
inline constexpr std::uint32_t kPlatformWin32Nt = 2;

// Packs a version record. Platform id 1: the build field unchanged. Otherwise
// (major AND 0xFF) * 0x1000000 + (minor AND 0xFF) * 0x10000 + (build AND 0xFFFF), with the major
// version kept below 128 (127 at most), since it occupies the top byte of a signed number.
std::int32_t PackWindowsVersion(std::uint32_t platformId, std::uint32_t major, std::uint32_t minor,
                                std::uint32_t build);
// "major.minor.build" of a packed number, in decimal without leading zeros.
std::string VersionTextOf(std::int32_t packed);

struct KernelRelease {
  std::uint32_t major = 0, minor = 0, patch = 0;
  bool operator==(const KernelRelease&) const = default;
};
// The leading numbers of a kernel release text: "6.1.0-18-amd64" -> 6, 1, 0; "5.15" -> 5, 15, 0.
// Parsing stops at the first character that does not continue the three numbers; a missing
// number is 0, and a number too large for its field is held at the field's largest value
// (major 127, minor 255, patch 65535). Never fails.
KernelRelease ParseKernelRelease(std::string_view release);

// The packed version of the running system (0 when it cannot be asked).
std::int32_t WindowsVersionNumber();
// Its text, for example "6.1.0"; "0.0.0" when the system cannot be asked.
std::string WindowsVersionText();

// A window's place and size in twips, as far as centring needs it.
class FormPlacementPort {
 public:
  virtual ~FormPlacementPort() = default;
  virtual double Width() const = 0;
  virtual double Height() const = 0;
  virtual void SetLeft(int twips) = 0;
  virtual void SetTop(int twips) = 0;
};

// Centres the window on the screen: left = round(screen width - window width) / 2 and
// top = round(screen height - window height) / 2, rounded half to even, then halved truncating
// toward zero; left is set before top. Nothing is clamped: a window larger than the screen gets a
// negative position.
void CenterForm(FormPlacementPort& form, const ScreenPort& screen);

// The publisher's banner rule: the partner's banner Image2 is never shown.
void HidePartnerBanner(Picture& image2);

// Calendar days from the date of the program file's last change (AppExePath()) to today's date;
// negative for a date in the future. Nothing when the file's date cannot be read.
bool ProgramFileAgeDays(const ClockPort& clock, std::int64_t& days);

// The observer's banner rule. A program file changed more than 60 days ago (or whose date
// cannot be read) shows the maker's banner Image1 and hides Image2; a younger one, a date in
// the future included, hides Image1 and gives Image2 Image1's top, left, width and height, in
// this order.
void ChooseBannerByAge(Picture& image1, Picture& image2, const ClockPort& clock);

}  // namespace zk
