// The environment, the program's path, the clock, the process end and
// commands on Windows.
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
  std::string programPath() override;                  // GetModuleFileNameW
  ClockReading now() override;                         // GetLocalTime
  // From the time zone's rules for that moment (daylight saving as it was).
  int32_t utcOffsetMinutes(const ClockReading& local) override;
  void sleepMs(uint32_t ms) override;
  [[noreturn]] void exitProcess(int code) override;
  // cmd.exe /d /s /c with the line as it is (win32_command.cc), in a job
  // object that everything it starts belongs to; on a hidden console of its
  // own, standard output to NUL, standard error and input through pipes
  // that this program moves without waiting on them. At the time limit the
  // job's whole tree is ended at once (Windows has no gentler request to a
  // console program without a window). It is not started (with that line)
  // when the working directory is missing: "cannot enter the program
  // directory". No signals: `signal` stays 0.
  CommandResult runCommand(const CommandRequest& request) override;
  // As cmd.exe finds it: a name that cmd.exe runs itself (echo, copy, ...)
  // gives the shell's path; a name with a directory as it is, else the
  // current directory, then each directory of PATH; in each, the name as
  // it is when its extension is in PATHEXT, then with each PATHEXT
  // extension added. Empty when none is a file.
  std::string findProgram(std::string_view name) override;

 private:
  std::function<void()> restore_;
};

}  // namespace kelto

#endif  // KELTO_PLATFORM_WIN32_WIN32_SYSTEM_H_
