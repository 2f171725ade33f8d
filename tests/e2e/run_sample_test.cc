// The sample BBS of the README, run as its script runs it: the log ends with
// a VIP call, so the whole job runs and the report lands in the sample's
// Hudson base.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/run_tree.h"
#include "fixtures/bbs_tree.h"
#include "support/scratch_dir.h"

namespace kelto::testing {
namespace {

// A length-prefixed text at `offset` of `bytes`.
std::string lengthPrefixed(const std::string& bytes, size_t offset) {
  if (offset >= bytes.size()) return {};
  return bytes.substr(offset + 1, static_cast<unsigned char>(bytes[offset]));
}

TEST(RunSample, TheVipCallOfTheSampleIsReportedIntoItsMessageBase) {
  ScratchDir scratch;
  fixtures::BbsTree tree(scratch.path(), KELTO_EXE);
  tree.installSample(std::string(KELTO_SOURCE_DIR) + "/samples/sample_bbs");
  const fixtures::RunOutcome compiled =
      tree.run({.args = {"LANG", std::string(KELTO_SOURCE_DIR) + "/samples/LANGUAGE.TXT"},
                .workingDir = tree.programDir()});
  ASSERT_EQ(compiled.exitCode, 0) << compiled.screen << compiled.errors;

  const fixtures::RunOutcome outcome = tree.run({.env = {{"RA", "C:\\RA"}}});
  ASSERT_EQ(outcome.exitCode, 0) << outcome.screen << outcome.errors;
  for (const char* line :
       {"\xFE  Reading RA config....C:\\RA\\CONFIG.RA", "\xFE  Scanning RA logfile: C:\\RA\\RA.LOG",
        "\xFE  Yep, this is a VIP call!",
        "\xFE  Posting message to Sysop: Sam Sysop, in Msg Board #001",
        "\xFE  Message #1 Saved..."}) {
    EXPECT_TRUE(hasLine(outcome.screen, line)) << line << "\n" << outcome.screen;
  }
  EXPECT_EQ(logEvents(tree.activityLog()),
            (std::vector<std::string>{"Log Scanned: C:\\RA\\RA.LOG",
                                      "Posted message to Sysop: Sam Sysop, in Msg Board #001",
                                      "VIP Caller: John Doe ", "Message Saved OK! #1", ""}));

  // One header in the base: to the sysop, from the program, on board 1.
  std::string header;
  for (const char* name : {"MSGBASE/msghdr.bbs", "MSGBASE/MSGHDR.BBS"}) {
    if (tree.exists(name)) header = tree.read(name);
  }
  ASSERT_EQ(header.size(), 187u);
  EXPECT_EQ(header[26], 1);  // board
  EXPECT_EQ(lengthPrefixed(header, 42), "Sam Sysop");
  EXPECT_EQ(lengthPrefixed(header, 78), "Kelto 1.03");
  EXPECT_EQ(lengthPrefixed(header, 114), "VIP Caller!");
}

// The screen is written a line at a time, not piece by piece: a whole run
// makes as many writes as it shows lines, each one a complete line.
TEST(RunSample, EveryScreenLineLeavesInOneWrite) {
  ScratchDir scratch;
  fixtures::BbsTree tree(scratch.path(), KELTO_EXE);
  tree.installSample(std::string(KELTO_SOURCE_DIR) + "/samples/sample_bbs");
  ASSERT_EQ(tree.run({.args = {"LANG", std::string(KELTO_SOURCE_DIR) + "/samples/LANGUAGE.TXT"},
                      .workingDir = tree.programDir()})
                .exitCode,
            0);

  const fixtures::RunOutcome outcome =
      tree.run({.env = {{"RA", "C:\\RA"}}, .countScreenWrites = true});
  ASSERT_EQ(outcome.exitCode, 0) << outcome.screen << outcome.errors;
  ASSERT_TRUE(hasLine(outcome.screen, "\xFE  Message #1 Saved...")) << outcome.screen;
  EXPECT_EQ(outcome.screenWrites.size(), linesOf(outcome.screen).size());
  for (const std::string& write : outcome.screenWrites) {
    EXPECT_EQ(write.find('\n'), write.size() - 1) << "not one line: " << write;
  }
}

}  // namespace
}  // namespace kelto::testing
