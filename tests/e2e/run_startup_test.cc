// The start of a run through the executable: banner, environment, switches
// that show a mode, the regular ending and the exit routine.
#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/run_tree.h"

namespace kelto::testing {
namespace {

// "Compiled: 2-Jan-2027 at 09:30:00 am    Dual Mode: OFF".
bool compiledLine(std::string_view line, std::string_view dual) {
  constexpr std::string_view kPrefix = "Compiled: ";
  if (line.substr(0, kPrefix.size()) != kPrefix) return false;
  size_t at = kPrefix.size();
  // hourOrDayAt moves `at` past one or two day digits, so the later offsets are counted from there
  // and both "2-Jan" and "12-Jan" fit.
  if (!hourOrDayAt(line, at) || line.substr(at, 1) != "-") return false;
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (std::find(std::begin(kMonths), std::end(kMonths), line.substr(at + 1, 3)) ==
      std::end(kMonths)) {
    return false;
  }
  // Steps over the dash and the three letters of the month, to the dash before the year.
  at += 4;
  if (line.substr(at, 1) != "-" || !digitsAt(line, at + 1, 4) || line.substr(at + 5, 4) != " at ")
    return false;
  // Five characters for the dash and year, four for " at ".
  at += 9;
  if (!digitsAt(line, at, 2) || line[at + 2] != ':' || !digitsAt(line, at + 3, 2) ||
      line[at + 5] != ':' || !digitsAt(line, at + 6, 2)) {
    return false;
  }
  at += 8;
  const std::string_view rest = line.substr(at);
  // The whole remainder is compared, not searched, so nothing may follow the mode word, and a line
  // with the other mode fails.
  return rest == " am    Dual Mode: " + std::string(dual) ||
         rest == " pm    Dual Mode: " + std::string(dual);
}

// The line is 1 + 2 + 73 + 2 + 1 = 79 columns wide, in code page bytes. The locale test at the end
// expects the same shape in ASCII and the start of it in UTF-8.
std::string rule() { return "\xAE\xC4\xC4" + std::string(73, '\xCD') + "\xC4\xC4\xAF"; }

TEST(RunStartup, RegularRunShowsEveryStepThenTheNoticeOnLinux) {
  RunTree bbs;
  fixtures::RunOutcome outcome = bbs.run();
  ASSERT_EQ(outcome.exitCode, 0) << outcome.screen << outcome.errors;

  std::vector<std::string> lines = linesOf(outcome.screen);
  // Four banner lines, four steps, one empty line and the five lines of the notice make 14. An
  // extra or missing line would shift every index used below.
  ASSERT_EQ(lines.size(), 4u + 4u + 1u + kContactNotice.size()) << outcome.screen;
  EXPECT_EQ(lines[0], "Kelto - Version 1.03");
  EXPECT_EQ(lines[1], "A post-call VIP reporter for BBS sysops, written anew for Linux.");
  EXPECT_TRUE(compiledLine(lines[2], "OFF")) << lines[2];
  EXPECT_EQ(lines[3], rule());
  EXPECT_EQ(lines[4], "\xFE  Reading program configuration: " + bbs.programDir() + "KELTO.CFG");
  // The RA directory appears as a host path with a backslash before CONFIG.RA, while the log on
  // the next line is shown as CONFIG.RA spells it.
  EXPECT_EQ(lines[5], "\xFE  Reading RA config...." + bbs.tree().root() + "ra\\CONFIG.RA");
  EXPECT_EQ(lines[6], "\xFE  Scanning RA logfile: C:\\RA\\RA.LOG");
  EXPECT_EQ(lines[7], "\xFE  Just a regular caller...");
  EXPECT_EQ(lines[8], "");
  for (size_t i = 0; i < kContactNotice.size(); ++i) EXPECT_EQ(lines[9 + i], kContactNotice[i]);

  EXPECT_EQ(logEvents(bbs.tree().activityLog()),
            (std::vector<std::string>{"Log Scanned: C:\\RA\\RA.LOG", ""}));
}

TEST(RunStartup, DualModeIsShownInTheBanner) {
  RunTree bbs;
  bbs.tree().write("ra/SPECIAL.LST", "Nobody\r\n");
  // The path follows the switch letter with no space between them.
  fixtures::RunOutcome outcome = bbs.run({.args = {"/D" + bbs.tree().raDir() + "SPECIAL.LST"}});
  ASSERT_EQ(outcome.exitCode, 0);
  EXPECT_TRUE(compiledLine(linesOf(outcome.screen).at(2), "ON")) << outcome.screen;
}

TEST(RunStartup, MissingRaVariableEndsTheRunAndLogsToTheProgramDirectory) {
  // An absent variable and an empty one must end the run alike. The word "unset" only marks the
  // first case and is never given to the program as a value.
  for (const char* value : {"unset", ""}) {
    SCOPED_TRACE(value);
    RunTree bbs;
    fixtures::RunRequest request;
    if (std::string(value) == "unset") {
      request.unset = {"RA"};
    } else {
      request.env["RA"] = "";
    }
    // A LOGFILE in KELTO.CFG has no say yet: the configuration is not read.
    bbs.tree().writeProgramConfig({"LOGFILE=C:\\ELSEWHERE.LOG"});
    fixtures::RunOutcome outcome = bbs.run(request);
    EXPECT_EQ(outcome.exitCode, 1);
    std::vector<std::string> lines = linesOf(outcome.screen);
    ASSERT_GE(lines.size(), 6u);
    // This comes directly after the four banner lines, where a normal run names KELTO.CFG. The
    // bell character is part of the expected line.
    EXPECT_EQ(lines[4], "\a!  RA Enviornment variable not set");
    EXPECT_EQ(lines[5], "");
    EXPECT_EQ(lines[6], kContactNotice[0]);
    // Finding the event in the default log shows that the LOGFILE line written above had no
    // effect. The log's wording differs from the screen's.
    EXPECT_EQ(logEvents(bbs.tree().activityLog()),
              (std::vector<std::string>{"RA Enviornment not set!", ""}));
  }
}

TEST(RunStartup, ModeNotesAndTheNodeComeBeforeTheConfiguration) {
  RunTree bbs;
  bbs.tree().write("ra/SPECIAL.LST", "Nobody\r\n");
  // With TASK=7 the name RA*N.LOG in CONFIG.RA becomes RA7.LOG, so the run needs a log under that
  // name; the tree's own RA.LOG is not the one scanned.
  bbs.tree().writeRaLog(RunTree::kRegularEnding, "RA7.LOG");
  bbs.tree().writeRaConfig({"C:\\RA", "C:\\RA\\RA*N.LOG"});
  // The switches mix / with - and lower with upper case, and the list is named in lower case
  // though the file was written in upper case.
  fixtures::RunOutcome outcome =
      bbs.run({.args = {"/t", "-F" + bbs.tree().raDir() + "special.lst"}, .env = {{"TASK", "7"}}});
  ASSERT_EQ(outcome.exitCode, 0);
  std::vector<std::string> lines = linesOf(outcome.screen);
  ASSERT_GE(lines.size(), 10u);
  EXPECT_EQ(lines[4], "+  Multi-Node system detected: Task/Node (7)");
  EXPECT_EQ(lines[5], "?  Test Mode - No message");
  EXPECT_EQ(lines[6], "?  Using specified control file...");
  EXPECT_EQ(lines[9], "\xFE  Scanning RA logfile: C:\\RA\\RA7.LOG");
  // Test mode: not even the regular caller's line.
  EXPECT_FALSE(hasLine(outcome.screen, "\xFE  Just a regular caller..."));
}

TEST(RunStartup, TestModeWithAVipCallerPostsNothing) {
  RunTree bbs;
  bbs.tree().writeRaLog({kSeparatorLine, "> 13:30:40  John Doe on-line at 28800 baud",
                         ": 13:35:00  Download: SAMPLE.ZIP", "+ 13:45:00  John Doe off-line"});
  bbs.tree().write("ra/VIP.CTL", "John Doe\r\n");
  // Test mode has to go first: both runs share one tree and one log, and the checks below split
  // that log at its first empty line. The second run must still post the same call, so the first
  // may leave nothing behind that prevents it.
  for (bool testMode : {true, false}) {
    SCOPED_TRACE(testMode);
    fixtures::RunRequest request;
    if (testMode) request.args = {"/T"};
    fixtures::RunOutcome outcome = bbs.run(request);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.screen;
    EXPECT_TRUE(hasLine(outcome.screen, "\xFE  Yep, this is a VIP call!")) << outcome.screen;
    // Comparing the two truth values covers both modes at once: the posting line must be missing
    // in test mode and present otherwise.
    EXPECT_EQ(hasLine(outcome.screen,
                      "\xFE  Posting message to Sysop: Sam Sysop, in Msg Board #001"),
              !testMode)
        << outcome.screen;
    EXPECT_FALSE(hasLine(outcome.screen, "\xFE  Just a regular caller..."));
  }
  std::vector<std::string> events = logEvents(bbs.tree().activityLog());
  // The first run (test mode) logged the scan only; the second announced.
  ASSERT_GE(events.size(), 4u);
  EXPECT_EQ(events[0], "Log Scanned: C:\\RA\\RA.LOG");
  // Each run ends its log entries with an empty line, so everything before the first one belongs
  // to the test mode run.
  auto firstBlank = std::find(events.begin(), events.end(), "");
  for (auto it = events.begin(); it != firstBlank; ++it) {
    EXPECT_EQ(it->find("Posted"), std::string::npos) << *it;
    EXPECT_EQ(it->find("VIP Caller"), std::string::npos) << *it;
  }
  // The search starts at that empty line, so only entries of the second run can satisfy it.
  EXPECT_NE(std::find(firstBlank, events.end(),
                      "Posted message to Sysop: Sam Sysop, in Msg Board #001"),
            events.end());
  EXPECT_NE(std::find(firstBlank, events.end(), "VIP Caller: John Doe "), events.end());
}

TEST(RunStartup, PauseEndsWhenAKeyArrivesAndClearsItsPromptOnLinux) {
  RunTree bbs;
  const std::string prompt = "Program paused (10 sec)  press any key to Exit...  ";
  // Keys typed before the prompt are discarded, so the key is sent only once
  // the prompt is on the screen; the run is killed if the key did not end
  // the 10-second wait.
  fixtures::RunOutcome outcome =
      bbs.run({.args = {"/P"}, .input = "x", .inputAfter = prompt, .timeoutSeconds = 8});
  ASSERT_EQ(outcome.exitCode, 0) << outcome.screen;
  // The prompt follows the last notice line directly, and a CR comes after it instead of a line
  // end: the program returns to the start of the line to clear it.
  EXPECT_NE(outcome.screen.find(kContactNotice.back() + "\n" + prompt + "\r"), std::string::npos)
      << outcome.screen;
}

}  // namespace
}  // namespace kelto::testing

