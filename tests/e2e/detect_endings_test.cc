// How a run ends after the BBS log has been read: a VIP call announced and
// logged, a regular caller, an incomplete or aborted connection, test mode,
// and a log that cannot be read.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/run_tree.h"
#include "fixtures/user_index.h"

namespace kelto::testing {
namespace {

// Follows a run from the log it reads to the way it ends: VIP message, regular caller, incomplete
// connection, aborted start, no call at all, or unreadable log. CallTree provides a user index and
// a VIP list, a test adds the log and, where needed, its own configuration, and run() then yields
// the exit code and the screen. Endings are checked twice, on the screen and in the activity log,
// mostly with inOrder, which accepts other entries in between. Since endings exclude one another,
// the tests also check that the texts of the others are absent.
const std::string kBullet = "\xFE";
const std::string kUserArrow = "\xFE  User \xCD\xCD\x10 ";

// Mark, blank, an eight-character time and two blanks make 12 characters, so the text starts in
// column 13, where the name is cut in the standard form.
std::string raLine(const std::string& time, const std::string& text, char mark = ':') {
  return std::string(1, mark) + " " + time + "  " + text;
}

// A tree whose user index knows John Doe and whose VIP.CTL lists him.
class CallTree : public RunTree {
 public:
  // John Doe stands second in the list and in small letters, so finding him takes a search beyond
  // the first entry that ignores case. Ann Lee is in the index but not in the list, which makes
  // her a known, regular caller.
  CallTree() {
    tree().write("ra/USERSIDX.BBS", fixtures::buildUserIndex({fixtures::userRecord("John Doe"),
                                                              fixtures::userRecord("Ann Lee")}));
    tree().write("ra/VIP.CTL", fixtures::crlfLines({"Jim Bob", "john doe"}));
  }
  std::string vipListPath() { return tree().root() + "ra\\VIP.CTL"; }
};

// True when `part` appears in `all` in order (other entries may stand between).
bool inOrder(const std::vector<std::string>& all, const std::vector<std::string>& part) {
  // The position moves forward and is never reset, so the order counts. An empty list of wanted
  // entries is found in anything.
  auto at = all.begin();
  for (const std::string& wanted : part) {
    at = std::find(at, all.end(), wanted);
    if (at == all.end()) return false;
    // Steps past the match, so one entry cannot serve twice: {"a", "a"} is not found in {"a"}.
    ++at;
  }
  return true;
}

// The call of Old Timer stands above the separator and belongs to an earlier session, so it must
// not be taken for the caller. Activities stand on both sides of the on-line line, which shows
// that the call does not have to begin right under the separator.
std::vector<std::string> standardCall(const std::string& name) {
  return {"----------  Fri 06 Oct 95, RemoteAccess 2.02",
          raLine("22:10:00", "Old Timer on-line at 9600 baud", '>'),
          raLine("22:15:00", "Old Timer off-line", '+'),
          "",
          kSeparatorLine,
          raLine("13:38:40", "Browsing file areas"),
          raLine("13:38:48", name + " on-line at 2400 baud", '>'),
          raLine("13:39:10", "Download: FILE1.ZIP"),
          raLine("13:40:00", "Msg 12 posted in EchoMail area 3"),
          raLine("13:45:00", name + " off-line", '+')};
}

TEST(DetectEndings, VipCallIsAnnouncedAndLogged) {
  CallTree bbs;
  bbs.tree().writeRaLog(standardCall("John Doe"));
  const fixtures::RunOutcome outcome = bbs.run();
  ASSERT_EQ(outcome.exitCode, 0) << outcome.screen;
  // The list is scanned after the name has been shown, and the message is posted after the list
  // has matched. The sysop and board come from the configuration that RunTree brings along, as
  // this test writes none.
  EXPECT_TRUE(
      inOrder(linesOf(outcome.screen),
              {kBullet + "  Scanning RA logfile: C:\\RA\\RA.LOG", kUserArrow + "John Doe ",
               kBullet + "  Scanning " + bbs.vipListPath(), kBullet + "  Yep, this is a VIP call!",
               kBullet + "  Posting message to Sysop: Sam Sysop, in Msg Board #001"}))
      << outcome.screen;
  EXPECT_FALSE(hasLine(outcome.screen, kBullet + "  Just a regular caller..."));
  // The posting is logged before the VIP entry, the reverse of what one might expect from the
  // screen.
  EXPECT_TRUE(
      inOrder(logEvents(bbs.tree().activityLog()),
              {"Log Scanned: C:\\RA\\RA.LOG",
               "Posted message to Sysop: Sam Sysop, in Msg Board #001", "VIP Caller: John Doe "}))
      << bbs.tree().activityLog();
}

// Test mode suppresses the posting, the VIP entry and also the regular caller line, so the third
// case expects that line to be missing although Ann Lee is not on the list.
TEST(DetectEndings, RegularCallerAndTestMode) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* caller;
    bool regular;  // "Just a regular caller..." shown
  } cases[] = {
      {"not on the list", {}, "Ann Lee", true},
      {"test mode, VIP", {"/T"}, "John Doe", false},
      {"test mode, not on the list", {"/T"}, "Ann Lee", false},
  };
  for (const Case& c : cases) {
    CallTree bbs;
    bbs.tree().writeRaLog(standardCall(c.caller));
    const fixtures::RunOutcome outcome = bbs.run({.args = c.args});
    ASSERT_EQ(outcome.exitCode, 0) << c.name;
    EXPECT_EQ(hasLine(outcome.screen, kBullet + "  Just a regular caller..."), c.regular) << c.name;
    // Holds for a VIP in test mode as well as for a regular caller, as neither gets a message.
    EXPECT_EQ(outcome.screen.find("Posting"), std::string::npos) << c.name;
    const std::string log = bbs.tree().activityLog();
    EXPECT_EQ(log.find("VIP Caller"), std::string::npos) << c.name;
    EXPECT_EQ(log.find("Posted"), std::string::npos) << c.name;
  }
  // The table checks what test mode leaves out; this run checks what it keeps, the announcement of
  // the VIP. Without it, a test mode that skipped the list would pass.
  CallTree bbs;
  bbs.tree().writeRaLog(standardCall("John Doe"));
  const fixtures::RunOutcome outcome = bbs.run({.args = {"/T"}});
  EXPECT_TRUE(hasLine(outcome.screen, kBullet + "  Yep, this is a VIP call!")) << outcome.screen;
}

