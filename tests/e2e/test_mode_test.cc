// Test mode (/T) also checks what a report would need, one line each, and
// writes nothing: the exit code tells a script whether the set-up would
// work.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/run_tree.h"

namespace kelto::testing {
namespace {

// One raw byte, not UTF-8: the expected lines are matched with the screen byte for byte.
const std::string kBullet = "\xFE";

// The check lines of a run's screen.
std::vector<std::string> checkLines(const std::string& screen) {
  std::vector<std::string> checks;
  for (const std::string& line : linesOf(screen)) {
    // rfind from position 0 is a prefix test. Both marks are taken, passed and failed, so a check
    // that unexpectedly fails shows up in the comparison instead of dropping out of it. Other
    // lines, such as the "?" notes, are left out.
    if (line.rfind(kBullet + "  Check ", 0) == 0 || line.rfind("!  Check ", 0) == 0) {
      checks.push_back(line);
    }
  }
  return checks;
}

TEST(TestMode, SoundSetUpPassesEveryCheckAndWritesNothingOnLinux) {
  VipTree bbs;
  // Both files of the base are joined into one string before the run, so a single comparison
  // afterwards covers the two.
  const std::string base = bbs.tree().read("MSGBASE/msghdr.bbs") +
                           bbs.tree().read("MSGBASE/msginfo.bbs");
  const fixtures::RunOutcome outcome = bbs.run({.args = {"/T"}});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.screen;
  // Compares order and number as well as wording: a check that is added, missing or moved fails
  // here.
  EXPECT_EQ(checkLines(outcome.screen),
            (std::vector<std::string>{
                kBullet + "  Check report template " + bbs.programDir() + "KELTO.MSG: ok",
                kBullet + "  Check settings: ok", kBullet + "  Check addresses: ok",
                kBullet + "  Check message base H001C:\\MSGBASE\\: ok"}));
  EXPECT_EQ(bbs.tree().read("MSGBASE/msghdr.bbs") + bbs.tree().read("MSGBASE/msginfo.bbs"), base);
  // The list is exact, so a file left behind in the program directory fails the test; the log is
  // expected there.
  EXPECT_EQ(RunTree::entries(bbs.tree().programDir()),
            (std::vector<std::string>{"KELTO.CFG", "KELTO.MSG", "kelto", "kelto.log"}));
}

TEST(TestMode, EveryCheckThatFailsSaysWhyAndMakesTheExitCodeOneOnLinux) {
  struct Case {
    const char* what;
    std::vector<std::string> config;
    bool removeTemplate;
    std::vector<std::string> checks;  // {prog}: the program directory, {root}: the tree's
  };
  // The marks stay in the table because the directories are known only once a case has built its
  // own tree.
  const std::string templateOk = kBullet + "  Check report template {prog}KELTO.MSG: ok";
  const std::string settingsOk = kBullet + "  Check settings: ok";
  const std::string addressesOk = kBullet + "  Check addresses: ok";
  // The second case fails on its template alone: a Hudson base that does not exist yet still
  // counts as ok. In the netmail case three checks fail (70000 is above 65535, and two directories
  // are missing), which shows that a failed check does not stop the later ones.
  const Case cases[] = {
      {"no such JAM area",
       {"BASETYPE=J", "MSGBASE=C:\\JAM\\NOSUCH"},
       false,
       {templateOk, settingsOk, addressesOk,
        "!  Check message base JC:\\JAM\\NOSUCH: the JAM area does not exist "
        "(C:\\JAM\\NOSUCH.JHR), host path {root}JAM/NOSUCH.JHR"}},
      {"no template, and a Hudson base still to be made",
       {"BASETYPE=H", "BOARD=002", "MSGBASE=C:\\NEWBASE\\"},
       true,
       {"!  Check report template {prog}KELTO.MSG: no such file, host path {prog}KELTO.MSG",
        settingsOk, addressesOk,
        kBullet + "  Check message base H002C:\\NEWBASE\\: ok (no base yet: the first report "
                  "creates it)"}},
      {"bad board",
       {"BASETYPE=H", "BOARD=1234", "MSGBASE=C:\\MSGBASE\\"},
       false,
       {templateOk, settingsOk, addressesOk,
        "!  Check message base H1234C:\\MSGBASE\\: BOARD must be three digits from "
        "001 to 200 for a Hudson base (BOARD=1234)"}},
      {"netmail",
       {"NET", "MAILPATH=C:\\NETMAIL\\", "FROMNODE=2:70000/1", "TONODE=2:280/2",
        "SEMAPHORE=C:\\BINK\\RESCAN.NOW"},
       false,
       {templateOk, settingsOk,
        "!  Check addresses: FROMNODE is not a valid address (zone:net/node.point, each part 0 "
        "to 65535): 2:70000/1",
        "!  Check message base FC:\\NETMAIL\\: the netmail directory does not exist, host path "
        "{root}NETMAIL/",
        "!  Check semaphore directory C:\\BINK\\: the directory does not exist, host path "
        "{root}BINK/"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VipTree bbs;
    std::vector<std::string> config = {"SYSOP=Sam Sysop"};
    config.insert(config.end(), c.config.begin(), c.config.end());
    bbs.tree().writeProgramConfig(config);
    if (c.removeTemplate) ::remove((bbs.tree().programDir() + "KELTO.MSG").c_str());
    // Taken after the settings are written and the template is removed, so a difference later can
    // only come from the run.
    const std::vector<std::string> before = RunTree::entries(bbs.tree().root());
    const fixtures::RunOutcome outcome = bbs.run({.args = {"/T"}});
    EXPECT_EQ(outcome.exitCode, 1);

    std::vector<std::string> expected;
    std::vector<std::string> logged;
    // A copy, since the marks are replaced in place and the case is const.
    for (std::string line : c.checks) {
      for (const auto& [mark, text] :
           {std::pair<std::string, std::string>{"{prog}", bbs.programDir()},
            {"{root}", bbs.tree().root()}}) {
        // Replaces each occurrence; the missing template's line has {prog} twice. The search
        // restarts at the beginning of the line, so the text put in must not hold the mark itself,
        // or the loop would not end.
        for (size_t at = line.find(mark); at != std::string::npos; at = line.find(mark)) {
          line.replace(at, mark.size(), text);
        }
      }
      // Only failed checks are expected in the log, without the three characters "!  ": "!  Check
      // addresses: ..." is logged as "Check addresses: ...".
      if (line[0] == '!') logged.push_back(line.substr(3));
      expected.push_back(line);
    }
    EXPECT_EQ(checkLines(outcome.screen), expected);
    std::vector<std::string> events;
    // Other events of the run are passed over, but a passed check that got logged would be
    // collected and break the comparison.
    for (const std::string& event : logEvents(bbs.tree().activityLog())) {
      if (event.rfind("Check ", 0) == 0) events.push_back(event);
    }
    EXPECT_EQ(events, logged);
    // Nothing made: no base, no area, no directory, no language file.
    EXPECT_EQ(RunTree::entries(bbs.tree().root()), before);
    EXPECT_FALSE(bbs.tree().exists("kelto/lang.vip"));
  }
}

// Under an emulator whose DOS region locks never reach Linux, the BBS and
// Kelto do not exclude each other: test mode says so once, as a note that
// leaves the exit code alone. dosemu2's locks Kelto sees.
TEST(TestMode, EmulatorWhoseLocksKeltoCannotSeeIsNamedOnce) {
  // Shared by two cases whose values differ in case and suffix. The note must repeat the value as
  // the settings spell it, though the name is recognised in any of these spellings.
  const std::string dosbox =
      "?  EMULATOR={value}: DOSBox keeps the BBS's region locks to itself, "
      "so Kelto cannot see them; with more than one node on the base, see "
      "kelto(1), LOCKS";
  const struct {
    const char* value;
    std::string note;  // {value}: the value as written; empty: no note
  } cases[] = {
      {"dosbox", dosbox},
      {"DOSBox-Staging", dosbox},
      {"DOSBOX-X",
       "?  EMULATOR={value}: DOSBox-X's region locks are unreliable on Linux, so Kelto "
       "may not see them; with more than one node on the base, see kelto(1), LOCKS"},
      {"qemu",
       "?  EMULATOR={value}: not an emulator Kelto knows (DOSEMU2, DOSBOX, "
       "DOSBOX-STAGING, DOSBOX-X)"},
      {"dosemu2", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    VipTree bbs;
    // The rest of the set-up is sound, so exit code 0 below shows that the note does not count as
    // a failure.
    bbs.tree().writeProgramConfig({"SYSOP=Sam Sysop", "BASETYPE=H", "BOARD=001",
                                   "MSGBASE=C:\\MSGBASE\\", "EMULATOR=" + std::string(c.value)});
    const fixtures::RunOutcome outcome = bbs.run({.args = {"/T"}});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.screen;
    std::vector<std::string> notes;
    for (const std::string& line : linesOf(outcome.screen)) {
      // Matches anywhere in the line, whatever its mark, so a second mention in another form is
      // also caught.
      if (line.find("EMULATOR=") != std::string::npos) notes.push_back(line);
    }
    std::string note = c.note;
    // 7 is the length of "{value}", which a note holds at most once; an empty note skips the
    // replacement.
    if (const size_t at = note.find("{value}"); at != std::string::npos)
      note.replace(at, 7, c.value);
    // No note means an empty list, not a list with one empty string.
    EXPECT_EQ(notes, note.empty() ? std::vector<std::string>{} : std::vector<std::string>{note});
    // The after-call run says nothing of it.
    const fixtures::RunOutcome run = bbs.run();
    EXPECT_EQ(run.screen.find("EMULATOR="), std::string::npos) << run.screen;
  }
}

}  // namespace
}  // namespace kelto::testing
