#include "run/reported_calls.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>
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

  bool reported(const ReportedCall& call) {
    ReportLocks locks(test.platform, environment.programDir);
    return lookUpReportedCall(test.platform, locks, environment, call).reported;
  }
  Status record(const ReportedCall& call) {
    ReportLocks locks(test.platform, environment.programDir);
    return recordReportedCall(test.platform, locks, environment, call);
  }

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

std::string recordBytes(const ReportedCall& call) {
  const auto record = encodeReportedCall(call);
  return std::string(record.begin(), record.end());
}

TEST_F(ReportedCallsTest, OneRecordPerLogAndNodeWrittenInPlaceOrTheFileReplacedWhole) {
  EXPECT_FALSE(reported(callOf("1", "13:38:48")));
  ASSERT_TRUE(record(callOf("1", "13:38:48")).ok());
  ASSERT_TRUE(record(callOf("2", "13:40:00")).ok());
  EXPECT_TRUE(reported(callOf("1", "13:38:48")));
  EXPECT_TRUE(reported(callOf("2", "13:40:00")));
  // The same caller's next call is another call.
  EXPECT_FALSE(reported(callOf("1", "15:00:00")));
  EXPECT_FALSE(reported(callOf("3", "13:38:48")));

  // The file keeps its records least recently recorded first. A record
  // that can go where it belongs without moving the others (a new log and
  // node at the end, or the last record renewed) is written there, one
  // record in one write; else a whole new file takes the old one's place.
  struct Step {
    ReportedCall call;
    bool inPlace;
    std::vector<ReportedCall> after;
  } steps[] = {
      {callOf("2", "15:10:00"), true, {callOf("1", "13:38:48"), callOf("2", "15:10:00")}},
      {callOf("1", "15:20:00"), false, {callOf("2", "15:10:00"), callOf("1", "15:20:00")}},
      {callOf("3", "15:30:00"),
       true,
       {callOf("2", "15:10:00"), callOf("1", "15:20:00"), callOf("3", "15:30:00")}},
  };
  for (const Step& step : steps) {
    test.files.recordCalls(true);
    const size_t from = test.files.journal().size();
    const int replaces = test.files.calls(FileOp::kReplace, kNewReportedCallsName);
    ASSERT_TRUE(record(step.call).ok()) << step.call.nodeId.view();
    std::string expected;
    for (const ReportedCall& each : step.after) expected += recordBytes(each);
    EXPECT_EQ(file(), expected) << step.call.nodeId.view();
    int writes = 0;
    for (size_t i = from; i < test.files.journal().size(); ++i) {
      const FileCall& call = test.files.journal()[i];
      if (call.name == kReportedCallsName && call.op == FileOp::kWrite) ++writes;
    }
    EXPECT_EQ(writes, step.inPlace ? 1 : 0) << step.call.nodeId.view();
    EXPECT_EQ(test.files.calls(FileOp::kReplace, kNewReportedCallsName),
              replaces + (step.inPlace ? 0 : 1))
        << step.call.nodeId.view();
    EXPECT_FALSE(scratch.exists(kNewReportedCallsName));
  }
}

// A name that is not the file's only one is never written through: the
// other name's file stays as it was and reported.dat becomes a file of its
// own.
TEST_F(ReportedCallsTest, ALinkedNameIsReplacedNeverWrittenThroughOnLinux) {
  const std::string sound = recordBytes(callOf("1", "13:38:48"));
  for (const bool symbolic : {true, false}) {
    scratch.write("other.dat", sound);
    std::filesystem::remove(scratch.file(kReportedCallsName));
    std::error_code linked;
    if (symbolic) {
      std::filesystem::create_symlink(scratch.file("other.dat"), scratch.file(kReportedCallsName),
                                      linked);
    } else {
      std::filesystem::create_hard_link(scratch.file("other.dat"), scratch.file(kReportedCallsName),
                                        linked);
    }
    ASSERT_FALSE(linked) << linked.message();
    EXPECT_TRUE(reported(callOf("1", "13:38:48"))) << symbolic;
    ASSERT_TRUE(record(callOf("2", "13:40:00")).ok()) << symbolic;
    EXPECT_EQ(scratch.read("other.dat"), sound) << symbolic;
    EXPECT_EQ(file(), sound + recordBytes(callOf("2", "13:40:00"))) << symbolic;
    EXPECT_FALSE(std::filesystem::is_symlink(scratch.file(kReportedCallsName))) << symbolic;
  }
  // Not even a link to something that is no record file.
  scratch.write("other.txt", std::string(1000, 'x'));
  std::filesystem::remove(scratch.file(kReportedCallsName));
  std::filesystem::create_symlink(scratch.file("other.txt"), scratch.file(kReportedCallsName));
  EXPECT_FALSE(reported(callOf("1", "13:38:48")));
  ASSERT_TRUE(record(callOf("1", "13:38:48")).ok());
  EXPECT_EQ(scratch.read("other.txt"), std::string(1000, 'x'));
  EXPECT_TRUE(reported(callOf("1", "13:38:48")));
}

