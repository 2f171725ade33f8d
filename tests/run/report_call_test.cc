// The report step of whole runs over real files seen through FaultyFiles:
// what a run records, keeps and posts when the store, the disk or the log
// fail at each point, in every store.
#include "run/report_call.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/bbs_tree.h"
#include "fixtures/hudson_base.h"
#include "fixtures/jam_area.h"
#include "fixtures/ra_config.h"
#include "platform/testing/test_platform.h"
#include "report/kept_reports.h"
#include "support/scratch_dir.h"

namespace kelto::testing {
namespace {

constexpr char kSeparator[] = "----------  Tue 22 Dec 26, RemoteAccess 2.62";

enum class Store { kHudson, kJam, kNetmail };

std::string nameOf(Store store) {
  switch (store) {
    case Store::kHudson: return "Hudson";
    case Store::kJam: return "JAM";
    case Store::kNetmail: return "netmail";
  }
  return {};
}

// A BBS in a scratch directory, C: mapped to it, whose log ends with a VIP
// call of John Doe, and a Kelto that reports into the store of the test.
class ReportCallTest : public ::testing::TestWithParam<Store> {
 protected:
  ReportCallTest() {
    scratch.makeDirectory("kelto");
    scratch.makeDirectory("ra");
    test.system.setProgramPath(scratch.path() + "kelto/KELTO");
    test.system.setEnv("KELTO_DRIVE_C", scratch.path());
    test.system.setEnv("RA", "C:\\RA");
    test.system.setEnv("TASK", "1");
    std::string config = "SYSOP=Sam Sysop\r\n";
    switch (GetParam()) {
      case Store::kHudson:
        scratch.makeDirectory("MSGBASE");
        EXPECT_TRUE(fixtures::writeHudsonBase(scratch.path() + "MSGBASE/", {}));
        config += "BASETYPE=H\r\nBOARD=001\r\nMSGBASE=C:\\MSGBASE\\\r\n";
        break;
      case Store::kJam:
        scratch.makeDirectory("JAM");
        EXPECT_TRUE(
            fixtures::writeJamArea(scratch.path() + "JAM/VIPREP", fixtures::buildJamArea({})));
        config += "BASETYPE=J\r\nMSGBASE=C:\\JAM\\VIPREP\r\n";
        break;
      case Store::kNetmail:
        scratch.makeDirectory("NETMAIL");
        config += "NET\r\nMAILPATH=C:\\NETMAIL\\\r\nFROMNODE=2:280/5\r\nTONODE=2:280/5\r\n";
        break;
    }
    scratch.write("kelto/KELTO.CFG", config);
    scratch.write("kelto/KELTO.MSG", "Hello @S,\r\n@N has called.\r\n");
    scratch.write("ra/CONFIG.RA", fixtures::buildRaConfig({"C:\\RA", "C:\\RA\\RA.LOG"}));
    scratch.write("ra/VIP.CTL", "John Doe\r\n");
    writeCall("13:30:40");
    test.screen.setAttribute(3);
  }

  void writeCall(const std::string& time, const std::string& name = "John Doe") {
    scratch.write("ra/RA.LOG",
                  fixtures::crlfLines({kSeparator, "> " + time + "  " + name + " on-line at 28800",
                                       ": 13:31:00  Download: FILE1.ZIP",
                                       "+ 13:45:00  " + name + " off-line"}));
  }

  int run(const std::vector<std::string>& parameters = {}) {
    test.screen.forget();
    try {
      runKelto(test.platform, parameters);
    } catch (const ProcessExit& exit) {
      return exit.code;
    }
    return -1;
  }

  // The messages in the store, each as the text that follows "has called."
  // in it: the caller's name.
  std::vector<std::string> callers() {
    std::vector<std::string> names;
    std::unique_ptr<MessageBase> base = createMessageBase(test.platform, areaId()[0]);
    base->setAreaPath(areaId().substr(1));
    if (!base->openReadOnly().ok()) return names;
    for (base->walkFirst(); base->walkFound(); base->walkNext()) {
      if (base->isDeleted()) continue;
      base->loadText();
      while (!base->endOfText()) {
        const std::string line = base->readLine(255).str();
        if (line.ends_with(" has called.")) names.push_back(line.substr(0, line.size() - 12));
      }
    }
    base->close().ignore();
    return names;
  }

