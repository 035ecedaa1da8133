#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "DesktopTestSupport.h"
#include "ZKSAMMLUNG/Identity.h"
#include "fakes/Fakes.h"

namespace zk {
namespace {

TEST(WindowsVersion, PackingFollowsThePlatformIdAndTheFieldWidths) {
  struct Case {
    std::uint32_t platformId, major, minor, build;
    std::int32_t packed;
    std::string text;
  };
  const std::vector<Case> cases = {
      // The 95/98/Me family keeps major and minor in the build field's high word already.
      {kPlatformWin32Windows, 4, 10, 0x040A00DE, 0x040A00DE, "4.10.222"},
      {kPlatformWin32Windows, 99, 99, 0x040A00DE, 0x040A00DE, "4.10.222"},
      {kPlatformWin32Nt, 5, 1, 260, 0x05010104, "5.1.260"},
      {kPlatformWin32Nt, 6, 1, 0, 0x06010000, "6.1.0"},
      {0, 3, 51, 1057, 0x03330421, "3.51.1057"},  // any other id is assembled too
      // Each field keeps only its bits: major and minor a byte, build 16 bits.
      {kPlatformWin32Nt, 0x105, 0x1FF, 0x12345, 0x05FF2345, "5.255.9029"},
      // The major version stays below 128, so the packed number never turns negative.
      {kPlatformWin32Nt, 200, 0, 0, 0x7F000000, "127.0.0"},
      {kPlatformWin32Nt, 0, 0, 0, 0, "0.0.0"},
  };
  for (const auto& c : cases) {
    const std::int32_t packed = PackWindowsVersion(c.platformId, c.major, c.minor, c.build);
    EXPECT_EQ(packed, c.packed) << c.text;
    EXPECT_EQ(VersionTextOf(packed), c.text);
  }
  // A build field from the 9x family with its top bit set reads as its three fields all the same.
  EXPECT_EQ(VersionTextOf(PackWindowsVersion(kPlatformWin32Windows, 0, 0, 0xC0010002u)), "192.1.2");
}

TEST(WindowsVersion, KernelReleaseTextsOfAnyShapeGiveTheirLeadingNumbers) {
  struct Case {
    std::string release;
    KernelRelease expected;
  };
  const std::vector<Case> cases = {
      {"6.1.0-18-amd64", {6, 1, 0}},
      {"5.15.0-91-generic", {5, 15, 0}},
      {"3.10.0-1160.el7.x86_64", {3, 10, 0}},
      {"6.8.12+", {6, 8, 12}},
      {"4.19.300", {4, 19, 300}},
      {"10.20.30.40", {10, 20, 30}},
      {"5.15", {5, 15, 0}},
      {"6", {6, 0, 0}},
      {"6.", {6, 0, 0}},
      {"6..2", {6, 0, 0}},
      {"6.x.2", {6, 0, 0}},
      {".1.2", {0, 0, 0}},
      {"-1.2.3", {0, 0, 0}},
      {"", {0, 0, 0}},
      {"Linux", {0, 0, 0}},
      // Numbers too large for their field are held at its largest value, never wrapped.
      {"99999999999999999999999999.1.2", {127, 1, 2}},
      {"128.256.65536", {127, 255, 65535}},
      {"127.255.65535", {127, 255, 65535}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseKernelRelease(c.release), c.expected) << c.release;
}

#ifdef _WIN32
// The system's version record, asked directly, packed as the platform packs it.
TEST(WindowsVersion, NumberAndTextAreTheSystemsVersionRecord) {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = 148;
  ASSERT_TRUE(::GetVersionExA(&info));
  ASSERT_EQ(info.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
  const std::uint32_t expected = (info.dwMajorVersion & 0xFF) << 24 |
                                 (info.dwMinorVersion & 0xFF) << 16 | (info.dwBuildNumber & 0xFFFF);
  EXPECT_EQ(static_cast<std::uint32_t>(WindowsVersionNumber()), expected);
  EXPECT_EQ(WindowsVersionText(), std::to_string(info.dwMajorVersion) + "." +
                                      std::to_string(info.dwMinorVersion) + "." +
                                      std::to_string(info.dwBuildNumber & 0xFFFF));
  EXPECT_GE(info.dwMajorVersion, 5u);  // a Windows of this century
}
#else
// The running kernel's release, read the other way the kernel offers it.
TEST(WindowsVersion, TextIsTheRunningKernelsRelease) {
  std::ifstream in("/proc/sys/kernel/osrelease");
  std::string release;
  ASSERT_TRUE(std::getline(in, release));
  unsigned major = 0, minor = 0, patch = 0;
  ASSERT_GE(std::sscanf(release.c_str(), "%u.%u.%u", &major, &minor, &patch), 2) << release;
  EXPECT_EQ(WindowsVersionText(),
            std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch))
      << release;
  EXPECT_EQ(VersionTextOf(WindowsVersionNumber()), WindowsVersionText());
}

#endif

// Records the moves of a window in order.
class RecordingForm : public FormPlacementPort {
 public:
  RecordingForm(double width, double height) : width_(width), height_(height) {}
  double Width() const override { return width_; }
  double Height() const override { return height_; }
  void SetLeft(int twips) override { moves.push_back("left " + std::to_string(twips)); }
  void SetTop(int twips) override { moves.push_back("top " + std::to_string(twips)); }
  std::vector<std::string> moves;

 private:
  double width_, height_;
};

TEST(CenterForm, HalvesTheRoundedDifferenceTowardZeroLeftFirst) {
  struct Case {
    int screenW, screenH;
    double formW, formH;
    int left, top;
  };
  const std::vector<Case> cases = {
      {900, 700, 500, 300, 200, 200},
      {900, 700, 501, 301, 199, 199},      // 399 halved, truncated
      {900, 700, 500.5, 300.5, 200, 200},  // 399.5 rounds to 400
      {900, 700, 501.5, 302.5, 199, 199},  // 398.5 and 397.5 both round to 398
      {900, 700, 900, 700, 0, 0},
      {900, 700, 901, 703, 0, -1},         // -1 / 2 and -3 / 2, toward zero
      {900, 700, 1900, 1700, -500, -500},  // larger than the screen: negative, not clamped
      {15360, 11520, 9390 + 120, 6360 + 420, 2925, 2370},
  };
  for (const auto& c : cases) {
    RecordingForm form(c.formW, c.formH);
    fake::Screen screen;
    screen.widthTwips = c.screenW;
    screen.heightTwips = c.screenH;
    CenterForm(form, screen);
    EXPECT_EQ(form.moves, (std::vector<std::string>{"left " + std::to_string(c.left),
                                                    "top " + std::to_string(c.top)}))
        << c.formW << " x " << c.formH;
  }
}

TEST(Banners, PublisherNeverShowsThePartnersBanner) {
  Picture image1, image2;
  image1.SetLeft(120);
  image1.SetWidth(4500);
  HidePartnerBanner(image2);
  EXPECT_FALSE(image2.Visible());
  EXPECT_TRUE(image1.Visible());
  EXPECT_EQ(image1.Left(), 120);
  EXPECT_EQ(image1.Width(), 4500);
}

// The observer's program file in a temporary folder, its date set as the test needs, in a time
// zone with daylight saving time (the days between are calendar days all the same).
class BannerByAgeTest : public ::testing::Test {
 protected:
  BannerByAgeTest() : tz_("TZ", std::string("CET-1CEST,M3.5.0,M10.5.0/3")), scopedApp_(app_) {
    test::ReadTimeZone();
    app_.title = "Hostorix";
#ifdef _WIN32
    app_.exePath = dir_ / "Hostorix.exe";
#else
    app_.exePath = dir_ / "Hostorix";
#endif
    test::WriteBytes(app_.exePath, "ELF");
    image1_.SetLeft(120);
    image1_.SetTop(240);
    image1_.SetWidth(4500);
    image1_.SetHeight(900);
    image2_.SetLeft(5000);
    image2_.SetTop(60);
    image2_.SetWidth(4400);
    image2_.SetHeight(800);
  }
  ~BannerByAgeTest() override { test::ReadTimeZone(); }

  // Gives the program file a change date daysBefore days before the clock's day, at the time
  // of day given.
  void SetProgramDate(int daysBefore, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = clock_.now.year - 1900;
    tm.tm_mon = clock_.now.month - 1;
    tm.tm_mday = clock_.now.day - daysBefore;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
#ifdef _WIN32
    // The calendar of that local time, then the system's own time zone to the file's time.
    const std::time_t normalised = ::_mkgmtime(&tm);
    std::tm local{};
    ASSERT_EQ(::gmtime_s(&local, &normalised), 0);
    SYSTEMTIME wall{};
    wall.wYear = static_cast<WORD>(local.tm_year + 1900);
    wall.wMonth = static_cast<WORD>(local.tm_mon + 1);
    wall.wDay = static_cast<WORD>(local.tm_mday);
    wall.wHour = static_cast<WORD>(local.tm_hour);
    wall.wMinute = static_cast<WORD>(local.tm_min);
    wall.wSecond = static_cast<WORD>(local.tm_sec);
    SYSTEMTIME utc{};
    FILETIME when{};
    ASSERT_TRUE(::TzSpecificLocalTimeToSystemTime(nullptr, &wall, &utc));
    ASSERT_TRUE(::SystemTimeToFileTime(&utc, &when));
    const HANDLE file =
        ::CreateFileW(test::PathOf(app_.exePath).c_str(), FILE_WRITE_ATTRIBUTES,
                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(::SetFileTime(file, nullptr, nullptr, &when));
    ::CloseHandle(file);
#else
    tm.tm_isdst = -1;
    const std::time_t when = std::mktime(&tm);
    const timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, app_.exePath.c_str(), times, 0), 0);
#endif
  }

  test::TempFolder dir_;
  test::ScopedEnvVar tz_;
  fake::Application app_;
  fake::ScopedApp scopedApp_;
  fake::Clock clock_;  // 2026-12-12 21:09:49
  Picture image1_, image2_;
};

TEST_F(BannerByAgeTest, AgeCountsCalendarDaysTheTimeOfDayIgnored) {
  struct Case {
    int daysBefore, hour, minute, second;
    std::int64_t age;
  };
  const std::vector<Case> cases = {
      {0, 0, 0, 0, 0},   {0, 23, 59, 59, 0},   {1, 23, 59, 59, 1},
      {60, 0, 0, 1, 60}, {60, 23, 59, 59, 60}, {61, 23, 59, 59, 61},
      {61, 0, 0, 0, 61}, {-1, 0, 0, 0, -1},    {400, 12, 0, 0, 400},
  };
  for (const auto& c : cases) {
    SetProgramDate(c.daysBefore, c.hour, c.minute, c.second);
    std::int64_t age = 12345;
    ASSERT_TRUE(ProgramFileAgeDays(clock_, age));
    EXPECT_EQ(age, c.age) << c.daysBefore << " days before at " << c.hour << ":" << c.minute;
  }
}

TEST_F(BannerByAgeTest, YoungProgramShowsThePartnersBannerInTheMakersPlace) {
  for (const int daysBefore : {0, 60, -1, -30}) {  // a date in the future counts as young
    SCOPED_TRACE(daysBefore);
    SetProgramDate(daysBefore, 23, 59, 59);
    Picture image1 = image1_, image2 = image2_;
    image1.SetVisible(true);
    std::vector<std::string> order;
    int top = image2.Top(), left = image2.Left(), width = image2.Width(), height = image2.Height();
    const zk::Connection image2ViewChanged = image2.onViewChanged.Connect([&] {
      if (image2.Top() != top) order.push_back("top");
      if (image2.Left() != left) order.push_back("left");
      if (image2.Width() != width) order.push_back("width");
      if (image2.Height() != height) order.push_back("height");
      top = image2.Top(), left = image2.Left(), width = image2.Width(), height = image2.Height();
    });
    ChooseBannerByAge(image1, image2, clock_);
    EXPECT_FALSE(image1.Visible());
    EXPECT_TRUE(image2.Visible());
    EXPECT_EQ(order, (std::vector<std::string>{"top", "left", "width", "height"}));
    EXPECT_EQ(image2.Left(), 120);
    EXPECT_EQ(image2.Top(), 240);
    EXPECT_EQ(image2.Width(), 4500);
    EXPECT_EQ(image2.Height(), 900);
  }
}

TEST_F(BannerByAgeTest, OldOrUndatedProgramShowsTheMakersBannerOnly) {
  for (const int daysBefore : {61, 365}) {
    SetProgramDate(daysBefore, 0, 0, 0);
    Picture image1 = image1_, image2 = image2_;
    ChooseBannerByAge(image1, image2, clock_);
    EXPECT_TRUE(image1.Visible()) << daysBefore;
    EXPECT_FALSE(image2.Visible()) << daysBefore;
    EXPECT_EQ(image1.Left(), 120);
    EXPECT_EQ(image2.Left(), 5000);  // the hidden banner is not moved
    EXPECT_EQ(image2.Width(), 4400);
  }
  // A program file whose date cannot be read: the maker's banner, as for an old program.
  app_.exePath = dir_ / "gibt-es-nicht";
  std::int64_t age = 0;
  EXPECT_FALSE(ProgramFileAgeDays(clock_, age));
  Picture image1 = image1_, image2 = image2_;
  ChooseBannerByAge(image1, image2, clock_);
  EXPECT_TRUE(image1.Visible());
  EXPECT_FALSE(image2.Visible());
}

}  // namespace
}  // namespace zk
