// Test mode's check of the message base says ok where a real report would
// go in: a Hudson directory without a base yet, which the first report
// makes, and a base left by a killed save, which the next save mends (and
// keltomsg check tells as a problem until then). It writes nothing, and a
// real run afterwards does what the check said.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/run_tree.h"
#include "fixtures/hudson_base.h"
#include "fixtures/jam_area.h"

namespace kelto::testing {
namespace {

const std::string kBullet = "\xFE";
const std::string kSaved = kBullet + "  Message #";

// The line of the message base's check, whatever its outcome.
std::string baseCheckLine(const std::string& screen) {
  for (const std::string& line : linesOf(screen)) {
    if (line.find("Check message base ") != std::string::npos) return line;
  }
  return {};
}

void put32(std::string& bytes, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The bytes of every file under the tree's root, by name.
std::string treeBytes(const RunTree& bbs, const std::vector<std::string>& names) {
  std::string bytes;
  for (const std::string& name : names) bytes += name + ":" + bbs.tree().read(name) + "\n";
  return bytes;
}

fixtures::RunOutcome keltomsg(VipTree& bbs, const std::vector<std::string>& args) {
  return bbs.tree().run({.args = args, .program = KELTOMSG_EXE});
}

TEST(TestModeBase, HudsonDirectoryWithoutABaseIsOkWhenTheFirstReportCanMakeItOnLinux) {
  struct Case {
    const char* what;
    std::string msgBase;
    std::function<void(VipTree&)> prepare;
    std::string check;    // after "Check message base H001<msgBase>: "; {root}: the tree's
    std::string hostDir;  // where the report's base is made; empty: none is
  };
  const Case cases[] = {
      {"an empty directory", "C:\\EMPTY\\", [](VipTree& bbs) { bbs.tree().makeDirectory("EMPTY"); },
       "ok (no base yet: the first report creates it)", "EMPTY/"},
      {"a directory still to be made", "C:\\NEW\\BASE\\", [](VipTree&) {},
       "ok (no base yet: the first report creates it)", "NEW/BASE/"},
      {"a directory to be made in the current one", "MB\\", [](VipTree&) {},
       "ok (no base yet: the first report creates it)", "MB/"},
      {"a file where the directory would be made", "C:\\FILE\\BASE\\",
       [](VipTree& bbs) { bbs.tree().write("FILE", "a file"); },
       "no base yet, and it cannot be made: C:\\FILE is a file, not a directory, host path "
       "{root}FILE",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VipTree bbs;
    bbs.tree().writeProgramConfig(
        {"SYSOP=Sam Sysop", "BASETYPE=H", "BOARD=001", "MSGBASE=" + c.msgBase});
    c.prepare(bbs);
    std::string expected = c.check;
    if (const size_t at = expected.find("{root}"); at != std::string::npos) {
      expected.replace(at, 6, bbs.tree().root());
    }
    const std::vector<std::string> before = RunTree::entries(bbs.tree().root());

    const fixtures::RunOutcome checked = bbs.run({.args = {"/T"}});
    const bool ok = !c.hostDir.empty();
    EXPECT_EQ(checked.exitCode, ok ? 0 : 1) << checked.screen;
    EXPECT_EQ(baseCheckLine(checked.screen), (ok ? kBullet : std::string("!")) +
                                                 "  Check message base H001" + c.msgBase + ": " +
                                                 expected);
    EXPECT_EQ(RunTree::entries(bbs.tree().root()), before);

    // The real run agrees: the report goes in, or the base cannot be opened.
    const fixtures::RunOutcome posted = bbs.run();
    EXPECT_EQ(posted.exitCode, ok ? 0 : 1) << posted.screen;
    if (ok) {
      EXPECT_TRUE(hasLine(posted.screen, kSaved + "1 Saved...")) << posted.screen;
      EXPECT_EQ(bbs.tree().read(c.hostDir + "msghdr.bbs").size(), 187u);
    } else {
      EXPECT_TRUE(hasLine(posted.screen, "!  Unable to open msg base: H001" + c.msgBase))
          << posted.screen;
    }
  }
}

TEST(TestModeBase, BaseLeftByAKilledSaveIsOkWithWhatTheNextSaveMends) {
  const std::vector<fixtures::HudsonMessage> three = {{1}, {1}, {1}};
  struct Case {
    const char* what;
    std::vector<std::string> config;
    std::function<void(VipTree&)> damage;
    std::vector<std::string> files;  // the base's files, relative to the root
    std::string area;
    std::string left;     // the note's words of what the killed save left
    std::string problem;  // keltomsg check's line of it
    int next;             // the number the next report gets
  };
  auto hudson = [&](const std::function<void(fixtures::HudsonFiles&)>& damage) {
    return [&three, damage](VipTree& bbs) {
      fixtures::HudsonFiles files = fixtures::buildHudsonBase(three);
      files.info = fixtures::buildHudsonBase({{1}, {1}}).info;  // counts two messages
      damage(files);
      ASSERT_TRUE(fixtures::writeHudsonFiles(bbs.tree().root() + "MSGBASE/", files));
    };
  };
  const std::vector<std::string> hudsonFiles = {"MSGBASE/msginfo.bbs", "MSGBASE/msghdr.bbs",
                                                "MSGBASE/msgidx.bbs", "MSGBASE/msgtoidx.bbs",
                                                "MSGBASE/msgtxt.bbs"};
  const Case cases[] = {
      {"Hudson: the last message not counted yet",
       {"SYSOP=Sam Sysop", "BASETYPE=H", "BOARD=001", "MSGBASE=C:\\MSGBASE\\"},
       hudson([](fixtures::HudsonFiles&) {}),
       hudsonFiles,
       "H001C:\\MSGBASE\\",
       "header 2 (#3) is not counted in MSGINFO.BBS",
       "header 2 (#3): is not counted in MSGINFO.BBS; Kelto's next save counts it",
       4},
      {"Hudson: a counted message whose index entry another program's save left missing",
       {"SYSOP=Sam Sysop", "BASETYPE=H", "BOARD=001", "MSGBASE=C:\\MSGBASE\\"},
       hudson([](fixtures::HudsonFiles& files) {
         files.info = fixtures::buildHudsonBase({{1}, {1}, {1}}).info;
         files.index.resize(2 * 3);
       }),
       hudsonFiles,
       "H001C:\\MSGBASE\\",
       "header 2 (#3) has no MSGIDX.BBS entry, though it and its text are whole",
       "header 2 (#3): has no MSGIDX.BBS entry, though it and its text are whole; Kelto's next "
       "save rebuilds it from the header",
       4},
      {"JAM: the counters one behind the last message",
       {"SYSOP=Sam Sysop", "BASETYPE=J", "MSGBASE=C:\\JAM\\AREA"},
       [](VipTree& bbs) {
         fixtures::JamAreaFiles area = fixtures::buildJamArea({{.text = "Hi\r"}, {.text = "Ho\r"}});
         put32(area.jhr, 8, 1);   // modification counter
         put32(area.jhr, 12, 1);  // active messages
         // The second header, behind the first with its three subfields:
         // the counter its save would have left, as its date processed.
         put32(area.jhr, 1024 + 76 + 36 + 44, 2);
         bbs.tree().makeDirectory("JAM");
         ASSERT_TRUE(fixtures::writeJamArea(bbs.tree().root() + "JAM/AREA", area));
       },
       {"JAM/AREA.JHR", "JAM/AREA.JDX", "JAM/AREA.JDT"},
       "JC:\\JAM\\AREA",
       ".JDX entry 1 (#2) is not counted in the base header",
       ".JDX entry 1 (#2): is not counted in the base header; Kelto's next save counts it",
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VipTree bbs;
    bbs.tree().writeProgramConfig(c.config);
    c.damage(bbs);
    const std::string base = treeBytes(bbs, c.files);

    const fixtures::RunOutcome checked = bbs.run({.args = {"/T"}});
    EXPECT_EQ(checked.exitCode, 0) << checked.screen;
    EXPECT_EQ(baseCheckLine(checked.screen),
              kBullet + "  Check message base " + c.area +
                  ": ok (the next save mends what an interrupted save left: " + c.left + ")");
    EXPECT_EQ(treeBytes(bbs, c.files), base);

    const fixtures::RunOutcome before = keltomsg(bbs, {"check", c.area});
    EXPECT_EQ(before.exitCode, 1) << before.screen << before.errors;
    EXPECT_EQ(linesOf(before.screen),
              (std::vector<std::string>{c.problem, c.area + ": 1 problem"}));

    const fixtures::RunOutcome posted = bbs.run();
    EXPECT_TRUE(hasLine(posted.screen, kSaved + std::to_string(c.next) + " Saved..."))
        << posted.screen;
    const fixtures::RunOutcome after = keltomsg(bbs, {"check", c.area});
    EXPECT_EQ(after.exitCode, 0) << after.screen << after.errors;
  }
}

// /T and the report decide by the one check: damage no save mends fails
// /T with the first problem and the count of the others, and the report is
// refused at open with the same reason, the base left as it was.
TEST(TestModeBase, DamageNoSaveMendsFailsWithItsFirstProblemAndTheCountOfTheOthersOnLinux) {
  const struct {
    const char* what;
    std::function<void(fixtures::HudsonFiles&)> damage;
    std::string problem;
  } cases[] = {
      {"counts above the headers",
       [](fixtures::HudsonFiles& files) {
         files.info[4] = 4;  // the total
         files.info[6] = 1;  // board 1's count
       },
       "MSGINFO.BBS: counts 4 messages, the headers hold 3 (and 1 more; keltomsg check lists "
       "them all)"},
      {"counts of 300 messages and none there",
       [](fixtures::HudsonFiles& files) {
         files = fixtures::buildHudsonBase({});
         files.info[2] = static_cast<char>(500 & 0xFF);  // the highest number
         files.info[3] = static_cast<char>(500 >> 8);
         files.info[4] = files.info[6] = static_cast<char>(300 & 0xFF);  // total, board 1
         files.info[5] = files.info[7] = static_cast<char>(300 >> 8);
       },
       "MSGINFO.BBS: counts 300 messages, the headers hold 0 (and 1 more; keltomsg check lists "
       "them all)"},
  };
  const std::vector<std::string> names = {"MSGBASE/msginfo.bbs", "MSGBASE/msghdr.bbs",
                                          "MSGBASE/msgidx.bbs", "MSGBASE/msgtoidx.bbs",
                                          "MSGBASE/msgtxt.bbs"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    VipTree bbs;
    fixtures::HudsonFiles files = fixtures::buildHudsonBase({{1}, {1}, {1}});
    c.damage(files);
    ASSERT_TRUE(fixtures::writeHudsonFiles(bbs.tree().root() + "MSGBASE/", files));
    const std::string before = treeBytes(bbs, names);
    const std::string reason = c.problem + ", host path " + bbs.tree().root() + "MSGBASE/";

    const fixtures::RunOutcome checked = bbs.run({.args = {"/T"}});
    EXPECT_EQ(checked.exitCode, 1) << checked.screen;
    const std::string line = "Check message base H001C:\\MSGBASE\\: " + reason;
    EXPECT_EQ(baseCheckLine(checked.screen), "!  " + line);
    const std::vector<std::string> events = logEvents(bbs.tree().activityLog());
    EXPECT_NE(std::find(events.begin(), events.end(), line), events.end());

    const fixtures::RunOutcome posted = bbs.run();
    EXPECT_EQ(posted.exitCode, 1) << posted.screen;
    EXPECT_TRUE(hasLine(posted.screen, "!  Unable to open msg base: H001C:\\MSGBASE\\"))
        << posted.screen;
    EXPECT_TRUE(hasLine(posted.screen, "!  Reason: " + reason)) << posted.screen;
    EXPECT_EQ(treeBytes(bbs, names), before);
  }
}

}  // namespace
}  // namespace kelto::testing

namespace kelto::testing {
namespace {

// A base whose files the save could not write fails the check, with the
// file and the reason; the real run then fails as the check said.
TEST(TestModeBase, FilesTheSaveCannotWriteFailTheCheckOnLinux) {
  struct Case {
    std::vector<std::string> config;
    std::string readOnly;  // relative to the tree's root
  };
  const Case cases[] = {
      {{"SYSOP=Sam Sysop", "BASETYPE=H", "BOARD=001", "MSGBASE=C:\\MSGBASE\\"},
       "MSGBASE/msghdr.bbs"},
      {{"SYSOP=Sam Sysop", "BASETYPE=J", "MSGBASE=C:\\JAM\\VIP"}, "JAM/VIP.JDX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.readOnly);
    VipTree bbs;
    bbs.tree().writeProgramConfig(c.config);
    bbs.tree().makeDirectory("JAM");
    ASSERT_TRUE(fixtures::writeJamArea(bbs.tree().root() + "JAM/VIP", fixtures::buildJamArea({})));
    fixtures::RunOutcome outcome = bbs.run({.args = {"/T"}});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.screen;
    ASSERT_EQ(::chmod((bbs.tree().root() + c.readOnly).c_str(), 0444), 0);
    outcome = bbs.run({.args = {"/T"}});
    EXPECT_EQ(outcome.exitCode, 1);
    const std::string line = baseCheckLine(outcome.screen);
    EXPECT_NE(line.find(": the file cannot be written (access denied), host path " +
                        bbs.tree().root() + c.readOnly),
              std::string::npos)
        << line;
    EXPECT_EQ(line.rfind("!  Check message base ", 0), 0u) << line;
    outcome = bbs.run();
    EXPECT_EQ(outcome.exitCode, 1) << outcome.screen;
  }
}

}  // namespace
}  // namespace kelto::testing