  std::string areaId() const {
    switch (GetParam()) {
      case Store::kHudson: return "H001" + scratch.path() + "MSGBASE/";
      case Store::kJam: return "J" + scratch.path() + "JAM/VIPREP";
      case Store::kNetmail: return "F" + scratch.path() + "NETMAIL/";
    }
    return {};
  }

  // The file whose lock a save waits for, and a file the save commits.
  std::string lockedFile() const {
    switch (GetParam()) {
      case Store::kHudson: return "MSGINFO.BBS";
      case Store::kJam: return "VIPREP.JHR";
      case Store::kNetmail: return "";
    }
    return {};
  }

  bool shown(const std::string& text) const {
    const std::vector<std::string> texts = test.screen.texts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
  std::string screen() const {
    std::string all;
    for (const std::string& text : test.screen.texts()) all += text + "\n";
    return all;
  }
  size_t kept() { return listKeptReports(test.files, scratch.path() + "kelto/").size(); }

  // The store refuses every save: another program holds its lock past the
  // wait, or (netmail) the message cannot be given its name.
  void refuseStore() {
    if (GetParam() == Store::kNetmail) {
      test.files.failAlways(FileOp::kPublish, "2.msg", errc::kGeneralFailure);
    } else {
      test.files.failAlways(FileOp::kLock, lockedFile(), errc::kLockViolation);
    }
  }

  ScratchDir scratch;
  TestPlatform test;
};

TEST_P(ReportCallTest, ALogThatCannotBeWrittenAfterTheSaveNeverPostsTheCallAgain) {
  // How many lines a run logs before the one that says it saved.
  ASSERT_EQ(run(), 0) << screen();
  const std::string log = scratch.read("kelto/kelto.log");
  const size_t saved = log.find(" : Message Saved OK! #");
  ASSERT_NE(saved, std::string::npos) << log;
  size_t lines = 0;
  for (size_t at = log.find(" : "); at < saved; at = log.find(" : ", at + 1)) ++lines;

  writeCall("15:00:00");
  // That line and every one after it meet a full disk.
  for (int nth = 1; nth <= 12; ++nth) {
    test.files.failCall(FileOp::kWrite, "kelto.log", static_cast<int>(lines) + nth,
                        errc::kDiskFull);
  }
  EXPECT_EQ(run(), 0) << screen();
  test.files.clearFaults();
  EXPECT_NE(screen().find(" Saved...\n"), std::string::npos) << screen();
  EXPECT_NE(screen().find("!  Activity log not written (activity log write): disk full"),
            std::string::npos)
      << screen();
  EXPECT_EQ(screen().find("Runtime error"), std::string::npos) << screen();

  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(shown("\xFE  Call already reported")) << screen();
  EXPECT_EQ(callers(), (std::vector<std::string>{"John Doe", "John Doe"}));
}

TEST_P(ReportCallTest, ACommitTheDiskDidNotConfirmIsNeverCalledSaved) {
  ASSERT_EQ(run(), 0) << screen();
  writeCall("15:00:00", "Ann Lee");
  scratch.write("ra/VIP.CTL", "John Doe\r\nAnn Lee\r\n");
  if (GetParam() == Store::kNetmail) {
    // The first commit of the run is the message's, before it has its name.
    test.files.failCall(FileOp::kCommit, "", 1, errc::kGeneralFailure);
  } else {
    test.files.failAlways(FileOp::kCommit, lockedFile(), errc::kGeneralFailure);
  }
  EXPECT_EQ(run(), 1) << screen();
  test.files.clearFaults();
  EXPECT_EQ(screen().find("Saved..."), std::string::npos) << screen();
  if (GetParam() == Store::kNetmail) {
    // Nothing is in the directory: the report is kept, and posted next.
    EXPECT_EQ(kept(), 1u);
    EXPECT_EQ(callers(), (std::vector<std::string>{"John Doe"}));
    EXPECT_EQ(run(), 0) << screen();
    EXPECT_TRUE(shown("\xFE  Posted 1 kept report")) << screen();
  } else {
    EXPECT_NE(screen().find("!  The disk did not confirm message #2: general failure"),
              std::string::npos)
        << screen();
    EXPECT_EQ(kept(), 0u);
    // The message is in the store: a second run must not post it again.
    EXPECT_EQ(run(), 0) << screen();
    EXPECT_TRUE(shown("\xFE  Call already reported")) << screen();
  }
  EXPECT_EQ(callers(), (std::vector<std::string>{"John Doe", "Ann Lee"}));
}

TEST_P(ReportCallTest, AReportTheStoreDidNotTakeIsKeptAndPostedOnceByALaterRun) {
  // The store refuses while another program holds it, or while it is
  // missing: two calls are kept, in their order.
  refuseStore();
  EXPECT_EQ(run(), 1) << screen();
  EXPECT_NE(screen().find("!  Report kept: "), std::string::npos) << screen();
  EXPECT_NE(screen().find("; 1 report waiting"), std::string::npos) << screen();
  writeCall("14:00:00", "Ann Lee");
  scratch.write("ra/VIP.CTL", "John Doe\r\nAnn Lee\r\n");
  EXPECT_EQ(run(), 1) << screen();
  EXPECT_NE(screen().find("; 2 reports waiting"), std::string::npos) << screen();
  test.files.clearFaults();
  EXPECT_EQ(kept(), 2u);
  EXPECT_TRUE(callers().empty());

  // Test mode tells them and posts nothing.
  EXPECT_EQ(run({"/T"}), 0) << screen();
  EXPECT_NE(screen().find("!  Kept reports: 2 reports waiting to be posted by the next run; "
                          "the oldest, kept "),
            std::string::npos)
      << screen();
  EXPECT_EQ(kept(), 2u);

  // Each call counts as reported; a regular caller's run posts them,
  // oldest first.
  EXPECT_EQ(run(), 0) << screen();
  EXPECT_TRUE(shown("\xFE  Call already reported")) << screen();
  EXPECT_TRUE(shown("\xFE  Posted 2 kept reports")) << screen();
  EXPECT_EQ(kept(), 0u);
  writeCall("16:00:00", "Jane Roe");
  EXPECT_EQ(run(), 0) << screen();
  EXPECT_TRUE(shown("\xFE  Just a regular caller...")) << screen();
  EXPECT_EQ(callers(), (std::vector<std::string>{"John Doe", "Ann Lee"}));
}

TEST_P(ReportCallTest, AReportWaitsBehindOlderKeptReports) {
  refuseStore();
  ASSERT_EQ(run(), 1);
  writeCall("14:00:00", "Ann Lee");
  scratch.write("ra/VIP.CTL", "John Doe\r\nAnn Lee\r\n");
  // The second run meets the store refusing the first kept report: its
  // own waits behind it, never posted before it.
  EXPECT_EQ(run(), 1) << screen();
  EXPECT_NE(screen().find("!  Kept reports not posted: "), std::string::npos) << screen();
  EXPECT_NE(screen().find("!  Report kept: older reports wait: "), std::string::npos) << screen();
  test.files.clearFaults();
  EXPECT_EQ(kept(), 2u);
}

TEST_P(ReportCallTest, ADamagedKeptReportIsSetAsideAndTheOthersPosted) {
  refuseStore();
  ASSERT_EQ(run(), 1);
  test.files.clearFaults();
  scratch.write("kelto/kept-00000099.rpt", "KKR1 not a report");
  writeCall("16:00:00", "Jane Roe");
  EXPECT_EQ(run(), 0) << screen();
  EXPECT_TRUE(shown("!  Kept report kept-00000099.rpt is damaged: set aside as kept-00000099.bad"))
      << screen();
  EXPECT_EQ(scratch.read("kelto/kept-00000099.bad"), "KKR1 not a report");
  EXPECT_EQ(callers(), (std::vector<std::string>{"John Doe"}));
}

INSTANTIATE_TEST_SUITE_P(Stores, ReportCallTest,
                         ::testing::Values(Store::kHudson, Store::kJam, Store::kNetmail),
                         [](const ::testing::TestParamInfo<Store>& info) {
                           return nameOf(info.param);
                         });

}  // namespace
}  // namespace kelto::testing
