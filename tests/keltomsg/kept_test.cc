// keltomsg kept: the reports that wait in a program directory.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "keltomsg_harness.h"
#include "report/kept_reports.h"

namespace kelto::testing {
namespace {

// Builds a report in which only the caller and the time of keeping vary, so the two listings below
// differ in just those places.
KeptReport keptOf(const std::string& caller, const std::string& keptAt) {
  KeptReport kept;
  kept.keptAt = keptAt;
  kept.reason = "locked by another program, host path /srv/bbs/msgbase/";
  kept.nodeId = "2";
  kept.areaId = "H001C:\\MSGBASE\\";
  // The space at the end is deliberate: the listing must print "John Doe," with no gap before the
  // comma.
  kept.call.callerName = caller + " ";
  kept.call.sessionDate = "Tue 22 Dec 26";
  kept.call.sessionTime = "13:30:40";
  kept.report.toName = "Sam Sysop";
  kept.report.subject = "VIP Caller!";
  return kept;
}

TEST(KeltomsgKept, ListsTheWaitingReportsOldestFirstAndTheDamagedOnes) {
  KeltomsgHarness h;
  const std::string home = h.dir("kelto");
  h.scratch.write("kelto/KELTO.CFG", "SYSOP=Sam Sysop\r\n");
  // The reports are kept in the directory that holds this KELTO.CFG, and that is where the command
  // has to find them.
  const std::vector<std::string> words = {"--config", home + "KELTO.CFG", "kept"};
  KeltomsgRun none = h.run(words);
  // Nothing waiting is a normal answer: exit code 0 and a line that says so.
  EXPECT_EQ(none.code, 0);
  EXPECT_EQ(none.out, "No reports waiting\n");

  // The file numbers follow the order of keeping, so the first call becomes kept-00000001.rpt and
  // the second kept-00000002.rpt.
  ASSERT_TRUE(keepReport(h.test.files, home, keptOf("John Doe", "12-22-26 13:45:10")).ok());
  ASSERT_TRUE(keepReport(h.test.files, home, keptOf("Ann Lee", "12-22-26 14:00:00")).ok());
  KeltomsgRun two = h.run(words);
  EXPECT_EQ(two.code, 0) << two.err;
  EXPECT_EQ(two.lines(), (std::vector<std::string>{
                             "kept-00000001.rpt  kept 12-22-26 13:45:10, node 2",
                             "  Call:    John Doe, Tue 22 Dec 26 at 13:30:40",
                             "  To:      Sam Sysop",
                             "  Subject: VIP Caller!",
                             "  Why:     locked by another program, host path /srv/bbs/msgbase/",
                             "kept-00000002.rpt  kept 12-22-26 14:00:00, node 2",
                             "  Call:    Ann Lee, Tue 22 Dec 26 at 13:30:40",
                             "  To:      Sam Sysop",
                             "  Subject: VIP Caller!",
                             "  Why:     locked by another program, host path /srv/bbs/msgbase/",
                             "2 reports waiting",
                         }));

  // The name fits the pattern of kept reports but the content does not, so the file is reported
  // instead of being passed over.
  h.scratch.write("kelto/kept-00000003.rpt", "not a report");
  KeltomsgRun damaged = h.run({"--json", "--config", home + "KELTO.CFG", "kept"});
  EXPECT_EQ(damaged.code, 2);
  // One damaged file does not hide the others: both good reports are still printed, one object a
  // line and without the closing count, while the damage goes to standard error and turns the exit
  // code into 2.
  EXPECT_EQ(damaged.lines().size(), 2u);
  // rfind from position 0 matches only at the start of the line, so the later fields are left
  // open.
  EXPECT_EQ(
      damaged.lines()[0].rfind("{\"file\":\"kept-00000001.rpt\",\"kept\":\"12-22-26 13:45:10\"", 0),
      0u);
  EXPECT_EQ(damaged.err, "keltomsg: " + home +
                             "kept-00000003.rpt: damaged: the next run of Kelto sets it aside\n");

  EXPECT_EQ(h.run({"kept"}).code, 2);
}

}  // namespace
}  // namespace kelto::testing
