// KELTO.CFG settings mean what they say: a keyword counts only at the start
// of its line, a flag can be said no to, a line that sets nothing is named,
// and the settings that say where a report goes are checked before anything
// is opened.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/run_tree.h"
#include "msgbase/jam/jam_base.h"
#include "platform/testing/test_platform.h"

namespace kelto::testing {
namespace {

// Runs the executable under different KELTO.CFG lines and checks what they lead to: a report in
// the right place, a line named as ignored, a refusal with exit code 1, or a warning after which
// the run goes on. A test writes the settings and, where it matters, the template KELTO.MSG into a
// scratch tree, runs the program, and then compares the screen, the activity log and the files of
// the message base. Refusals and warnings must read the same on the screen, after an exclamation
// mark and two spaces, as in the log.
const std::string kBullet = "\xFE";

// Uses the resolved program directory, because the program prints its real path; the scratch path
// could differ from it through a symbolic link.
std::string configLine(RunTree& bbs) {
  return kBullet + "  Reading program configuration: " + bbs.programDir() + "KELTO.CFG";
}

// The system names are the bait: "Network" begins with the keyword NET and "Echo Valley" with
// ECHO. Taken for keywords, they would turn a local report into netmail or echomail. ECHO=NO must
// also leave the flag off.
TEST(Settings, ValuesNeverSwitchOtherSettingsOn) {
  struct Case {
    std::vector<std::string> config;
    std::string inReport;  // a text the Hudson report holds
  };
  const Case cases[] = {
      // The report stays local, in the Hudson base: no netmail, no echomail.
      {{"SYSOP=Sam Sysop", "SYSTEM=The Network Nine BBS", "BASETYPE=H", "BOARD=001",
        "MSGBASE=C:\\MSGBASE\\"},
       "The Network Nine BBS"},
      {{"SYSOP=Sam Sysop", "SYSTEM=Echo Valley BBS", "BASETYPE=H", "BOARD=001",
        "MSGBASE=C:\\MSGBASE\\", "ECHO=NO"},
       "Echo Valley BBS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config[1]);
    VipTree bbs;
    bbs.tree().writeProgramConfig(c.config);
    // @B puts the system name into the report, so the check on "On " and the name proves that the
    // value also arrived whole.
    bbs.tree().write("kelto/KELTO.MSG", fixtures::crlfLines({"On @B"}));
    const fixtures::RunOutcome outcome = bbs.run();
    ASSERT_EQ(outcome.exitCode, 0) << outcome.screen;
    EXPECT_TRUE(hasLine(outcome.screen,
                        kBullet + "  Posting message to Sysop: Sam Sysop, in Msg Board #001"))
        << outcome.screen;
    EXPECT_EQ(outcome.screen.find("EchoMail"), std::string::npos);
    EXPECT_EQ(bbs.hudsonMessages(), 1u);
    EXPECT_NE(bbs.hudsonText().find("On " + c.inReport), std::string::npos);
    // An origin line belongs to echomail, as echomail.bbs does, and 1.msg would be a netmail file.
    // Together with the screen check these cover the ways a report could leave the system.
    EXPECT_EQ(bbs.hudsonText().find("Origin"), std::string::npos);
    EXPECT_FALSE(bbs.tree().exists("MSGBASE/echomail.bbs"));
    EXPECT_FALSE(bbs.tree().exists("1.msg"));
  }
}

// An empty JAM area at `area` (a DOS or host path), as a tosser makes one.
void makeJamArea(RunTree& bbs, const std::string& area) {
  TestPlatform test;
  // Maps C: to the tree's root, so that a DOS path given here names the same place on disk as it
  // does for the executable.
  test.system.setEnv("KELTO_DRIVE_C", bbs.tree().root());
  std::unique_ptr<JamBase> base = JamBase::create(test.platform);
  base->setAreaPath(area);
  // ASSERT_TRUE may be used here only because the function returns void. On failure it leaves this
  // helper, not the test that called it.
  ASSERT_TRUE(base->createBase(0, 0).ok());
}

TEST(Settings, SysopInsideAPathDoesNotAddressTheReport) {
  for (const std::string& msgBase :
       {std::string("C:\\JAM\\SYSOP"), std::string("/home/sysop/jam/area")}) {
    SCOPED_TRACE(msgBase);
    VipTree bbs;
    // A host path is moved under the scratch root so that nothing is touched outside it. The root
    // already ends in a slash, so substr(1) drops the path's own. The DOS path is used as it
    // stands, since C: is the root.
    const std::string area = msgBase[0] == '/' ? bbs.tree().root() + msgBase.substr(1) : msgBase;
    bbs.tree().writeProgramConfig({"SYSOP=Sam Sysop", "BASETYPE=J", "MSGBASE=" + area});
    makeJamArea(bbs, area);
    const fixtures::RunOutcome outcome = bbs.run();
    ASSERT_EQ(outcome.exitCode, 0) << outcome.screen;
    // The JAM area is named by its path, never by a board number.
    EXPECT_TRUE(hasLine(outcome.screen,
                        kBullet + "  Posting message to Sysop: Sam Sysop, in JAM area " + area))
        << outcome.screen;
    // The area's header file is read at its place on the host: C:\JAM\SYSOP is JAM/SYSOP below the
    // root. The addressee is looked for there.
    const std::string header =
        bbs.tree().read(msgBase[0] == '/' ? "home/sysop/jam/area.jhr" : "JAM/SYSOP.jhr");
    ASSERT_FALSE(header.empty());
    EXPECT_NE(header.find("Sam Sysop"), std::string::npos);
    EXPECT_EQ(header.find("SYSOP\\"), std::string::npos);
  }
}

TEST(Settings, LinesThatSetNothingAreShownLoggedAndPassedOverOnLinux) {
  VipTree bbs;
  bbs.tree().writeProgramConfig({"; my settings", "", "   ", "SYSPO=Sam Sysop", "SYSOP=Sam Sysop",
                                 "  ; indented comment", "BASETYPE=H", "BOARD=001",
                                 "MSGBASE=C:\\MSGBASE\\", "NETMAIL=yes"});
  const fixtures::RunOutcome outcome = bbs.run();
  ASSERT_EQ(outcome.exitCode, 0) << outcome.screen;
  const std::vector<std::string> lines = linesOf(outcome.screen);
  ASSERT_GE(lines.size(), 7u);
  // The slice starts after the four banner lines. Had an empty line or a comment been reported as
  // well, it would push one of the expected lines out of place.
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 4, lines.begin() + 7),
            (std::vector<std::string>{configLine(bbs),
                                      "!  KELTO.CFG line 4 ignored: SYSPO=Sam Sysop",
                                      "!  KELTO.CFG line 10 ignored: NETMAIL=yes"}));
  const std::vector<std::string> events = logEvents(bbs.tree().activityLog());
  ASSERT_GE(events.size(), 2u);
  // The ignored lines are the first events of the log, ahead of the scan.
  EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 2),
            (std::vector<std::string>{"KELTO.CFG line 4 ignored: SYSPO=Sam Sysop",
                                      "KELTO.CFG line 10 ignored: NETMAIL=yes"}));
  EXPECT_EQ(bbs.hudsonMessages(), 1u);
}

