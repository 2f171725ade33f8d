/*
 * Compares what the system object reports for an environment variable, the executable's path and
 * the local time with what the C library says of the same host.
 */
#include "platform/posix_system.h"

#include <limits.h>
#include <stdlib.h>
#include <time.h>

#include <gtest/gtest.h>

namespace kelto {
namespace {

TEST(PosixSystemTest, EnvironmentProgramPathAndClockComeFromTheHost) {
  PosixSystem system;
  setenv("KELTO_TEST_VALUE", "Node 3", 1);
  EXPECT_EQ(system.getEnv("KELTO_TEST_VALUE"), "Node 3");
  unsetenv("KELTO_TEST_VALUE");
  EXPECT_EQ(system.getEnv("KELTO_TEST_VALUE"), "");

  char self[PATH_MAX];
  ASSERT_NE(realpath("/proc/self/exe", self), nullptr);
  EXPECT_EQ(system.programPath(), self);

  time_t before = time(nullptr);
  ClockReading now = system.now();
  struct tm parts;
  localtime_r(&before, &parts);
  // tm_year counts from 1900 and tm_mon from 0, while the reading holds the full year and months
  // from 1.
  EXPECT_EQ(now.year, parts.tm_year + 1900);
  EXPECT_EQ(now.month, parts.tm_mon + 1);
  EXPECT_EQ(now.dayOfWeek, parts.tm_wday);
  EXPECT_LT(now.hundredths, 100);
  EXPECT_LT(now.second, 60);
}

}  // namespace
}  // namespace kelto