TEST_F(ReportedCallsTest, DamagedFileIsMovedAsideAndANewOneStarted) {
  ASSERT_TRUE(record(callOf("1", "13:38:48")).ok());
  const std::string whole = file();
  const auto record2 = encodeReportedCall(callOf("2", "13:40:00"));
  const std::string tooMany = [&] {
    std::string bytes;
    for (size_t i = 0; i <= kMaxReportedCalls; ++i) bytes += whole;
    return bytes;
  }();
  struct Case {
    const char* what;
    std::string bytes;
    std::string note;
  } cases[] = {
      {"a torn record", whole + std::string(record2.begin(), record2.begin() + 100),
       "reported.dat is damaged (not a whole number of records): moved aside as "
       "reported.dat.damaged; a new one is started"},
      {"too many records", tooMany,
       "reported.dat is damaged (larger than 1024 records): moved aside as "
       "reported.dat.damaged2; a new one is started"},
  };
  for (const Case& c : cases) {
    scratch.write(kReportedCallsName, c.bytes);
    ReportLocks locks(test.platform, environment.programDir);
    const ReportedLookup lookup =
        lookUpReportedCall(test.platform, locks, environment, callOf("1", "13:38:48"));
    EXPECT_FALSE(lookup.reported) << c.what;
    EXPECT_EQ(lookup.damageNote, c.note) << c.what;
    EXPECT_FALSE(scratch.exists(kReportedCallsName)) << c.what;
    ASSERT_TRUE(
        recordReportedCall(test.platform, locks, environment, callOf("2", "13:40:00")).ok());
    EXPECT_EQ(file(), std::string(record2.begin(), record2.end())) << c.what;
  }
  EXPECT_EQ(scratch.read("reported.dat.damaged").size(), whole.size() + 100);
  EXPECT_EQ(scratch.read("reported.dat.damaged2").size(), tooMany.size());

  // Whatever lies there, nothing of a file that is no record file is read.
  scratch.write(kReportedCallsName, "");
  std::error_code grown;
  std::filesystem::resize_file(scratch.file(kReportedCallsName), uint64_t{2} << 30, grown);
  ASSERT_FALSE(grown) << grown.message();
  const int reads = test.files.calls(FileOp::kRead, kReportedCallsName);
  EXPECT_FALSE(reported(callOf("2", "13:40:00")));
  EXPECT_EQ(test.files.calls(FileOp::kRead, kReportedCallsName), reads);
  EXPECT_TRUE(scratch.exists("reported.dat.damaged3"));
}

// Where work files must have names, what a killed run left in the program
// directory is taken away once it is an hour old, and never sooner.
TEST_F(ReportedCallsTest, NamedWorkFilesThatKilledRunsLeftAreRemovedOnceStale) {
  test.realFiles.setUnnamedWorkFiles(false);
  scratch.write("kelto-AB12CD34.tmp", "left by a killed run");
  scratch.write("kelto-EF56GH78.tmp", "a run still going");
  scratch.write("kelto-notmine.tmp", "no work file");
  const auto twoHoursAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(2);
  std::filesystem::last_write_time(scratch.file("kelto-AB12CD34.tmp"), twoHoursAgo);
  std::filesystem::last_write_time(scratch.file("kelto-notmine.tmp"), twoHoursAgo);
  // The fake clock stands at the real time for this.
  const std::time_t now = std::time(nullptr);
  const std::tm parts = *std::localtime(&now);
  test.system.setClock({static_cast<uint16_t>(parts.tm_year + 1900),
                        static_cast<uint8_t>(parts.tm_mon + 1), static_cast<uint8_t>(parts.tm_mday),
                        static_cast<uint8_t>(parts.tm_wday), static_cast<uint8_t>(parts.tm_hour),
                        static_cast<uint8_t>(parts.tm_min), static_cast<uint8_t>(parts.tm_sec), 0});
  ASSERT_TRUE(record(callOf("1", "13:38:48")).ok());
  EXPECT_TRUE(reported(callOf("1", "13:38:48")));
  EXPECT_FALSE(scratch.exists("kelto-AB12CD34.tmp"));
  EXPECT_TRUE(scratch.exists("kelto-EF56GH78.tmp"));
  EXPECT_TRUE(scratch.exists("kelto-notmine.tmp"));
}

