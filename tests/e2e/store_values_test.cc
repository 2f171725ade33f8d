// Stores as a killed save or a hostile value leaves them, met by a real run:
// names of a number taken by something else, JAM numbers and counters at
// the end of their range, full Hudson counters, a long JAM report with an
// unwritable current directory, and the leftovers of killed saves.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/run_tree.h"
#include "fixtures/hudson_base.h"
#include "fixtures/user_index.h"

namespace kelto::testing {
namespace {

const std::string kSaved = "\xFE  Message #";
const std::string kNotSaved = "!  Error saving message";

uint32_t le16(const std::string& bytes, size_t at) {
  return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
}

uint32_t le32(const std::string& bytes, size_t at) {
  return le16(bytes, at) | le16(bytes, at + 2) << 16;
}

std::string put32(uint32_t value) {
  std::string out;
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

// A tree whose last call is a VIP's, reported with `config` and `lines` as
// KELTO.MSG.
class ValueTree : public RunTree {
 public:
  ValueTree(const std::vector<std::string>& config,
            const std::vector<std::string>& lines = {"Hi"}) {
    tree().write("ra/USERSIDX.BBS", fixtures::buildUserIndex({fixtures::userRecord("John Doe")}));
    tree().write("ra/VIP.CTL", fixtures::crlfLines({"John Doe"}));
    tree().writeRaLog({kSeparatorLine, "> 13:38:48  John Doe on-line at 2400 baud",
                       "+ 13:45:00  John Doe off-line"});
    tree().writeProgramConfig(config);
    tree().write("kelto/KELTO.MSG", fixtures::crlfLines(lines));
  }
  std::string host(const std::string& relative) { return tree().root() + relative; }
};

// A JAM area AREA in JAM/: one message numbered `baseNumber`, with the
// counters given; its header's date processed as given.
void writeJamArea(ValueTree& bbs, uint32_t baseNumber, uint32_t modCounter, uint32_t active,
                  const std::vector<uint32_t>& processed = {700000000}) {
  bbs.tree().makeDirectory("JAM");
  std::string jhr = std::string("JAM") + '\0' + put32(700000000) + put32(modCounter) +
                    put32(active) + put32(0xFFFFFFFFu) + put32(baseNumber) +
                    std::string(1000, '\0');
  std::string jdx, jdt;
  for (size_t i = 0; i < processed.size(); ++i) {
    const std::string text = "old\r";
    jdx += put32(0x12345678u) + put32(static_cast<uint32_t>(jhr.size()));
    jhr += std::string("JAM") + '\0' + std::string("\x01\x00\x00\x00", 4) + put32(0) + put32(0) +
           put32(0xFFFFFFFFu) + put32(0xFFFFFFFFu) + put32(0) + put32(0) + put32(0) +
           put32(700000000) + put32(0) + put32(processed[i]) +
           put32(baseNumber + static_cast<uint32_t>(i)) + put32(0x00800001) + put32(0) +
           put32(static_cast<uint32_t>(jdt.size())) + put32(static_cast<uint32_t>(text.size())) +
           put32(0xFFFFFFFFu) + put32(0);
    jdt += text;
  }
  bbs.tree().write("JAM/AREA.JHR", jhr);
  bbs.tree().write("JAM/AREA.JDX", jdx);
  bbs.tree().write("JAM/AREA.JDT", jdt);
  bbs.tree().write("JAM/AREA.JLR", "");
}

// Anything named 2.msg, or its twin in capitals, is not overwritten nor
// does it stop every later report: the report takes the next number. A
// directory without messages gets 2.msg (1 stays free for the tosser).
TEST(StoreValues, NetmailNameTakenByAnythingGivesTheNextNumberOnLinux) {
  const struct {
    const char* what;
    void (*take)(const std::string& dir);
    const char* number;
  } cases[] = {
      {"nothing", [](const std::string&) {}, "2"},
      {"dangling link",
       [](const std::string& d) {
         std::error_code linked;
         std::filesystem::create_symlink("gone", d + "2.msg", linked);
         ASSERT_FALSE(linked) << linked.message();
       },
       "3"},
      {"directory",
       [](const std::string& d) { ASSERT_TRUE(std::filesystem::create_directory(d + "2.MSG")); },
       "3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ValueTree bbs(
        {"SYSOP=Sam Sysop", "NET", "MAILPATH=C:\\NM", "FROMNODE=2:280/5", "TONODE=2:280/1"});
    bbs.tree().makeDirectory("NM");
    c.take(bbs.host("NM/"));
    const fixtures::RunOutcome outcome = bbs.run();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.screen;
    EXPECT_TRUE(hasLine(outcome.screen, kSaved + c.number + " Saved...")) << outcome.screen;
    EXPECT_GT(bbs.tree().read("NM/" + std::string(c.number) + ".msg").size(), 190u);
    EXPECT_FALSE(bbs.tree().exists("NM/1.msg"));
  }
}

// A work file that a killed save left where the file system gives work
// files names is removed by the next report once it is an hour old.
TEST(StoreValues, NetmailWorkFileOfAKilledSaveIsRemovedByTheNextReport) {
  ValueTree bbs(
      {"SYSOP=Sam Sysop", "NET", "MAILPATH=C:\\NM", "FROMNODE=2:280/5", "TONODE=2:280/1"});
  bbs.tree().makeDirectory("NM");
  bbs.tree().write("NM/kelto-a1b2c3d4.tmp", "half a message");
  bbs.tree().write("NM/kelto-e5f6g7h8.tmp", "a save still running");
  std::filesystem::last_write_time(bbs.host("NM/kelto-a1b2c3d4.tmp"),
                                   std::filesystem::file_time_type::clock::now() -
                                       std::chrono::hours(2));
  const fixtures::RunOutcome outcome = bbs.run();
  EXPECT_TRUE(hasLine(outcome.screen, kSaved + "2 Saved...")) << outcome.screen;
  EXPECT_EQ(RunTree::entries(bbs.host("NM/")),
            (std::vector<std::string>{"2.msg", "kelto-e5f6g7h8.tmp"}));
}

// A number past FFFFFFFFh or 0, or a counter that would wrap, is refused:
// the report is not said to be saved, and the area is left as it was.
TEST(StoreValues, JamNumbersAndCountersAtTheEndOfTheirRangeAreRefused) {
  const struct {
    const char* what;
    uint32_t baseNumber, modCounter, active;
    const char* reason;
  } cases[] = {
      {"number past FFFFFFFFh", 0xFFFFFFFFu, 1, 1, "the JAM area has no message number left"},
      {"number past 7FFFFFFFh, told as negative", 0x7FFFFFFFu, 1, 1,
       "the JAM area has no message number left"},
      // An active count above the messages there is damage the check refuses.
      {"active count FFFFFFFFh", 1, 1, 0xFFFFFFFFu,
       ".JHR base header: counts 4294967295 active messages, the index leads to 1 (and 1 more; "
       "keltomsg check lists them all)"},
      {"modification counter FFFFFFFFh", 1, 0xFFFFFFFFu, 1,
       "a counter of the JAM base header is at its limit (FFFFFFFFh)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ValueTree bbs({"SYSOP=Sam Sysop", "BASETYPE=J", "MSGBASE=C:\\JAM\\AREA"});
    writeJamArea(bbs, c.baseNumber, c.modCounter, c.active);
    const std::string before = bbs.tree().read("JAM/AREA.JHR") + bbs.tree().read("JAM/AREA.JDX") +
                               bbs.tree().read("JAM/AREA.JDT");
    const fixtures::RunOutcome outcome = bbs.run();
    EXPECT_TRUE(hasLine(outcome.screen, kNotSaved) ||
                hasLine(outcome.screen, "!  Unable to open msg base: JC:\\JAM\\AREA"))
        << outcome.screen;
    EXPECT_NE(outcome.screen.find(std::string("!  Reason: ") + c.reason + ", host path "),
              std::string::npos)
        << outcome.screen;
    EXPECT_EQ(outcome.screen.find(" Saved..."), std::string::npos) << outcome.screen;
    EXPECT_EQ(bbs.tree().read("JAM/AREA.JHR") + bbs.tree().read("JAM/AREA.JDX") +
                  bbs.tree().read("JAM/AREA.JDT"),
              before);
  }
}

// A total or a board count of 65535 would wrap to 0 and show the board
// empty: the report is refused instead, and the base left as it was.
TEST(StoreValues, HudsonFullCountersAreRefused) {
  for (size_t offset : {4u, 6u}) {  // total; board 1's count
    SCOPED_TRACE(offset);
    ValueTree bbs({"SYSOP=Sam Sysop", "BASETYPE=H", "BOARD=001", "MSGBASE=C:\\MB\\"});
    bbs.tree().makeDirectory("MB");
    ASSERT_TRUE(fixtures::writeHudsonBase(bbs.host("MB/"), {{1}}));
    std::string info = bbs.tree().read("MB/msginfo.bbs");
    info[offset] = '\xFF';
    info[offset + 1] = '\xFF';
    bbs.tree().write("MB/msginfo.bbs", info);
    const std::string headers = bbs.tree().read("MB/msghdr.bbs");
    const fixtures::RunOutcome outcome = bbs.run();
    EXPECT_TRUE(hasLine(outcome.screen, "!  Unable to open msg base: H001C:\\MB\\"))
        << outcome.screen;
    // With one header there, a count of 65535 is damage the check refuses.
    const std::string reason = offset == 4
                                   ? "MSGINFO.BBS: counts 65535 messages, the headers hold 1"
                                   : "MSGINFO.BBS: counts 65535 messages on board 1, the headers "
                                     "hold 1";
    EXPECT_NE(outcome.screen.find("!  Reason: " + reason + ", host path "), std::string::npos)
        << outcome.screen;
    EXPECT_EQ(bbs.tree().read("MB/msginfo.bbs"), info);
    EXPECT_EQ(bbs.tree().read("MB/msghdr.bbs"), headers);
  }
}

// A JAM report of more than 4000 bytes spills beside the area, not into the
// current directory: run from /proc, where nobody can create a file, it is
// saved whole, and nothing is left beside the area.
TEST(StoreValues, LongJamReportIsSavedWhereTheCurrentDirectoryIsNotWritable) {
  std::vector<std::string> lines;
  for (int i = 0; i < 70; ++i) lines.push_back("Line " + std::to_string(i) + std::string(70, '.'));
  ValueTree bbs({"SYSOP=Sam Sysop", "BASETYPE=J", "MSGBASE=C:\\JAM\\AREA"}, lines);
  writeJamArea(bbs, 1, 1, 1);
  fixtures::RunRequest request;
  request.workingDir = "/proc";
  const fixtures::RunOutcome outcome = bbs.run(request);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.screen;
  EXPECT_TRUE(hasLine(outcome.screen, kSaved + "2 Saved...")) << outcome.screen;
  const std::string jdt = bbs.tree().read("JAM/AREA.JDT");
  EXPECT_GT(jdt.size(), 4000u);
  EXPECT_NE(jdt.find(lines.back()), std::string::npos);
  EXPECT_EQ(RunTree::entries(bbs.host("JAM/")),
            (std::vector<std::string>{"AREA.JDT", "AREA.JDX", "AREA.JHR", "AREA.JLR"}));
}

// Bases as a killed save leaves them: the run mends them and gives the next
// number, never one that is taken.
TEST(StoreValues, BasesLeftByAKilledSaveAreMendedByTheNextReport) {
  {
    SCOPED_TRACE("Hudson: a complete message that MSGINFO.BBS does not count yet");
    ValueTree bbs({"SYSOP=Sam Sysop", "BASETYPE=H", "BOARD=001", "MSGBASE=C:\\MB\\"});
    bbs.tree().makeDirectory("MB");
    ASSERT_TRUE(fixtures::writeHudsonBase(bbs.host("MB/"), {{1}, {1}}));
    const std::string counted = bbs.tree().read("MB/msginfo.bbs");
    ASSERT_TRUE(fixtures::writeHudsonBase(bbs.host("MB/"), {{1}, {1}, {1}}));
    bbs.tree().write("MB/msginfo.bbs", counted);
    const fixtures::RunOutcome outcome = bbs.run();
    EXPECT_TRUE(hasLine(outcome.screen, kSaved + "4 Saved...")) << outcome.screen;
    const std::string info = bbs.tree().read("MB/msginfo.bbs");
    EXPECT_EQ(le16(info, 2), 4u);  // highest
    EXPECT_EQ(le16(info, 4), 4u);  // total
  }
  {
    SCOPED_TRACE("Hudson: a header whose index records are missing");
    ValueTree bbs({"SYSOP=Sam Sysop", "BASETYPE=H", "BOARD=001", "MSGBASE=C:\\MB\\"});
    bbs.tree().makeDirectory("MB");
    ASSERT_TRUE(fixtures::writeHudsonBase(bbs.host("MB/"), {{1}, {1}}));
    bbs.tree().write("MB/msghdr.bbs", bbs.tree().read("MB/msghdr.bbs") + std::string(187, 'x'));
    const fixtures::RunOutcome outcome = bbs.run();
    EXPECT_TRUE(hasLine(outcome.screen, kSaved + "3 Saved...")) << outcome.screen;
    EXPECT_EQ(bbs.tree().read("MB/msghdr.bbs").size(), 3 * 187u);
    EXPECT_EQ(bbs.tree().read("MB/msgidx.bbs").size(), 3 * 3u);
  }
  {
    SCOPED_TRACE("JAM: counters one behind the last message");
    ValueTree bbs({"SYSOP=Sam Sysop", "BASETYPE=J", "MSGBASE=C:\\JAM\\AREA"});
    // Message #2 names modification counter 2 as the one its save would
    // leave: the save was killed before it raised the counters.
    writeJamArea(bbs, 1, 1, 1, {700000000, 2});
    const fixtures::RunOutcome outcome = bbs.run();
    EXPECT_TRUE(hasLine(outcome.screen, kSaved + "3 Saved...")) << outcome.screen;
    const std::string jhr = bbs.tree().read("JAM/AREA.JHR");
    EXPECT_EQ(le32(jhr, 8), 3u);   // modification counter
    EXPECT_EQ(le32(jhr, 12), 3u);  // active messages
  }
}

}  // namespace
}  // namespace kelto::testing
