// The environment, the program's path, the clock and the process end on
// Windows.
#ifndef KELTO_PLATFORM_WIN32_WIN32_SYSTEM_H_
#define KELTO_PLATFORM_WIN32_WIN32_SYSTEM_H_

#include <functional>
#include <string>

#include "platform/platform.h"

namespace kelto {

class Win32System : public System {
 public:
  // `restore` puts the console back as it was found (the screen's
  // attribute); it runs before the process ends.
  explicit Win32System(std::function<void()> restore = {});
  // As PosixSystem is made: the program's path needs no argv[0] here.
  explicit Win32System(const std::string&) {}

  std::string getEnv(std::string_view name) override;  // as UTF-8
  std::string programPath() override;                   // GetModuleFileNameW
  ClockReading now() override;                          // GetLocalTime
  // From the time zone's rules for that moment (daylight saving as it was).
  int32_t utcOffsetMinutes(const ClockReading& local) override;
  void sleepMs(uint32_t ms) override;
  [[noreturn]] void exitProcess(int code) override;

 private:
  std::function<void()> restore_;
};

}  // namespace kelto

#endif  // KELTO_PLATFORM_WIN32_WIN32_SYSTEM_H_
