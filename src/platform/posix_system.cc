/*
 * Answers for the environment, the program's path, the local clock and the process's end with
 * POSIX calls. Sleeping and exiting go through the terminal code first, so queued screen text
 * appears before a pause or the end. Otherwise the calls need no order among themselves; argv0_ is
 * the only state kept.
 */
#include "platform/posix_system.h"

#include <limits.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/posix_keyboard.h"
#include "platform/terminal.h"

namespace kelto {

PosixSystem::PosixSystem(std::string argv0) : argv0_(std::move(argv0)) {}

std::string PosixSystem::getEnv(std::string_view name) {
  std::string key(name);
  const char* value = getenv(key.c_str());
  // An unset variable and one set to nothing both come back as an empty string.
  return value ? std::string(value) : std::string();
}

std::string PosixSystem::programPath() {
  char buffer[PATH_MAX];
  // The kernel names the executable by its real path already: one readlink
  // instead of realpath's one per component.
  ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length > 0 && buffer[0] == '/') {
    buffer[length] = '\0';
    return buffer;
  }
  if (realpath("/proc/self/exe", buffer)) return buffer;
  if (!argv0_.empty() && realpath(argv0_.c_str(), buffer)) return buffer;
  return argv0_;
}

ClockReading PosixSystem::now() {
  struct timespec moment;
  clock_gettime(CLOCK_REALTIME, &moment);
  struct tm parts = {};
  localtime_r(&moment.tv_sec, &parts);
  ClockReading reading;
  reading.year = static_cast<uint16_t>(parts.tm_year + 1900);
  reading.month = static_cast<uint8_t>(parts.tm_mon + 1);
  reading.day = static_cast<uint8_t>(parts.tm_mday);
  reading.dayOfWeek = static_cast<uint8_t>(parts.tm_wday);
  reading.hour = static_cast<uint8_t>(parts.tm_hour);
  reading.minute = static_cast<uint8_t>(parts.tm_min);
  // A leap second shows as 59.99 rather than 60.
  reading.second = static_cast<uint8_t>(parts.tm_sec > 59 ? 59 : parts.tm_sec);
  // Integer division cuts rather than rounds: 987654321 ns gives 98.
  reading.hundredths = static_cast<uint8_t>(parts.tm_sec > 59 ? 99 : moment.tv_nsec / 10000000L);
  return reading;
}

// A wait (for a lock held elsewhere) shows the screen's queued text first.
void PosixSystem::sleepMs(uint32_t ms) {
  flushTerminalOutput();
  sleepMilliseconds(ms);
}

int32_t PosixSystem::utcOffsetMinutes(const ClockReading& local) {
  struct tm parts = {};
  parts.tm_year = local.year - 1900;
  parts.tm_mon = local.month - 1;
  parts.tm_mday = local.day;
  parts.tm_hour = local.hour;
  parts.tm_min = local.minute;
  parts.tm_sec = local.second;
  // -1 lets mktime decide whether daylight saving applied on that date.
  parts.tm_isdst = -1;
  if (mktime(&parts) == static_cast<time_t>(-1)) return 0;
  // tm_gmtoff is in seconds east of UTC: 19800 becomes 330 minutes, and zones to the west are
  // negative.
  return static_cast<int32_t>(parts.tm_gmtoff / 60);
}

void PosixSystem::exitProcess(int code) {
  // The atexit hook may restore again during exit; by then the noted descriptors are -1, so
  // nothing is undone twice.
  restoreTerminal();
  std::exit(code);
}

}  // namespace kelto
