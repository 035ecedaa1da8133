// Identity on Linux: the running kernel's release and the program file's date.
#include "ZKSAMMLUNG/Identity.h"

#include <sys/stat.h>
#include <sys/utsname.h>

#include <ctime>

#include "ZKSAMMLUNG2DIVFU/Paths.h"
#include "runtime/DateTime.h"

namespace zk {

// The running kernel's major, minor and patch release numbers are packed with the NT platform
// code. The result is 0 when uname fails.
std::int32_t WindowsVersionNumber() {
  struct utsname name {};
  if (::uname(&name) != 0) return 0;
  const KernelRelease r = ParseKernelRelease(name.release);
  return PackWindowsVersion(kPlatformWin32Nt, r.major, r.minor, r.patch);
}

// days = today's day number from the clock minus that of the program file's last change in local
// time. The result is false when the path is unknown, stat fails or the time cannot be converted.
bool ProgramFileAgeDays(const ClockPort& clock, std::int64_t& days) {
  const std::string program = AppExePath();
  struct stat st {};
  if (program.empty() || ::stat(program.c_str(), &st) != 0) return false;
  std::tm changed{};
  const std::time_t mtime = st.st_mtim.tv_sec;
  if (::localtime_r(&mtime, &changed) == nullptr) return false;
  const DateTime today = clock.Now();
  // tm_year counts from 1900 and tm_mon from 0, hence the offsets.
  days = DayNumber(today.year, today.month, today.day) -
         DayNumber(changed.tm_year + 1900, changed.tm_mon + 1, changed.tm_mday);
  return true;
}

}  // namespace zk