TEST_F(ReportedCallsTest, TheOldestRecordsGiveWayBeyondTheLimit) {
  std::string bytes;
  for (size_t i = 0; i < kMaxReportedCalls; ++i) {
    const auto one = encodeReportedCall(callOf(std::to_string(i), "10:00:00"));
    bytes.append(one.begin(), one.end());
  }
  scratch.write(kReportedCallsName, bytes);
  ASSERT_TRUE(record(callOf("new", "11:00:00")).ok());
  EXPECT_EQ(file().size(), kMaxReportedCalls * kReportedCallSize);
  EXPECT_FALSE(reported(callOf("0", "10:00:00")));
  EXPECT_TRUE(reported(callOf("1", "10:00:00")));
  EXPECT_TRUE(reported(callOf("new", "11:00:00")));
}

TEST_F(ReportedCallsTest, FailuresComeBackAsCodesAndLeaveTheOldFileWhole) {
  test.files.failCalls(FileOp::kLock, kReportLockName, 3, errc::kLockViolation);
  ASSERT_TRUE(record(callOf("1", "13:38:48")).ok());
  EXPECT_EQ(test.files.calls(FileOp::kLock, kReportLockName), 4);
  ASSERT_TRUE(record(callOf("2", "13:40:00")).ok());
  const std::string before = file();

  // Node 1's record is not the last one, so its next call writes the whole
  // file anew; node 2's is renewed in place, and node 3's added in place.
  struct Case {
    ReportedCall call;
    FileOp op;
    uint16_t code;
  } cases[] = {
      {callOf("1", "15:00:00"), FileOp::kWrite, errc::kDiskFull},
      {callOf("1", "15:00:00"), FileOp::kPublish, errc::kGeneralFailure},
      {callOf("1", "15:00:00"), FileOp::kReplace, errc::kGeneralFailure},
      {callOf("2", "15:00:00"), FileOp::kWrite, errc::kDiskFull},
      {callOf("3", "15:00:00"), FileOp::kWrite, errc::kDiskFull},
  };
  for (const Case& c : cases) {
    test.files.clearFaults();
    test.files.failAlways(c.op, {}, c.code);
    EXPECT_FALSE(record(c.call).ok()) << c.call.nodeId.view() << static_cast<int>(c.op);
    test.files.clearFaults();
    EXPECT_EQ(file(), before) << c.call.nodeId.view() << static_cast<int>(c.op);
    EXPECT_FALSE(scratch.exists(kNewReportedCallsName));
  }
  // A record added at the end that the disk takes only in part is taken
  // back, and the whole file is tried then.
  test.files.diskFullAfter(kReportedCallsName, 100);
  EXPECT_TRUE(record(callOf("3", "15:00:00")).ok());
  test.files.clearFaults();
  EXPECT_EQ(file(), before + recordBytes(callOf("3", "15:00:00")));
  EXPECT_TRUE(reported(callOf("1", "13:38:48")));

  // What a run killed before its replace left is taken away first.
  scratch.write(kNewReportedCallsName, "left by a killed run");
  ASSERT_TRUE(record(callOf("1", "15:00:00")).ok());
  EXPECT_FALSE(scratch.exists(kNewReportedCallsName));
  EXPECT_TRUE(reported(callOf("1", "15:00:00")));

  environment.programDir = scratch.path() + "nowhere/";
  EXPECT_EQ(record(callOf("1", "13:38:48")).code(), errc::kPathNotFound);
  EXPECT_FALSE(reported(callOf("1", "13:38:48")));
}

TEST_F(ReportedCallsTest, TheLockOfACallIsHeldUntilItsObjectGoes) {
  ReportLocks first(test.platform, environment.programDir);
  ASSERT_EQ(first.lockCall(callOf("1", "13:38:48")), 0);
  // Another open of the lock file, as another run has it: the same node
  // waits, another node does not.
  PosixFiles other(
      [this](char drive) { return test.system.getEnv(std::string("KELTO_DRIVE_") + drive); });
  FakeSystem clock;
  Platform second{other, clock, test.screen, test.keyboard};
  {
    ReportLocks locks(second, environment.programDir);
    EXPECT_EQ(locks.lockCall(callOf("2", "13:38:48")), 0);
  }
  {
    ReportLocks locks(second, environment.programDir);
    EXPECT_EQ(locks.lockCall(callOf("1", "16:00:00")), errc::kLockViolation);
  }
}

}  // namespace
}  // namespace kelto::testing
