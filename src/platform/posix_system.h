// The environment, the program's path, the clock and the process end on
// Linux.
#ifndef KELTO_PLATFORM_POSIX_SYSTEM_H_
#define KELTO_PLATFORM_POSIX_SYSTEM_H_

#ifdef _WIN32
// On Windows the host's System is Win32System (win32/win32_system.h), under
// this name too, as for Files (posix_files.h).
#include "platform/win32/win32_system.h"
namespace kelto {
using PosixSystem = Win32System;
}  // namespace kelto
#else

#include <string>

#include "platform/platform.h"

namespace kelto {

class PosixSystem : public System {
 public:
  // `argv0` is the fallback for programPath where /proc is not mounted.
  explicit PosixSystem(std::string argv0 = {});

  std::string getEnv(std::string_view name) override;
  // The real path of /proc/self/exe (symbolic links resolved).
  std::string programPath() override;
  // The local time (localtime), hundredths cut from the nanoseconds.
  ClockReading now() override;
  // Writes out the screen's queued text first (terminal.h).
  void sleepMs(uint32_t ms) override;
  // Restores the terminal (queued screen text first), then exits with
  // `code` (atexit hooks run).
  [[noreturn]] void exitProcess(int code) override;
  // tm_gmtoff of `local` as mktime reads it (daylight saving as it was then).
  int32_t utcOffsetMinutes(const ClockReading& local) override;
  // /bin/sh -c in a process group of its own (posix_command.cc): standard
  // output to /dev/null, standard error into a pipe, input fed without
  // blocking, SIGPIPE ignored meanwhile; at the time limit TERM to the
  // group, a second later KILL.
  CommandResult runCommand(const CommandRequest& request) override;
  // access(X_OK) of the name, or of each PATH directory joined with it.
  std::string findProgram(std::string_view name) override;

 private:
  std::string argv0_;
};

}  // namespace kelto

#endif  // _WIN32
#endif  // KELTO_PLATFORM_POSIX_SYSTEM_H_
