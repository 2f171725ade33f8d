// keltomsg on the sample BBS after Kelto has posted its report there: the
// real executables, in a scratch tree.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/run_tree.h"
#include "fixtures/bbs_tree.h"
#include "support/scratch_dir.h"

namespace kelto::testing {
namespace {

// Builds a sample BBS in a scratch directory, compiles its language file, lets Kelto post one
// report, and then reads that message base with keltomsg. Each test gets its own tree and its own
// posting, so one test can damage the base without touching the others. The tests cover plain text
// output, JSON output, and the exit codes for wrong requests and for a damaged base.
class KeltomsgOnTheSample : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.installSample(std::string(KELTO_SOURCE_DIR) + "/samples/sample_bbs");
    const fixtures::RunOutcome compiled =
        tree_.run({.args = {"LANG", std::string(KELTO_SOURCE_DIR) + "/samples/LANGUAGE.TXT"},
                   .workingDir = tree_.programDir()});
    // A fatal failure here returns from SetUp and GoogleTest skips the test body, so no test reads
    // a base that was never filled.
    ASSERT_EQ(compiled.exitCode, 0) << compiled.screen << compiled.errors;
    const fixtures::RunOutcome posted = tree_.run({.env = {{"RA", "C:\\RA"}}});
    ASSERT_EQ(posted.exitCode, 0) << posted.screen << posted.errors;
  }

  // Swaps only the program that the tree starts; the outcome is returned unchecked because some
  // callers expect a failure.
  fixtures::RunOutcome keltomsg(const std::vector<std::string>& args) {
    return tree_.run({.args = args, .program = KELTOMSG_EXE});
  }

  // Must stay declared before tree_, whose initializer takes its path: members are built in this
  // order and destroyed in reverse.
  ScratchDir scratch_;
  fixtures::BbsTree tree_{scratch_.path(), KELTO_EXE};
};

// Board number and DOS path stand together without a separator: 001, then C:\MSGBASE\.
constexpr char kArea[] = "H001C:\\MSGBASE\\";

TEST_F(KeltomsgOnTheSample, ListShowAndCheckTheReportKeltoPosted) {
  const fixtures::RunOutcome list = keltomsg({"list", kArea});
  EXPECT_EQ(list.exitCode, 0) << list.errors;
  ASSERT_EQ(linesOf(list.screen).size(), 2u) << list.screen;
  const std::string line = linesOf(list.screen)[1];
  EXPECT_TRUE(line.starts_with("     1  ")) << line;
  EXPECT_TRUE(
      line.ends_with("Kelto 1.03            Sam Sysop             VIP Caller!  [local private]"))
      << line;

  const fixtures::RunOutcome shown = keltomsg({"show", kArea, "last"});
  EXPECT_EQ(shown.exitCode, 0) << shown.errors;
  for (const char* expected : {"Message #1 on board 1", "From:    Kelto 1.03", "To:      Sam Sysop",
                               "Subject: VIP Caller!", "Flags:   local private",
                               "  Hello Sam Sysop,", "  ^APID: Kelto 1.03"}) {
    EXPECT_TRUE(hasLine(shown.screen, expected)) << expected << "\n" << shown.screen;
  }
  // The locale is C: the report's rules are the code page 437 bytes.
  EXPECT_NE(shown.screen.find("\xC4\xCD\xCD"), std::string::npos);

  const fixtures::RunOutcome check = keltomsg({"check", kArea});
  EXPECT_EQ(check.exitCode, 0) << check.screen << check.errors;
  EXPECT_EQ(check.screen, std::string(kArea) + ": sound\n");

  // The configuration the report was posted by names the same board.
  const fixtures::RunOutcome configured =
      keltomsg({"show", "--config", tree_.programDir() + "KELTO.CFG", "last"});
  EXPECT_EQ(configured.exitCode, 0) << configured.errors;
  EXPECT_EQ(configured.screen, shown.screen);
}

TEST_F(KeltomsgOnTheSample, JsonGivesOneObjectALineInUtf8) {
  const fixtures::RunOutcome list = keltomsg({"--json", "list", kArea});
  EXPECT_EQ(list.exitCode, 0) << list.errors;
  ASSERT_EQ(linesOf(list.screen).size(), 1u);
  EXPECT_NE(
      list.screen.find(
          R"("from":"Kelto 1.03","to":"Sam Sysop","subject":"VIP Caller!","flags":["local","private"]})"),
      std::string::npos)
      << list.screen;
  const fixtures::RunOutcome shown = keltomsg({"--json", "show", kArea, "1"});
  EXPECT_EQ(linesOf(shown.screen).size(), 1u);
  EXPECT_NE(shown.screen.find(R"({"kind":"control","text":"\u0001PID: Kelto 1.03"})"),
            std::string::npos);
  // The bytes C4 CD seen in the plain output become E2 94 80 and E2 95 90 here, although the
  // locale is the same.
  EXPECT_NE(shown.screen.find("\xE2\x94\x80\xE2\x95\x90"), std::string::npos);  // ─═ in UTF-8
}

TEST_F(KeltomsgOnTheSample, ErrorsAndDamageGiveTheirExitCodesOnLinux) {
  // The base holds only message 1, so 9 is a well-formed request that finds nothing. It shares
  // exit code 2 with the misspelled command and the absent base below, while damage found by check
  // gives 1.
  const fixtures::RunOutcome missing = keltomsg({"show", kArea, "9"});
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_EQ(missing.errors, std::string("keltomsg: ") + kArea + ": there is no message 9\n");
  EXPECT_EQ(missing.screen, "");
  EXPECT_EQ(keltomsg({"lsit", kArea}).exitCode, 2);
  EXPECT_EQ(keltomsg({"list", "H001C:\\NOBASE\\"}).exitCode, 2);

  // An interrupted save left half a header behind.
  for (const char* name : {"MSGBASE/msghdr.bbs", "MSGBASE/MSGHDR.BBS"}) {
    // The file may have either spelling on a case-sensitive host, so only a name that exists is
    // extended. The 50 bytes go after the whole headers, leaving the posted message intact and a
    // remainder of exactly 50 for check to report.
    if (tree_.exists(name)) tree_.write(name, tree_.read(name) + std::string(50, 'x'));
  }
  const fixtures::RunOutcome check = keltomsg({"check", kArea});
  EXPECT_EQ(check.exitCode, 1);
  EXPECT_EQ(
      check.screen,
      "MSGHDR.BBS: ends in 50 bytes of a header cut short; Kelto's next save cuts them off\n" +
          std::string(kArea) + ": 1 problem\n");
}

}  // namespace
}  // namespace kelto::testing
