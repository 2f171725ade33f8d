/*
 * Checks how reports held on disk are encoded, stored, listed, loaded and set aside. The encoding
 * is tested alone: a filled sample must decode to an equal value, and altered bytes must be
 * refused. The storage tests share a fixture that gives each test a scratch directory of its own.
 * ScratchDir puts files there directly, while the code under test works through the file layer of
 * TestPlatform, which counts calls and can be told to fail.
 */
#include "report/kept_reports.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/test_platform.h"
#include "support/scratch_dir.h"

namespace kelto {
namespace {

using testing::FileOp;
using testing::ScratchDir;
using testing::TestPlatform;

// Equal caller names give equal reports, so a loaded report can be compared with the result of a
// second call.
KeptReport sampleReport(const std::string& caller) {
  KeptReport kept;
  kept.keptAt = "12-22-26 13:45:10";
  kept.reason = "locked by another program, host path /srv/bbs/msgbase/";
  kept.areaId = "H001C:\\MSGBASE\\";
  kept.logPath = "/srv/bbs/ra/RA.LOG";
  kept.nodeId = "3";
  // The blank at the end has to survive encoding; a decoder that trimmed names would fail the
  // comparison.
  kept.call.callerName = caller + " ";
  kept.call.sessionDate = "Tue 22 Dec 26";
  kept.call.sessionTime = "13:30:40";
  kept.call.offlineTime = "13:45:00";
  kept.call.carrierDropped = true;
  kept.call.linesRead = 7;
  kept.call.activity.downloaded = true;
  kept.call.activity.downloadCount = 3;
  kept.call.activity.emsiSession = true;
  ComposedReport& report = kept.report;
  report.mailType = MailType::kNet;
  report.crash = true;
  report.isPrivate = true;
  report.origin = {2, 280, 5, 1};
  report.destination = {1, 234, 56, 0};
  report.fromName = "Kelto 1.03";
  report.toName = "Sam Sysop";
  report.subject = "VIP Caller!";
  report.date = "12-22-26";
  report.time = "13:45";
  report.writeLine("\x01MSGID: 2:280/5 1a2b3c4d");
  report.writeLine("Hello Sam Sysop,");
  report.writeLine("");
  // 255 is the highest count one byte can hold, so this line is the longest that a byte-sized
  // length could describe.
  report.writeLine(ShortText(std::string(255, 'x')));
  report.writeKludge("\x01PID: Kelto 1.03");
  return kept;
}

TEST(KeptReport, EveryFieldComesBackAndDamageIsRefused) {
  const KeptReport kept = sampleReport("John Doe");
  const std::string bytes = encodeKeptReport(kept);
  EXPECT_EQ(bytes.substr(0, 4), "KKR1");
  std::optional<KeptReport> back = decodeKeptReport(bytes);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, kept);

  const std::string flipped = [&] {
    std::string b = bytes;
    // Exclusive-or with 0x20 flips exactly one bit. The byte is sure to differ while the total
    // size stays the same, so checking the length alone would not catch it.
    b[b.size() / 2] ^= 0x20;
    return b;
  }();
  // Besides the flipped bit: one byte short, one byte too many, another leading tag, no bytes at
  // all, and a tag with nothing behind it.
  for (const std::string& damaged :
       {flipped, bytes.substr(0, bytes.size() - 1), bytes + "x", "KKR2" + bytes.substr(4),
        std::string(), std::string("KKR1")}) {
    EXPECT_FALSE(decodeKeptReport(damaged).has_value()) << damaged.size();
  }
}

class KeptReportsTest : public ::testing::Test {
 protected:
  ShortText dir() const { return scratch.path(); }
  ScratchDir scratch;
  TestPlatform test;
};

// New numbers go behind the highest one taken, not into the gap from 1 to 6. With 7 a report and 8
// a directory, the two keeps get 9 and 10.
TEST_F(KeptReportsTest, KeptInTheirOrderUnderNamesOfTheirOwn) {
  EXPECT_TRUE(listKeptReports(test.files, dir()).empty());
  // Names that are no kept reports of Kelto's are passed over.
  scratch.write("kept-1.rpt", "x");
  scratch.write("kept-0000000a.rpt", "x");
  scratch.makeDirectory("kept-00000008.rpt");  // taken: not a kept report, yet its number is
  scratch.write("KEPT-00000007.RPT", encodeKeptReport(sampleReport("Old Caller")));

  for (const char* caller : {"Ann Lee", "Ben Fox"}) {
    ASSERT_TRUE(keepReport(test.files, dir(), sampleReport(caller)).ok());
  }
  const std::vector<std::string> paths = listKeptReports(test.files, dir());
  // Names match in either case and come back as stored, in the order of their numbers.
  ASSERT_EQ(paths, (std::vector<std::string>{scratch.path() + "KEPT-00000007.RPT",
                                             scratch.path() + "kept-00000009.rpt",
                                             scratch.path() + "kept-00000010.rpt"}));
  Result<KeptReport> loaded = loadKeptReport(test.files, paths[1]);
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(*loaded, sampleReport("Ann Lee"));
  // No work file is left beside them.
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(scratch.path())) {
    ++entries;
  }
  // Four entries were set up by hand and two were kept; a leftover work file would make seven.
  EXPECT_EQ(entries, 6u);
}

TEST_F(KeptReportsTest, AFailedKeepLeavesNothingAndDamageIsSetAside) {
  test.files.failAlways(FileOp::kCommit, "", errc::kGeneralFailure);
  EXPECT_EQ(keepReport(test.files, dir(), sampleReport("Ann Lee")).code(), errc::kGeneralFailure);
  test.files.clearFaults();
  EXPECT_TRUE(listKeptReports(test.files, dir()).empty());

  scratch.write("kept-00000001.rpt", "KKR1 damaged");
  // A file far larger than any report is not read at all.
  scratch.write("kept-00000002.rpt", "");
  std::error_code grown;
  // 2 << 30 is 2147483648 bytes, one more than a signed 32-bit size can hold.
  std::filesystem::resize_file(scratch.file("kept-00000002.rpt"), uint64_t{2} << 30, grown);
  ASSERT_FALSE(grown) << grown.message();
  for (const char* name : {"kept-00000001.rpt", "kept-00000002.rpt"}) {
    // The counter runs on across loads, so the count before this load is what the later one is
    // compared with.
    const int reads = test.files.calls(FileOp::kRead);
    EXPECT_EQ(loadKeptReport(test.files, scratch.path() + name).code(), kDamagedKeptReport);
    if (std::string(name) == "kept-00000002.rpt") {
      EXPECT_EQ(test.files.calls(FileOp::kRead), reads);
    }
  }
  Result<std::string> aside = setAsideKeptReport(test.files, scratch.path() + "kept-00000001.rpt");
  ASSERT_TRUE(aside.ok());
  EXPECT_EQ(*aside, scratch.path() + "kept-00000001.bad");
  // The same name is damaged a second time while its .bad file still exists. The new one must move
  // on to .bad2, and the first must keep its content.
  scratch.write("kept-00000001.rpt", "again");
  aside = setAsideKeptReport(test.files, scratch.path() + "kept-00000001.rpt");
  ASSERT_TRUE(aside.ok());
  EXPECT_EQ(*aside, scratch.path() + "kept-00000001.bad2");
  EXPECT_EQ(scratch.read("kept-00000001.bad"), "KKR1 damaged");
}

}  // namespace
}  // namespace kelto
