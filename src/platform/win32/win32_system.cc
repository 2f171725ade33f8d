/*
 * Answers questions about the environment, the program's path and the clock through Win32 calls,
 * turning names and values between UTF-8 and UTF-16 on the way. A failed call gives an empty
 * string or a zero offset, not an error.
 */
#include "platform/win32/win32_system.h"

#include <windows.h>

#include <cstdlib>

#include "platform/win32/win32_text.h"

namespace kelto {

Win32System::Win32System(std::function<void()> restore) : restore_(std::move(restore)) {}

std::string Win32System::getEnv(std::string_view name) {
  const std::wstring key = wideFromBytes(name);
  // Without a buffer the call counts the closing NUL, with one it does not: "abc" gives 4, then 3.
  // A second result of 4 or more means the value grew in between.
  DWORD needed = GetEnvironmentVariableW(key.c_str(), nullptr, 0);
  if (needed == 0) return {};
  std::wstring value(needed, L'\0');
  DWORD length = GetEnvironmentVariableW(key.c_str(), value.data(), needed);
  if (length == 0 || length >= needed) return {};
  value.resize(length);
  return utf8FromWide(value);
}

std::string Win32System::programPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return utf8FromWide(path);
    }
    // A path that fills the buffer was cut short. Doubling from 260 ends at 33280, the last size
    // tried.
    if (path.size() > 32768) return {};
    path.resize(path.size() * 2);
  }
}

ClockReading Win32System::now() {
  SYSTEMTIME local;
  GetLocalTime(&local);
  ClockReading reading;
  reading.year = local.wYear;
  reading.month = static_cast<uint8_t>(local.wMonth);
  reading.day = static_cast<uint8_t>(local.wDay);
  reading.dayOfWeek = static_cast<uint8_t>(local.wDayOfWeek);
  reading.hour = static_cast<uint8_t>(local.wHour);
  reading.minute = static_cast<uint8_t>(local.wMinute);
  reading.second = static_cast<uint8_t>(local.wSecond > 59 ? 59 : local.wSecond);
  reading.hundredths = static_cast<uint8_t>(local.wMilliseconds / 10);
  return reading;
}

// Local time minus UTC, so 14:00 local at 12:00 UTC gives 120, and zones west of Greenwich are
// negative.
int32_t Win32System::utcOffsetMinutes(const ClockReading& local) {
  SYSTEMTIME moment = {};
  moment.wYear = local.year;
  moment.wMonth = local.month;
  moment.wDay = local.day;
  moment.wHour = local.hour;
  moment.wMinute = local.minute;
  moment.wSecond = local.second;
  SYSTEMTIME utc;
  FILETIME localTime, utcTime;
  if (!TzSpecificLocalTimeToSystemTime(nullptr, &moment, &utc) ||
      !SystemTimeToFileTime(&moment, &localTime) || !SystemTimeToFileTime(&utc, &utcTime)) {
    return 0;
  }
  auto ticks = [](const FILETIME& t) {
    return static_cast<int64_t>(static_cast<uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime);
  };
  // FILETIME counts 100 ns: 600,000,000 to the minute.
  return static_cast<int32_t>((ticks(localTime) - ticks(utcTime)) / 600000000);
}

void Win32System::sleepMs(uint32_t ms) { Sleep(ms); }

void Win32System::exitProcess(int code) {
  // std::exit does not destroy the callers' local objects, so the console must be restored here.
  if (restore_) restore_();
  std::exit(code);
}

}  // namespace kelto
