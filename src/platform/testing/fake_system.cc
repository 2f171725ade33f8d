/*
 * Time stands still here until a test sets the clock or calls advanceMs, directly or through
 * sleepMs, so now() repeats the same reading in between.
 */
#include "platform/testing/fake_system.h"

namespace kelto::testing {
namespace {

// `month` must be 1 to 12, since it indexes the table. 2000 and 2024 are leap years, 1900 is not.
int daysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

FakeSystem::FakeSystem() {
  clock_.year = 2024;
  clock_.month = 1;
  clock_.day = 1;
  clock_.dayOfWeek = 1;
  clock_.hour = 12;
}

void FakeSystem::setEnv(std::string_view name, std::string_view value) {
  env_[std::string(name)] = std::string(value);
}

void FakeSystem::unsetEnv(std::string_view name) {
  auto it = env_.find(name);
  if (it != env_.end()) env_.erase(it);
}

std::string FakeSystem::getEnv(std::string_view name) {
  auto it = env_.find(name);
  return it == env_.end() ? std::string() : it->second;
}

// The carries are all worked out before any field is overwritten. From 12:00:59.50, 750 ms makes
// 125 hundredths and so 12:01:00.25. Each call drops what is left below 10 ms: two calls with 5
// leave the clock unchanged.
void FakeSystem::advanceMs(uint64_t ms) {
  uint64_t hundredths = clock_.hundredths + ms / 10;
  uint64_t seconds = clock_.second + hundredths / 100;
  uint64_t minutes = clock_.minute + seconds / 60;
  uint64_t hours = clock_.hour + minutes / 60;
  uint64_t days = hours / 24;
  clock_.hundredths = static_cast<uint8_t>(hundredths % 100);
  clock_.second = static_cast<uint8_t>(seconds % 60);
  clock_.minute = static_cast<uint8_t>(minutes % 60);
  clock_.hour = static_cast<uint8_t>(hours % 24);
  clock_.dayOfWeek = static_cast<uint8_t>((clock_.dayOfWeek + days) % 7);
  // Days are added singly because month lengths differ; one day after 31 December is 1 January of
  // the next year.
  for (; days > 0; --days) {
    if (++clock_.day > daysInMonth(clock_.year, clock_.month)) {
      clock_.day = 1;
      if (++clock_.month > 12) {
        clock_.month = 1;
        ++clock_.year;
      }
    }
  }
}

uint64_t FakeSystem::sleptMs() const {
  uint64_t total = 0;
  for (uint32_t ms : sleeps_) total += ms;
  return total;
}

void FakeSystem::sleepMs(uint32_t ms) {
  sleeps_.push_back(ms);
  advanceMs(ms);
}

void FakeSystem::exitProcess(int code) { throw ProcessExit{code}; }

}  // namespace kelto::testing
