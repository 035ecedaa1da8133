#include "ZKSAMMLUNG/Identity.h"

#include "runtime/VbMath.h"

namespace zk {
namespace {

constexpr std::uint32_t kMaxMajor = 127;  // the top byte of a signed 32-bit number
constexpr std::uint32_t kMaxMinor = 0xFF;
constexpr std::uint32_t kMaxBuild = 0xFFFF;

// Reads a decimal number at the front of text, held at limit when it is larger.
// Returns false when text does not start with a digit.
bool ReadNumber(std::string_view& text, std::uint32_t limit, std::uint32_t& number) {
  if (text.empty() || text.front() < '0' || text.front() > '9') return false;
  std::uint64_t value = 0;
  while (!text.empty() && text.front() >= '0' && text.front() <= '9') {
    value = value * 10 + static_cast<std::uint64_t>(text.front() - '0');
    if (value > limit) value = limit + 1ull;  // stays small, whatever the length
    text.remove_prefix(1);
  }
  number = value > limit ? limit : static_cast<std::uint32_t>(value);
  return true;
}

}  // namespace

std::int32_t PackWindowsVersion(std::uint32_t platformId, std::uint32_t major, std::uint32_t minor,
                                std::uint32_t build) {
  if (platformId == kPlatformWin32Windows) return static_cast<std::int32_t>(build);
  const std::uint32_t top = (major & 0xFF) > kMaxMajor ? kMaxMajor : (major & 0xFF);
  return static_cast<std::int32_t>(top * 0x1000000u + (minor & 0xFF) * 0x10000u + (build & 0xFFFF));
}

std::string VersionTextOf(std::int32_t packed) {
  const auto bits = static_cast<std::uint32_t>(packed);
  return std::to_string(bits >> 24) + "." + std::to_string((bits >> 16) & 0xFF) + "." +
         std::to_string(bits & 0xFFFF);
}

KernelRelease ParseKernelRelease(std::string_view release) {
  KernelRelease r;
  if (!ReadNumber(release, kMaxMajor, r.major)) return r;
  if (release.size() < 2 || release.front() != '.') return r;
  release.remove_prefix(1);
  if (!ReadNumber(release, kMaxMinor, r.minor)) return r;
  if (release.size() < 2 || release.front() != '.') return r;
  release.remove_prefix(1);
  ReadNumber(release, kMaxBuild, r.patch);
  return r;
}

std::string WindowsVersionText() { return VersionTextOf(WindowsVersionNumber()); }

void CenterForm(FormPlacementPort& form, const ScreenPort& screen) {
  // Whole twips first (halves to even), then halved with the fraction dropped toward zero.
  const std::int64_t dx = RoundHalfEven(static_cast<double>(screen.WidthTwips()) - form.Width());
  form.SetLeft(static_cast<int>(dx / 2));
  const std::int64_t dy = RoundHalfEven(static_cast<double>(screen.HeightTwips()) - form.Height());
  form.SetTop(static_cast<int>(dy / 2));
}

void HidePartnerBanner(Picture& image2) { image2.SetVisible(false); }

void ChooseBannerByAge(Picture& image1, Picture& image2, const ClockPort& clock) {
  std::int64_t age = 0;
  if (!ProgramFileAgeDays(clock, age) || age > 60) {
    image2.SetVisible(false);
    return;
  }
  image1.SetVisible(false);
  image2.SetTop(image1.Top());
  image2.SetLeft(image1.Left());
  image2.SetWidth(image1.Width());
  image2.SetHeight(image1.Height());
}

}  // namespace zk
