// A failure says why, on the screen and in the log, with the host path a DOS
// path stood for or the drive mapping that is missing; and a report that was
// due and not saved ends with exit code 1.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/run_tree.h"

namespace kelto::testing {
namespace {

// `lines` follow each other among the screen's lines.
bool shownTogether(const std::string& screen, const std::vector<std::string>& lines) {
  const std::vector<std::string> all = linesOf(screen);
  // The sum is compared, not a difference, because all.size() - lines.size() would wrap on a
  // screen shorter than `lines`: two expected lines against one shown give 0 + 2 <= 1, so the loop
  // never starts.
  for (size_t i = 0; i + lines.size() <= all.size(); ++i) {
    if (std::equal(lines.begin(), lines.end(), all.begin() + static_cast<long>(i))) return true;
  }
  return false;
}

TEST(FailureReasons, StoreThatCannotBeOpenedNamesWhatIsMissing) {
  struct Case {
    std::vector<std::string> config;
    std::string failure;
    std::string reason;
  };
  const Case cases[] = {
      {{"BASETYPE=J", "MSGBASE=C:\\JAM\\VIPREP"},
       "Unable to open msg base: JC:\\JAM\\VIPREP",
       "the JAM area does not exist (C:\\JAM\\VIPREP.JHR), host path /JAM/VIPREP.JHR"},
      {{"BASETYPE=H", "BOARD=010", "MSGBASE=D:\\RA\\MSGBASE\\"},
       "Unable to open msg base: H010D:\\RA\\MSGBASE\\",
       "the base cannot be made, or MSGINFO.BBS cannot be read, set KELTO_DRIVE_D to the host "
       "directory of D:"},
      {{"NET", "MAILPATH=C:\\NETMAIL\\", "FROMNODE=2:280/1", "TONODE=2:280/2"},
       "Unable to open msg base: FC:\\NETMAIL\\",
       "the netmail directory does not exist, host path /NETMAIL/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failure);
    VipTree bbs;
    std::vector<std::string> config = {"SYSOP=Sam Sysop"};
    config.insert(config.end(), c.config.begin(), c.config.end());
    bbs.tree().writeProgramConfig(config);
    std::string reason = c.reason;
    if (const size_t host = reason.find("host path /"); host != std::string::npos) {
      reason.replace(host + 10, 1, bbs.tree().root());
    }
    const fixtures::RunOutcome outcome = bbs.run();
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(shownTogether(outcome.screen, {"!  " + c.failure, "!  Reason: " + reason}))
        << outcome.screen;
    // The report waits for a later run.
    const std::vector<std::string> events = logEvents(bbs.tree().activityLog());
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(events.end() - 4, events.end() - 1),
              (std::vector<std::string>{c.failure, "Reason: " + reason,
                                        "Report kept: " + reason + "; 1 report waiting"}));
  }
}

TEST(FailureReasons, LogOnAnUnmappedDriveNamesTheVariable) {
  VipTree bbs;
  bbs.tree().writeRaConfig({"C:\\RA", "D:\\RA\\RA.LOG"});
  const fixtures::RunOutcome outcome = bbs.run();
  EXPECT_EQ(outcome.exitCode, 1);
  const std::string reason =
      "Reason: path not found, set KELTO_DRIVE_D to the host directory of D:";
  EXPECT_TRUE(shownTogether(outcome.screen, {"!  Error reading RA logfile", "!  " + reason}))
      << outcome.screen;
  // The whole log is compared, so the order counts too: the numbered read error, its reason, then
  // the abort.
  EXPECT_EQ(logEvents(bbs.tree().activityLog()),
            (std::vector<std::string>{"Log Scanned: D:\\RA\\RA.LOG", "LogRead error 3", reason,
                                      "Error reading RA logfile... program aborted", ""}));
}

// A FIFO where Kelto reads or writes a file would hold the run until some
// other program opened it; it is refused at once, with a line naming it.
TEST(FailureReasons, AFifoInPlaceOfAFileIsRefusedAtOnce) {
  for (const char* name : {"kelto/KELTO.MSG", "kelto/reported.dat", "kelto/kelto.log",
                           "kelto/LANG.VIP", "ra/VIP.CTL", "ra/USERSIDX.BBS", "ra/RA.LOG"}) {
    SCOPED_TRACE(name);
    VipTree bbs;
    const std::string path = bbs.tree().root() + name;
    std::remove(path.c_str());
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    fixtures::RunRequest request;
    request.timeoutSeconds = 20;
    const fixtures::RunOutcome outcome = bbs.run(request);
    EXPECT_LT(outcome.exitCode, 128) << outcome.screen;
    // A step without a failure path of its own (the activity log, the
    // language file) stops with its run-time error, which names the file.
    const bool said = outcome.screen.find("not a regular file") != std::string::npos ||
                      outcome.screen.find("Runtime error 120 at") != std::string::npos;
    EXPECT_TRUE(said) << outcome.screen;
  }
}

}  // namespace
}  // namespace kelto::testing