namespace kelto::testing {
namespace {

// Under a locale that is not UTF-8 (cron, service managers) the screen is
// plain ASCII; under UTF-8 it is UTF-8; the report keeps the code page.
TEST(RunStartup, ScreenFollowsTheLocaleAndTheReportKeepsTheCodePageOnLinux) {
  // `rule` holds the full line for the C locale but only its first three characters for UTF-8,
  // which is why it is searched for within the screen and not compared as a line.
  struct Case {
    const char* locale;
    std::string bullet;
    std::string rule;
  } cases[] = {
      {"C", "*", "<--" + std::string(73, '=') + "-->"},
      {"C.UTF-8", "\u25A0", "\u00AB\u2500\u2500"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    // A fresh tree for each locale, so that the report is message 1 both times.
    VipTree bbs;
    // KELTO_CHARSET is removed so that the locale alone decides the character set.
    const fixtures::RunOutcome outcome =
        bbs.run({.env = {{"LC_ALL", c.locale}}, .unset = {"KELTO_CHARSET"}});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.screen;
    EXPECT_TRUE(hasLine(outcome.screen, c.bullet + "  Message #1 Saved...")) << outcome.screen;
    EXPECT_NE(outcome.screen.find(c.rule), std::string::npos) << outcome.screen;
    // The report must hold the same code page bytes under both locales. hudsonText joins the text
    // blocks, so the rule is found even where it runs across two of them.
    EXPECT_NE(bbs.hudsonText().find("    \xC4" + std::string(56, '\xCD') + "\xC4"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace kelto::testing
