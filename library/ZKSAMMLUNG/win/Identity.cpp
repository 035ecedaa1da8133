// Identity on Windows: the system's version record and the program file's date.
#include "ZKSAMMLUNG/Identity.h"

#include <windows.h>

#include "ZKSAMMLUNG2DIVFU/Paths.h"
#include "runtime/DateTime.h"
#include "runtime/win/WideText.h"

namespace zk {

// Asks the ANSI function for the system's version record and packs its platform, major, minor and
// build numbers into one number through PackWindowsVersion; 0 when the call fails.
std::int32_t WindowsVersionNumber() {
  OSVERSIONINFOA info{};
  static_assert(sizeof info == 148, "the version record of the ANSI function");
  // The function reads this size field to learn which record layout it is given, and fails without
  // it.
  info.dwOSVersionInfoSize = sizeof info;
  if (!::GetVersionExA(&info)) return 0;  // the record stays zero
  return PackWindowsVersion(info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion,
                            info.dwBuildNumber);
}

// Sets days to the clock's date less the date of the program file's last write, in whole calendar
// days (written yesterday gives 1); false, with days untouched, when the path is unknown or a time
// cannot be read or converted.
bool ProgramFileAgeDays(const ClockPort& clock, std::int64_t& days) {
  const std::string program = AppExePath();
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (program.empty() ||
      !::GetFileAttributesExW(WideOf(program).c_str(), GetFileExInfoStandard, &data)) {
    return false;
  }
  // The write time is stored as UTC; it becomes local time before its date is taken.
  FILETIME local{};
  SYSTEMTIME changed{};
  if (!::FileTimeToLocalFileTime(&data.ftLastWriteTime, &local) ||
      !::FileTimeToSystemTime(&local, &changed)) {
    return false;
  }
  const DateTime today = clock.Now();
  days = DayNumber(today.year, today.month, today.day) -
         DayNumber(changed.wYear, changed.wMonth, changed.wDay);
  return true;
}

}  // namespace zk