TEST(Settings, LinesOfAnotherFileAreNamedByThatFile) {
  RunTree bbs;
  // The file names its own log, and the notice about its second line must land in that log.
  bbs.tree().write("kelto/node2.cfg",
                   fixtures::crlfLines({"LOGFILE=C:\\KELTO\\N2.LOG", "BORAD=7"}));
  const fixtures::RunOutcome outcome = bbs.run({.args = {"/cc:\\kelto\\node2.cfg"}});
  ASSERT_EQ(outcome.exitCode, 0) << outcome.screen;
  EXPECT_TRUE(hasLine(outcome.screen, "!  node2.cfg line 2 ignored: BORAD=7")) << outcome.screen;
  EXPECT_EQ(logEvents(bbs.tree().read("kelto/N2.LOG")).at(0), "node2.cfg line 2 ignored: BORAD=7");
}

// Where the report would go is wrong: said so, nothing made or opened,
// exit code 1.
TEST(Settings, BoardAndTypeAreCheckedBeforeAnythingIsMade) {
  // Each case adds the value as it was typed, then the closing bracket. A missing BOARD leaves
  // nothing between the equals sign and the bracket.
  const std::string rule = "BOARD must be three digits from 001 to 200 for a Hudson base (BOARD=";
  struct Case {
    std::vector<std::string> settings;
    std::string error;
  };
  // For the long paths, "C:\" adds 3 characters: 3 + 236 = 239 is over the Hudson limit of 237,
  // and 3 + 239 = 242 is over the limit of 240 for JAM and netmail.
  const Case cases[] = {
      {{"BASETYPE=H", "BOARD=1234"}, rule + "1234)"},
      {{"BASETYPE=H", "BOARD=1"}, rule + "1)"},
      {{"BASETYPE=H"}, rule + ")"},
      {{"BASETYPE=h", "BOARD=000"}, rule + "000)"},
      {{"BASETYPE=H", "BOARD=abc"}, rule + "abc)"},
      {{"BASETYPE=H", "BOARD=201"}, rule + "201)"},
      {{"BASETYPE=H", "BOARD=010 ; sysop board"},
       rule + "010 ; sysop board): comments go on lines of their own"},
      {{"BOARD=001"}, "BASETYPE must be H for a Hudson base or J for a JAM area (BASETYPE=)"},
      {{"SYSOP=", "BASETYPE=J"}, "SYSOP (or MSGTO) must name the report's addressee (SYSOP=)"},
      {{"NET", "FROMNODE=2:280/1", "TONODE=2:280/2"},
       "MAILPATH must name the netmail directory (MAILPATH=)"},
      // A path that does not fit with the names of the store's files would
      // be cut and name some other place.
      {{"BASETYPE=H", "BOARD=001", "MSGBASE=C:\\" + std::string(236, 'M')},
       "MSGBASE is longer than 237 characters: a longer path would name some other place"},
      {{"BASETYPE=J", "MSGBASE=C:\\" + std::string(239, 'J')},
       "MSGBASE is longer than 240 characters: a longer path would name some other place"},
      {{"NET", "FROMNODE=2:280/1", "TONODE=2:280/2", "MAILPATH=C:\\" + std::string(239, 'N')},
       "MAILPATH is longer than 240 characters: a longer path would name some other place"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    VipTree bbs;
    std::vector<std::string> config = {"SYSOP=Sam Sysop", "MSGBASE=C:\\NEWBASE\\"};
    // The case's lines go last because a later line replaces an earlier one: SYSOP= empties the
    // name set above, and a long MSGBASE takes the place of NEWBASE.
    config.insert(config.end(), c.settings.begin(), c.settings.end());
    bbs.tree().writeProgramConfig(config);
    // Taken after the settings are written and before the run. Only names directly under the root
    // are listed, so the activity log in kelto/ does not disturb the comparison, and lang.vip
    // there needs a check of its own.
    const std::vector<std::string> before = RunTree::entries(bbs.tree().root());
    const fixtures::RunOutcome outcome = bbs.run();
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(hasLine(outcome.screen, "!  " + c.error)) << outcome.screen;
    EXPECT_EQ(outcome.screen.find("Posting"), std::string::npos);
    EXPECT_EQ(outcome.screen.find("Saved"), std::string::npos);
    const std::vector<std::string> events = logEvents(bbs.tree().activityLog());
    ASSERT_GE(events.size(), 2u);
    // The last event is the empty line that closes the run, so the error is the one before it.
    EXPECT_EQ(events[events.size() - 2], c.error);
    // Nothing was made: no base under any cut of the path, nothing in the
    // current directory (the tree's root), no language file yet.
    EXPECT_EQ(RunTree::entries(bbs.tree().root()), before);
    EXPECT_FALSE(bbs.tree().exists("kelto/lang.vip"));
  }
}

// A Linux path is often far longer than a DOS one: up to the limit above it
// is taken whole, and the report lands where it names.
TEST(Settings, LongHostPathsAreTakenWhole) {
  VipTree bbs;
  std::string relative;
  // Adds levels of 41 characters until root and path reach 200 or more, making each directory
  // before the one inside it. With a root of 20 characters, five levels give 225, and "MSGBASE/"
  // brings that to 233, within both limits.
  while (bbs.tree().root().size() + relative.size() < 200) {
    relative += std::string(40, 'd') + "/";
    bbs.tree().makeDirectory(relative);
  }
  bbs.tree().makeDirectory(relative + "MSGBASE");
  bbs.tree().makeDirectory(relative + "NETMAIL");
  const std::string deep = bbs.tree().root() + relative;
  const std::vector<std::string> configs[] = {
      {"SYSOP=Sam Sysop", "BASETYPE=H", "BOARD=001", "MSGBASE=" + deep + "MSGBASE/"},
      {"SYSOP=Sam Sysop", "NET", "FROMNODE=2:280/1", "TONODE=2:280/2",
       "MAILPATH=" + deep + "NETMAIL/"},
  };
  for (const std::vector<std::string>& config : configs) {
    SCOPED_TRACE(config[1]);
    bbs.tree().writeProgramConfig(config);
    // Both runs use one tree, so each gets a call with its own time. The Hudson settings are the
    // ones with four lines.
    bbs.writeCall(config.size() == 4 ? "13:50:00" : "14:10:00");
    const fixtures::RunOutcome outcome = bbs.run();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.screen;
  }
  // One Hudson header record is 187 bytes, so exactly one report went into the base and the
  // netmail run added none.
  EXPECT_EQ(bbs.tree().read(relative + "MSGBASE/msghdr.bbs").size(), 187u);
  // The first report in an empty netmail directory is expected under number 2, not 1.
  EXPECT_EQ(RunTree::entries(deep + "NETMAIL"), std::vector<std::string>{"2.msg"});
}

TEST(Settings, LowerCaseHIsAHudsonBaseToo) {
  VipTree bbs;
  bbs.tree().writeProgramConfig(
      {"SYSOP=Sam Sysop", "BASETYPE=h", "BOARD=001", "MSGBASE=C:\\MSGBASE\\"});
  const fixtures::RunOutcome outcome = bbs.run();
  ASSERT_EQ(outcome.exitCode, 0) << outcome.screen;
  EXPECT_TRUE(hasLine(outcome.screen, kBullet + "  Message #1 Saved...")) << outcome.screen;
  EXPECT_EQ(bbs.hudsonMessages(), 1u);
}

TEST(Settings, AddressesOutOfRangeSendNothing) {
  // The upper bound is that of a 16-bit number, so 65535 is the last valid part; the cases go past
  // it with 65536, 65537, 70000 and 99999, and below zero with -1 and -2.
  const std::string rule = " is not a valid address (zone:net/node.point, each part 0 to 65535): ";
  struct Case {
    std::vector<std::string> settings;
    std::vector<std::string> templateLines;
    std::string error;
  };
  // The first two cases have a bad address in the settings. In the last two both configured
  // addresses are valid, so the refusal can come only from the template's %O or %D line.
  const Case cases[] = {
      {{"FROMNODE=2:70000/1", "TONODE=2:280/2"}, {"Hi"}, "FROMNODE" + rule + "2:70000/1"},
      {{"FROMNODE=2:280/1", "TONODE=-1:280/65537.99999"},
       {"Hi"},
       "TONODE" + rule + "-1:280/65537.99999"},
      {{"FROMNODE=2:280/1", "TONODE=2:280/2"},
       {"%O2:280/65536", "Hi"},
       "The template's %O line" + rule + "2:280/65536"},
      {{"FROMNODE=2:280/1", "TONODE=2:280/2"},
       {"%D-2:280/1"},
       "The template's %D line" + rule + "-2:280/1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    VipTree bbs;
    std::vector<std::string> config = {"SYSOP=Sam Sysop", "NET", "MAILPATH=C:\\NETMAIL\\"};
    config.insert(config.end(), c.settings.begin(), c.settings.end());
    bbs.tree().writeProgramConfig(config);
    bbs.tree().write("kelto/KELTO.MSG", fixtures::crlfLines(c.templateLines));
    // entries() also returns an empty list for a directory it cannot open. Making the directory
    // first lets the empty list below mean that no message was written.
    bbs.tree().makeDirectory("NETMAIL");
    const fixtures::RunOutcome outcome = bbs.run();
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(hasLine(outcome.screen, "!  " + c.error)) << outcome.screen;
    EXPECT_EQ(outcome.screen.find("Saved"), std::string::npos);
    const std::vector<std::string> events = logEvents(bbs.tree().activityLog());
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2], c.error);
    EXPECT_EQ(RunTree::entries(bbs.tree().root() + "NETMAIL"), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace kelto::testing

namespace kelto::testing {
namespace {

// Echomail and netmail from 0:0/0 reach no one: refused before the log is
// read, and test mode fails on it.
TEST(Settings, EchoAndNetmailWithoutAnOriginAddressAreRefusedAtStartUp) {
  // Neither set has a FROMNODE: the first asks for echomail in the Hudson base, the second for
  // netmail. TONODE is valid, so the missing origin is the only thing wrong with the addresses.
  const std::vector<std::string> configs[] = {
      {"SYSOP=Sam Sysop", "BASETYPE=H", "BOARD=001", "MSGBASE=C:\\MSGBASE\\", "ECHO"},
      {"SYSOP=Sam Sysop", "NET", "MAILPATH=C:\\MSGBASE\\", "TONODE=2:280/1"},
  };
  for (const std::vector<std::string>& config : configs) {
    SCOPED_TRACE(config[1]);
    const std::string error =
        std::string("FROMNODE must give this system's address (FROMNODE=zone:net/node) for ") +
        (config[1] == "NET" ? "netmail" : "echomail") + ": the report would come from 0:0/0";
    VipTree bbs;
    bbs.tree().writeProgramConfig(config);
    // Read before the run, so that the comparison afterwards shows any record added to the base.
    const std::string base = bbs.tree().read("MSGBASE/msghdr.bbs");
    fixtures::RunOutcome outcome = bbs.run();
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(hasLine(outcome.screen, "!  " + error)) << outcome.screen;
    // The log does end with a VIP call, yet the run must stop before it gets as far as scanning
    // it.
    EXPECT_EQ(outcome.screen.find("Scanning RA logfile"), std::string::npos);
    EXPECT_EQ(bbs.tree().read("MSGBASE/msghdr.bbs"), base);

    // Test mode must fail on the same error, with the name of the check in front of it.
    outcome = bbs.run({.args = {"/T"}});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(hasLine(outcome.screen, "!  Check addresses: " + error)) << outcome.screen;

    // An origin address in the template's header will do.
    bbs.tree().write("kelto/KELTO.MSG", fixtures::crlfLines({"%D2:280/5", "Hello"}));
    // The settings are unchanged; only the template is new. Its %D line supplies 2:280/5 as the
    // origin, which is enough for the address check to pass in both cases.
    outcome = bbs.run({.args = {"/T"}});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.screen;
  }
}

}  // namespace
}  // namespace kelto::testing

namespace kelto::testing {
namespace {

// What will not do what the sysop may think is said at start-up, in a run
// and in test mode alike, once, and logged; the run goes on.
TEST(Settings, OverridesAndCommentsAreWarnedAtStartUp) {
  // Both warnings are provoked by one configuration, so this also shows that the first does not
  // keep the second from being given.
  const std::vector<std::string> warnings = {
      "SYSTEM=Harbour BBS ; my board holds \" ;\": the report shows it as part of the value; "
      "comments go on lines of their own",
      "the template's %T line sends the report to Sam Sysop, not SYSOP=Bob Owner"};
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"/T"}}) {
    SCOPED_TRACE(args.empty() ? "run" : "/T");
    VipTree bbs;
    // The text after the semicolon stays part of the SYSTEM value, because a comment counts only
    // on a line of its own.
    bbs.tree().writeProgramConfig({"SYSOP=Bob Owner", "SYSTEM=Harbour BBS ; my board", "BASETYPE=H",
                                   "BOARD=001", "MSGBASE=C:\\MSGBASE\\"});
    bbs.tree().write("kelto/KELTO.MSG", fixtures::crlfLines({"%TSam Sysop", "Hello"}));
    const fixtures::RunOutcome outcome = bbs.run({.args = args});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.screen;
    const std::vector<std::string> events = logEvents(bbs.tree().activityLog());
    for (const std::string& warning : warnings) {
      size_t shown = 0;
      // Each comparison adds 0 or 1, so this counts the lines equal to the warning. hasLine would
      // not tell a warning shown once from one shown twice.
      for (const std::string& line : linesOf(outcome.screen)) shown += line == "!  " + warning;
      EXPECT_EQ(shown, 1u) << warning << "\n" << outcome.screen;
      // The tree is new for each set of switches, so the log holds a single run and the count of 1
      // means once per run.
      EXPECT_EQ(std::count(events.begin(), events.end(), warning), 1) << warning;
    }
  }
}

}  // namespace
}  // namespace kelto::testing