TEST(DetectEndings, ExpandedLogEndsAtTheOnlineLine) {
  CallTree bbs;
  // The date moves the name to the right: mark and blank, "07 Oct ", the time and two blanks take
  // 2 + 7 + 8 + 2 = 19 characters, so the name starts in column 20.
  bbs.tree().writeProgramConfig({"SYSOP=Sam Sysop", "BASETYPE=H", "BOARD=001",
                                 "MSGBASE=C:\\MSGBASE\\", "EXPANDEDLOG", "COPYCOLUMN=20"});
  // Two calls share one separator. The scan has to stop at the on-line line of the later one; if
  // it went on to the separator, Missing Person, who is in neither the index nor the list, would
  // turn up on the screen.
  bbs.tree().writeRaLog({kSeparatorLine, "> 06 Oct 22:10:00  Missing Person on-line at 9600",
                         "> 07 Oct 13:38:48  John Doe on-line at 2400 baud",
                         ": 07 Oct 13:39:10  Download: FILE1.ZIP",
                         "+ 07 Oct 13:45:00  John Doe off-line"});
  const fixtures::RunOutcome outcome = bbs.run();
  ASSERT_EQ(outcome.exitCode, 0) << outcome.screen;
  EXPECT_TRUE(hasLine(outcome.screen, kUserArrow + "John Doe ")) << outcome.screen;
  EXPECT_EQ(outcome.screen.find("Missing Person"), std::string::npos);
  EXPECT_TRUE(inOrder(logEvents(bbs.tree().activityLog()), {"VIP Caller: John Doe "}));
}

