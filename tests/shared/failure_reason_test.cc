/*
 * Checks the text that explains a failed file call and how it is shown. failureReason joins the
 * words for an error code with a hint about the path on the host; showFailureReason puts such a
 * text on the screen and in the log.
 */
#include "shared/failure_reason.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/test_platform.h"
#include "support/recording_log.h"
#include "support/scratch_dir.h"

namespace kelto::testing {
namespace {

TEST(FailureReason, WordsThenTheHostPathOrTheDriveToMapOnLinux) {
  ScratchDir scratch;
  TestPlatform test;
  // Only C: is mapped, so the cases on D: and E: get the advice to set a variable.
  test.system.setEnv("KELTO_DRIVE_C", scratch.path());
  // The cases ask in lower case: names that exist are shown as on disk, RA/RA.LOG, and the missing
  // nosuch.log as asked for.
  scratch.write("RA/RA.LOG", "");
  struct Case {
    std::string path;
    uint16_t code;
    std::string reason;
  };
  // A code without words falls back to its number, and an empty path adds no hint.
  const Case cases[] = {
      {"C:\\ra\\nosuch.log", errc::kFileNotFound,
       "no such file, host path " + scratch.path() + "RA/nosuch.log"},
      {"c:\\ra\\ra.log", errc::kLockViolation,
       "locked by another program, host path " + scratch.path() + "RA/RA.LOG"},
      {"D:\\RA\\MSGBASE\\", errc::kPathNotFound,
       "path not found, set KELTO_DRIVE_D to the host directory of D:"},
      {"e:x", errc::kAccessDenied, "access denied, set KELTO_DRIVE_E to the host directory of E:"},
      {scratch.path() + "full", errc::kDiskFull, "disk full, host path " + scratch.path() + "full"},
      {"", 4321, "error 4321"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failureReason(test.files, c.path, c.code), c.reason) << c.path;
  }
}

TEST(FailureReason, ShownWithItsMarkAndLoggedWithout) {
  TestPlatform test;
  RecordingLog log;
  test.screen.setAttribute(12);
  showFailureReason(test.screen, log, "access denied, host path /x");
  ASSERT_EQ(test.screen.lines().size(), 1u);
  EXPECT_EQ(test.screen.lines()[0].text, "!  Reason: access denied, host path /x");
  EXPECT_EQ(test.screen.lines()[0].attribute, 12);
  EXPECT_EQ(log.lines, std::vector<std::string>{"Reason: access denied, host path /x"});
}

}  // namespace
}  // namespace kelto::testing
