// What keltomsg says and answers when it cannot do what it was asked.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/file_bytes.h"
#include "fixtures/hudson_base.h"
#include "keltomsg/keltomsg_harness.h"
#include "platform/testing/faulty_files.h"

namespace kelto::testing {
namespace {

// Every row runs against one harness, so the rows share its scratch files and its environment.
// Standard error must match the whole text, "keltomsg: " in front and a newline behind, and
// standard output must stay empty, so half a listing before the error would fail too.
TEST(KeltomsgErrors, EachErrorIsALineOnStandardErrorAndExitCode2OnLinux) {
  KeltomsgHarness h;
  const std::string dir = h.dir("mb");
  // One message on board 1 serves three rows: message 2 does not exist, board 2 holds nothing, and
  // "first" is refused as a number although the area itself can be read.
  ASSERT_TRUE(fixtures::writeHudsonBase(dir, {{1, "All", "Ann", "One", "First\r"}}));
  h.scratch.makeDirectory("empty");
  h.scratch.write("SYSOP.CFG", "SYSOP=Sam\r\n");
  // The closing slash matters: the rows append file names to this path directly, and the errors
  // repeat the area just as it was given.
  const std::string empty = h.scratch.path() + "empty/";
  struct Case {
    std::vector<std::string> words;
    std::string error;
  };
  // The board limits are tried from both sides: H1 has too few digits, and H201 has three but lies
  // one above 200. The row for Q: needs KELTO_DRIVE_Q to be unset in the harness. For "list
  // --json" the parser's own reason is just "list needs an area"; the hint about --help is added
  // on the way out.
  const Case cases[] = {
      {{"list", "X" + dir}, "X" + dir + ": an area begins with H (Hudson), J (JAM) or F (netmail)"},
      {{"list", "H1" + dir},
       "H1" + dir +
           ": a Hudson area is H, a board of three digits (001 to 200) and the base's directory"},
      {{"show", "H201" + dir, "1"},
       "H201" + dir +
           ": a Hudson area is H, a board of three digits (001 to 200) and the base's directory"},
      {{"list", "J"}, "J: the path of the area is missing"},
      {{"list", "H001" + empty}, "H001" + empty + ": MSGINFO.BBS is missing, host path " + empty},
      {{"list", "H001Q:\\MB\\"},
       "H001Q:\\MB\\: MSGINFO.BBS is missing, set KELTO_DRIVE_Q to the host directory of Q:"},
      {{"check", "J" + empty + "AREA"},
       "J" + empty + "AREA: .JHR is missing, host path " + empty + "AREA"},
      {{"list", "F" + empty + "none"},
       "F" + empty + "none: the directory does not exist, host path " + empty + "none"},
      {{"show", "H001" + dir, "2"}, "H001" + dir + ": there is no message 2"},
      {{"show", "H002" + dir, "last"}, "H002" + dir + ": holds no messages"},
      {{"show", "H001" + dir, "first"}, "first is no message number (a number, or \"last\")"},
      {{"boards", empty}, empty + ": MSGINFO.BBS is missing, host path " + empty},
      {{"--config", h.scratch.path() + "NONE.CFG", "list"},
       h.scratch.path() + "NONE.CFG not found, or corrupt...; Reason: no such file, host path " +
           h.scratch.path() + "NONE.CFG"},
      {{"list", "--json"}, "list needs an area (keltomsg --help tells how it is used)"},
      {{"list", "--config", h.scratch.path() + "SYSOP.CFG"},
       h.scratch.path() + "SYSOP.CFG: names no message base: BASETYPE H with BOARD and MSGBASE, "
                          "BASETYPE J with MSGBASE, or NET with MAILPATH"},
  };
  for (const Case& c : cases) {
    const KeltomsgRun run = h.run(c.words);
    // The expected error is printed with a wrong exit code because all rows fail at this same
    // line.
    EXPECT_EQ(run.code, 2) << c.error;
    EXPECT_EQ(run.err, "keltomsg: " + c.error + "\n");
    EXPECT_EQ(run.out, "");
  }
}

TEST(KeltomsgErrors, AConfigurationThatFailsAfterItsOpenIsToldAsKeltoStopsOnItOnLinux) {
  KeltomsgHarness h;
  // The configuration names a message base, so the read fault set up below is what stops the run,
  // not a lack of settings.
  h.scratch.write("KELTO.CFG", "BASETYPE=J\r\nMSGBASE=C:\\MB\\AREA\r\n");
  // The fault sits on reading, not on opening. A file that cannot be opened gives the "not found,
  // or corrupt" text in the table above, while this path must give the runtime error, with
  // kGeneralFailure shown as 31.
  h.test.files.failAlways(FileOp::kRead, "KELTO.CFG", errc::kGeneralFailure);
  const KeltomsgRun run = h.run({"--config", h.scratch.path() + "KELTO.CFG", "list"});
  EXPECT_EQ(run.code, 2);
  EXPECT_EQ(run.err, "keltomsg: Runtime error 31 at reading the program configuration: " +
                         h.scratch.path() + "KELTO.CFG\n");
  EXPECT_EQ(run.out, "");
}

TEST(KeltomsgErrors, ALockHeldTooLongIsSaid) {
  KeltomsgHarness h;
  const std::string dir = h.dir("mb");
  ASSERT_TRUE(fixtures::writeHudsonBase(dir, {{1}}));
  // Every lock on MSGINFO.BBS fails, so the run can end only by giving up. The base itself is
  // whole, which leaves the lock as the one cause of exit code 2.
  h.test.files.failAlways(FileOp::kLock, "MSGINFO.BBS", errc::kLockViolation);
  const KeltomsgRun run = h.run({"check", "H001" + dir});
  EXPECT_EQ(run.code, 2);
  EXPECT_EQ(run.err,
            "keltomsg: H001" + dir +
                ": another program has held the base's lock for 15 seconds; try again when it "
                "is done\n");
  // 150 tries over the 15 seconds named in the message come to one every tenth of a second.
  // Changing the limit or the pause between tries changes this count, and the message has to
  // follow the limit.
  EXPECT_EQ(h.test.files.calls(FileOp::kLock, "MSGINFO.BBS"), 150);
}

TEST(KeltomsgErrors, HelpAndVersionGoToStandardOutput) {
  KeltomsgHarness h;
  const KeltomsgRun help = h.run({"--help"});
  EXPECT_EQ(help.code, 0);
  // Just the first line of the help is fixed here, so the text below it can change without
  // touching this test.
  EXPECT_TRUE(help.out.starts_with("Usage: keltomsg [--json] COMMAND AREA [N | last]\n"))
      << help.out;
  const KeltomsgRun version = h.run({"--version"});
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out, "keltomsg (Kelto 1.03)\n");
}

TEST(KeltomsgErrors, ConfigNamesTheAreaKeltoPostsInto) {
  KeltomsgHarness h;
  const std::string dir = h.dir("mb");
  // Message 1 is on board 1 and message 2 on board 2. With BOARD=002 the list must leave out the
  // first, which shows that the configured board is used and not simply the directory.
  ASSERT_TRUE(fixtures::writeHudsonBase(dir, {{1}, {2, "Sam", "Joe", "On two"}}));
  h.test.system.setEnv("KELTO_DRIVE_C", h.scratch.path());
  const std::string config = h.scratch.path() + "KELTO.CFG";
  ASSERT_TRUE(fixtures::writeFileBytes(
      config, "SYSOP=Sam\r\nBASETYPE=H\r\nBOARD=002\r\nMSGBASE=C:\\MB\\\r\n"));

  const KeltomsgRun list = h.run({"--config", config, "list"});
  EXPECT_EQ(list.code, 0) << list.err;
  // One heading line and one message. This is an ASSERT because the next check indexes the second
  // line.
  ASSERT_EQ(list.lines().size(), 2u) << list.out;
  EXPECT_EQ(list.lines()[1],
            "     2  01-02-95 12:00  Joe                   Sam                   On two  [local]");
  // The area id is put together from the configuration: H, the board 002, then MSGBASE as it is
  // written there, not the host path.
  EXPECT_EQ(h.run({"--config", config, "check"}).out, "H002C:\\MB\\: sound\n");
  EXPECT_EQ(h.run({"--config", config, "boards"}).lines().size(), 3u);
}

}  // namespace
}  // namespace kelto::testing