// The expected results fit a log read from its last line upwards. A lost carrier marks the call as
// dropped, and a hangup text met after it, that is above it or in the same line, takes the mark
// away. A hangup text below is met too early, and the lost carrier then sets the mark again.
TEST(DetectEndings, LostCarrierAgainstAuthorizedHangup) {
  const std::string lost = raLine("13:44:00", "Lost carrier", '!');
  const std::string hangup = raLine("13:44:01", "Sysop hung up (F10)", '+');
  const std::string both = raLine("13:44:02", "Lost carrier after Sysop hung up (F10)", '!');
  struct Case {
    const char* name;
    std::vector<std::string> tail;
    bool dropped;
  } cases[] = {
      {"hangup text above the lost carrier", {hangup, lost}, false},
      {"hangup text below the lost carrier", {lost, hangup}, true},
      {"both in one line", {both}, false},
  };
  for (const Case& c : cases) {
    CallTree bbs;
    // The log contains the first NODROP text but not the second, while the authorized hangup lines
    // expected below carry the second.
    bbs.tree().writeProgramConfig(
        {"SYSOP=Sam Sysop", "NODROP=hung up (F10)", "NODROP=by the boss"});
    // A call whose name is unusable: only a lost carrier makes it an
    // incomplete connection rather than a regular ending.
    std::vector<std::string> lines{kSeparatorLine, raLine("13:38:48", "1234 on-line at 2400", '>')};
    lines.insert(lines.end(), c.tail.begin(), c.tail.end());
    bbs.tree().writeRaLog(lines);
    const fixtures::RunOutcome outcome = bbs.run();
    ASSERT_EQ(outcome.exitCode, 0) << c.name;
    const std::vector<std::string> events = logEvents(bbs.tree().activityLog());
    // The carrier and hangup notices appear in all three cases, whatever the order of the lines.
    // Only the ending depends on it.
    EXPECT_TRUE(hasLine(outcome.screen, "!  User dropped carrier....")) << c.name;
    EXPECT_TRUE(hasLine(outcome.screen, "*  Authorized hangup : by the boss")) << outcome.screen;
    EXPECT_TRUE(inOrder(events, {"RA reports Carrier Lost!"})) << c.name;
    EXPECT_TRUE(inOrder(events, {"Authorized hangup: by the boss"})) << c.name;
    EXPECT_EQ(hasLine(outcome.screen, "?  Incomplete Connection, no message posted"), c.dropped)
        << c.name << "\n"
        << outcome.screen;
    EXPECT_EQ(inOrder(events, {"Incomplete connection, no message sent"}), c.dropped) << c.name;
    // The counterpart of the incomplete ending: exactly one of the two is shown.
    EXPECT_EQ(hasLine(outcome.screen, kBullet + "  Just a regular caller..."), !c.dropped)
        << c.name;
  }
}

// A log without a trace of a call tells nothing about a caller: it is no
// regular call, and test mode says so too.
TEST(DetectEndings, LogWithoutACallIsNoRegularCall) {
  // The last log has line texts that resemble parts of a log, such as digits and dashes, but
  // neither a separator nor an on-line line. The two before it have separators with nothing of a
  // call between or below them.
  const std::vector<std::string> logs[] = {
      {},
      {kSeparatorLine},
      {kSeparatorLine, "", kSeparatorLine},
      {"garbage \x01\x02 of another program", "12345", "-- not a separator"},
  };
  for (const std::vector<std::string>& log : logs) {
    // back() on an empty vector is undefined, so the empty log needs a label of its own.
    SCOPED_TRACE(log.empty() ? "empty" : log.back());
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, std::vector<std::string>{"/T"}}) {
      // A new tree for each run keeps the activity log of the plain run from satisfying the check
      // of the test mode run.
      CallTree bbs;
      bbs.tree().writeRaLog(log);
      const fixtures::RunOutcome outcome = bbs.run({.args = args});
      EXPECT_EQ(outcome.exitCode, 1);
      EXPECT_TRUE(hasLine(outcome.screen, "!  No call found in C:\\RA\\RA.LOG")) << outcome.screen;
      EXPECT_FALSE(hasLine(outcome.screen, kBullet + "  Just a regular caller..."));
      const std::vector<std::string> events = logEvents(bbs.tree().activityLog());
      EXPECT_NE(std::find(events.begin(), events.end(), "No call found in C:\\RA\\RA.LOG"),
                events.end());
    }
  }
}

// A name that cannot be used together with a lost carrier makes the connection incomplete. The
// screen then shows a fixed text where the name would stand, and no message is posted.
TEST(DetectEndings, IncompleteConnection) {
  struct Case {
    const char* onlineLine;
  } cases[] = {
      {"> 13:38:48  2400 on-line at 2400"},   // a digit
      {"> 13:38:48  [Bad] on-line at 2400"},  // a BADNAMEMASK character
      {"> 13:38:48  !Bang on-line at 2400"},  // one added by the configuration
      {"> 13:38:48 on-line at 2400"},         // no name at all
  };
  for (const Case& c : cases) {
    CallTree bbs;
    // The configured character adds to the refused ones and does not replace them: the bracket in
    // the second case is still refused under this setting.
    bbs.tree().writeProgramConfig({"SYSOP=Sam Sysop", "BADNAMEMASK=!"});
    bbs.tree().writeRaLog(
        {kSeparatorLine, c.onlineLine, "! 13:39:00  Lost carrier", "+ 13:39:01  off-line"});
    const fixtures::RunOutcome outcome = bbs.run();
    ASSERT_EQ(outcome.exitCode, 0) << c.onlineLine;
    EXPECT_TRUE(hasLine(outcome.screen, kUserArrow + "Incomplete Connection!")) << outcome.screen;
    EXPECT_TRUE(hasLine(outcome.screen, "?  Incomplete Connection, no message posted"));
    // Counted as in the next test, this log has five lines: the empty text at the end, off-line,
    // lost carrier, on-line and the separator. That is above the limit, so the call counts as
    // started.
    EXPECT_FALSE(hasLine(outcome.screen, "!  BLAM!!... never even got started..."));
    // The empty string at the end asks for an empty entry after the ending, which closes the run
    // in the activity log.
    EXPECT_TRUE(inOrder(logEvents(bbs.tree().activityLog()),
                        {"RA reports Carrier Lost!", "Incomplete connection, no message sent", ""}))
        << c.onlineLine;
  }
}

