/*
 * Checks the file of calls already reported, which holds fixed-size records, one per node for the
 * log used here. recordReportedCall stores the latest call of a node, and wasReported is true only
 * while the stored record matches the call asked about. The record layout is tested by itself
 * first. The fixture tests then work on a file in a scratch directory and meet a torn record, a
 * busy lock, a full disk and a missing directory.
 */
#include "run/reported_calls.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/test_platform.h"
#include "support/scratch_dir.h"

namespace kelto::testing {
namespace {

// Log path and date are fixed, so two calls built here differ only in node, time or caller.
ReportedCall callOf(std::string_view node, std::string_view time,
                    std::string_view caller = "John Doe ") {
  ReportedCall call;
  call.logPath = "/srv/bbs/ra/RA.LOG";
  call.nodeId = node;
  call.date = "Tue 22 Dec 26";
  call.time = time;
  call.caller = caller;
  return call;
}

class ReportedCallsTest : public ::testing::Test {
 protected:
  ReportedCallsTest() { environment.programDir = scratch.path(); }

  std::string file() const { return scratch.read(kReportedCallsName); }

  ScratchDir scratch;
  TestPlatform test;
  RunEnvironment environment;
};

TEST(ReportedCall, RecordKeepsEveryFieldAndRefusesDamage) {
  const ReportedCall call = callOf("3", "13:38:48", std::string(90, 'n'));
  const auto record = encodeReportedCall(call);
  EXPECT_EQ(std::string(record.begin(), record.begin() + 4), "KRC1");
  std::optional<ReportedCall> back = decodeReportedCall(record.data());
  ASSERT_TRUE(back.has_value());
  // The encoder cuts a caller longer than kCallerWidth, so the 90 n's come back shortened and the
  // original call would not compare equal.
  ReportedCall cut = call;
  cut.caller = std::string(ReportedCall::kCallerWidth, 'n');
  EXPECT_EQ(*back, cut);

  // Byte 0 belongs to the KRC1 mark, where the flipped bit turns K into k. The other two positions
  // show that damage behind the mark is noticed as well.
  for (size_t at : {size_t{0}, size_t{100}, kReportedCallSize - 1}) {
    auto damaged = record;
    damaged[at] ^= 0x20;
    EXPECT_FALSE(decodeReportedCall(damaged.data()).has_value()) << at;
  }
}

TEST_F(ReportedCallsTest, OneRecordPerLogAndNodeChangedInPlace) {
  // There is no file yet, which counts as not reported.
  EXPECT_FALSE(wasReported(test.platform, environment, callOf("1", "13:38:48")));
  ASSERT_TRUE(recordReportedCall(test.platform, environment, callOf("1", "13:38:48")).ok());
  ASSERT_TRUE(recordReportedCall(test.platform, environment, callOf("2", "13:40:00")).ok());
  EXPECT_TRUE(wasReported(test.platform, environment, callOf("1", "13:38:48")));
  EXPECT_TRUE(wasReported(test.platform, environment, callOf("2", "13:40:00")));
  // The same caller's next call is another call.
  EXPECT_FALSE(wasReported(test.platform, environment, callOf("1", "15:00:00")));
  EXPECT_FALSE(wasReported(test.platform, environment, callOf("3", "13:38:48")));

  ASSERT_TRUE(recordReportedCall(test.platform, environment, callOf("1", "15:00:00")).ok());
  // Three calls were recorded but the file has two records, because the second call on node 1
  // replaced the first.
  EXPECT_EQ(file().size(), 2 * kReportedCallSize);
  EXPECT_TRUE(wasReported(test.platform, environment, callOf("1", "15:00:00")));
  EXPECT_FALSE(wasReported(test.platform, environment, callOf("1", "13:38:48")));
  EXPECT_TRUE(wasReported(test.platform, environment, callOf("2", "13:40:00")));
}

TEST_F(ReportedCallsTest, RecordCutShortByACrashIsNoRecordAndIsWrittenOver) {
  ASSERT_TRUE(recordReportedCall(test.platform, environment, callOf("1", "13:38:48")).ok());
  const auto torn = encodeReportedCall(callOf("2", "13:40:00"));
  scratch.write(kReportedCallsName,
                file() + std::string(torn.begin(), torn.begin() + 100));
  EXPECT_FALSE(wasReported(test.platform, environment, callOf("2", "13:40:00")));
  ASSERT_TRUE(recordReportedCall(test.platform, environment, callOf("2", "13:40:00")).ok());
  // The new record starts at offset kReportedCallSize, over the 100 stray bytes. Appending at the
  // end of the file would leave it off the record boundary and the file 100 bytes longer.
  EXPECT_EQ(file().size(), 2 * kReportedCallSize);
  EXPECT_TRUE(wasReported(test.platform, environment, callOf("1", "13:38:48")));
  EXPECT_TRUE(wasReported(test.platform, environment, callOf("2", "13:40:00")));
}

TEST_F(ReportedCallsTest, FailuresComeBackAsCodesAndTheLockIsWaitedFor) {
  test.files.failCalls(FileOp::kLock, kReportedCallsName, 3, errc::kLockViolation);
  ASSERT_TRUE(recordReportedCall(test.platform, environment, callOf("1", "13:38:48")).ok());
  // Three refusals and the attempt that succeeds make four.
  EXPECT_EQ(test.files.calls(FileOp::kLock, kReportedCallsName), 4);

  test.files.clearFaults();
  test.files.failAlways(FileOp::kWrite, kReportedCallsName, errc::kDiskFull);
  EXPECT_EQ(recordReportedCall(test.platform, environment, callOf("1", "15:00:00")).code(),
            errc::kDiskFull);
  // The refused write leaves the node's earlier record readable.
  EXPECT_TRUE(wasReported(test.platform, environment, callOf("1", "13:38:48")));

  environment.programDir = scratch.path() + "nowhere/";
  EXPECT_EQ(recordReportedCall(test.platform, environment, callOf("1", "13:38:48")).code(),
            errc::kPathNotFound);
  // Recording gives a code for the missing directory, but the question just answers false, as it
  // does for a missing file.
  EXPECT_FALSE(wasReported(test.platform, environment, callOf("1", "13:38:48")));
}

}  // namespace
}  // namespace kelto::testing
