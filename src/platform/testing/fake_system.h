// A System for tests: a settable environment, program path and clock.
//
// sleepMs returns at once; it records the wait and moves the clock on by it.
// exitProcess throws ProcessExit{code}: the only exception in Kelto, and only
// in test code, so that a test can catch the end of the "process" instead of
// losing its own:
//
//   FakeSystem system;
//   try { runtimeStop(platform, 101, "..."); } catch (const ProcessExit& e) {
//     EXPECT_EQ(e.code, 101);
//   }
#ifndef KELTO_PLATFORM_TESTING_FAKE_SYSTEM_H_
#define KELTO_PLATFORM_TESTING_FAKE_SYSTEM_H_

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace kelto::testing {

struct ProcessExit {
  int code;
};

class FakeSystem : public System {
 public:
  // The clock starts at Monday 1 January 2024, 12:00:00.00; the program
  // path is /opt/kelto/KELTO.EXE.
  FakeSystem();

  void setEnv(std::string_view name, std::string_view value);
  void unsetEnv(std::string_view name);
  void setProgramPath(std::string_view path) { programPath_ = path; }
  void setClock(const ClockReading& reading) { clock_ = reading; }
  // Moves the clock on, carrying into seconds, minutes, hours and days
  // (dayOfWeek follows).
  void advanceMs(uint64_t ms);

  // Every sleepMs so far, and their sum.
  const std::vector<uint32_t>& sleeps() const { return sleeps_; }
  uint64_t sleptMs() const;

  std::string getEnv(std::string_view name) override;
  std::string programPath() override { return programPath_; }
  ClockReading now() override { return clock_; }
  void sleepMs(uint32_t ms) override;
  [[noreturn]] void exitProcess(int code) override;

 private:
  std::map<std::string, std::string, std::less<>> env_;
  std::string programPath_ = "/opt/kelto/KELTO.EXE";
  ClockReading clock_;
  std::vector<uint32_t> sleeps_;
};

}  // namespace kelto::testing

#endif  // KELTO_PLATFORM_TESTING_FAKE_SYSTEM_H_