TEST(DetectEndings, CarrierLostBeforeFourLinesIsBlam) {
  // Lines read: the empty text after the last line end, the on-line line,
  // whatever stands between it and the separator, the separator.
  struct Case {
    const char* name;
    // The leading empty line stands above the separator and is not counted. The first log thus
    // gives 3 lines: empty text, on-line line, separator. The browsing line of the second makes it
    // 4. "Lost carrier" is put into the on-line line itself, since a line of its own would raise
    // the count.
    std::vector<std::string> log;
    bool blam;
  } cases[] = {
      {"three lines",
       {"", kSeparatorLine, "> 13:38:48  John Doe on-line at 2400 Lost carrier"},
       true},
      {"a line between separator and on-line line makes four",
       {"", kSeparatorLine, raLine("13:38:40", "Browsing file areas"),
        "> 13:38:48  John Doe on-line at 2400 Lost carrier"},
       false},
  };
  for (const Case& c : cases) {
    CallTree bbs;
    bbs.tree().writeRaLog(c.log);
    const fixtures::RunOutcome outcome = bbs.run();
    ASSERT_EQ(outcome.exitCode, 0) << c.name;
    EXPECT_EQ(hasLine(outcome.screen, "!  BLAM!!... never even got started..."), c.blam)
        << c.name << "\n"
        << outcome.screen;
    // The name is usable in both cases, so a lost carrier alone must not lead to the incomplete
    // ending.
    EXPECT_FALSE(hasLine(outcome.screen, "?  Incomplete Connection, no message posted"));
    const std::vector<std::string> events = logEvents(bbs.tree().activityLog());
    EXPECT_TRUE(inOrder(events, {"RA reports Carrier Lost!"})) << c.name;
    EXPECT_EQ(inOrder(events, {"Connection not fully established!", ""}), c.blam) << c.name;
    // A dropped carrier on a call that got started is reported like any other.
    EXPECT_EQ(outcome.screen.find("Posting") != std::string::npos, !c.blam) << c.name;
    // The list has John Doe in both cases, so a missing VIP entry comes from the aborted start and
    // not from the lookup.
    EXPECT_EQ(inOrder(events, {"VIP Caller: John Doe "}), !c.blam) << c.name;
  }
}

TEST(DetectEndings, ReadableLogIsRequiredOnLinux) {
  CallTree bbs;
  // Points the log path at a file that does not exist, while the rest of the tree stays usable, so
  // the log is the sole cause of the failure.
  bbs.tree().writeRaConfig({"C:\\RA", "C:\\RA\\NOSUCH.LOG"});
  const fixtures::RunOutcome outcome = bbs.run();
  ASSERT_EQ(outcome.exitCode, 1);
  const std::string reason = "Reason: no such file, host path " + bbs.tree().root() +
                             "ra/NOSUCH.LOG";
  EXPECT_TRUE(inOrder(linesOf(outcome.screen), {"!  Error reading RA logfile", "!  " + reason,
                                                "!  Log file required.... Aborting!"}))
      << outcome.screen;
  EXPECT_FALSE(hasLine(outcome.screen, kBullet + "  Just a regular caller..."));
  // Compares the whole activity log, so any further entry fails the test. "Log Scanned" is there
  // although the read failed, which means that this entry alone is no proof of a log that was
  // read. The reason is the same text as on the screen, without its leading mark.
  EXPECT_EQ(logEvents(bbs.tree().activityLog()),
            (std::vector<std::string>{"Log Scanned: C:\\RA\\NOSUCH.LOG", "LogRead error 2", reason,
                                      "Error reading RA logfile... program aborted", ""}));
}

}  // namespace
}  // namespace kelto::testing
