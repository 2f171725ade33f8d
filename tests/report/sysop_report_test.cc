// The composer over a real Hudson base in a scratch directory: header
// commands, the mail type, the activity lines and the failure lines.
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "msgbase/message_base.h"
#include "platform/testing/test_platform.h"
#include "report/sysop_message.h"
#include "support/recording_log.h"
#include "support/scratch_dir.h"

namespace kelto {
namespace {

using testing::RecordingLog;
using testing::ScratchDir;
using testing::TestPlatform;

// A language text as the default file holds it: blank-padded to 45, so the
// counts behind it stand in one column.
std::string text45(const std::string& wording) {
  return wording + std::string(45 - wording.size(), ' ');
}

class SysopReportTest : public ::testing::Test {
 protected:
  SysopReportTest() {
    scratch_.makeDirectory("base");
    environment_.programDir = scratch_.path();
    config_.sysopName = "Sam Sysop";
    config_.fromNode = "2:280/5";
    session_.callerName = "John Doe ";
    test_.system.setClock({2026, 12, 22, 2, 14, 5, 9, 7});
  }

  void writeTemplate(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    scratch_.write("KELTO.MSG", text);
  }

  void post(const std::string& areaId = "") {
    postVipReport(test_.platform, log_, environment_, options_, config_, session_, "Kelto 1.03",
                  "VIP Caller!", config_.sysopName,
                  areaId.empty() ? "H001" + scratch_.path() + "base/" : areaId,
                  scratch_.path() + "KELTO.MSG");
  }

  // The lines of the first message of board 1, read back.
  std::unique_ptr<MessageBase> firstMessage() {
    std::unique_ptr<MessageBase> base;
    if (!openMessageBase(test_.platform, base, "H001" + scratch_.path() + "base/")) return nullptr;
    base->seekFirst(1);
    if (!base->seekFound()) return nullptr;
    base->readHeader();
    base->loadText();
    return base;
  }

  std::vector<std::string> bodyOfFirst() {
    std::vector<std::string> lines;
    std::unique_ptr<MessageBase> base = firstMessage();
    if (!base) return lines;
    while (!base->endOfText()) lines.push_back(base->readLine(255).str());
    return lines;
  }

  // The activity lines: between the MSGID line and the empty line.
  std::vector<std::string> activityLines() {
    std::vector<std::string> all = bodyOfFirst();
    std::vector<std::string> out;
    for (size_t i = 1; i < all.size() && !all[i].empty(); ++i) out.push_back(all[i]);
    return out;
  }

  ScratchDir scratch_;
  TestPlatform test_;
  RecordingLog log_;
  RunEnvironment environment_;
  RunOptions options_;
  ProgramConfig config_;
  CallerSession session_;
};

TEST_F(SysopReportTest, HeaderCommandsChangeTheHeaderAndOnlyTheOriginLine) {
  config_.echoMail = true;
  config_.origin = "Sam's Place";
  writeTemplate({"%S Hello_there", "%T _Ann_Lee", "%F Ben", "%D1:2/3", "%P ignored",
                 "%E ignored", "%", "%X stays", "%\x82 stays", "%\xA2 stays"});
  post();
  std::unique_ptr<MessageBase> base = firstMessage();
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(base->getSubject(), " Hello there");
  EXPECT_EQ(base->getTo(), "Ann Lee");
  EXPECT_EQ(base->getFrom(), " Ben");
  std::vector<std::string> body = bodyOfFirst();
  ASSERT_GE(body.size(), 3u);
  EXPECT_EQ(body[0].substr(0, 16), "\x01MSGID: 2:280/5 ");
  EXPECT_EQ(body[1], "%");
  EXPECT_EQ(body[2], "%X stays");
  // Accented letters that the national upper-casing turns into E and O are
  // no commands.
  ASSERT_GE(body.size(), 5u);
  EXPECT_EQ(body[3], "%\x82 stays");
  EXPECT_EQ(body[4], "%\xA2 stays");
  auto origin = std::find(body.begin(), body.end(), "* Origin: Sam's Place (1:2/3)");
  EXPECT_NE(origin, body.end());
  ASSERT_NE(origin, body.begin());
  EXPECT_EQ(*(origin - 1), "---");
}

TEST_F(SysopReportTest, EchoWinsWhenNetAndEchoAreBothSet) {
  config_.echoMail = true;
  config_.netmail = true;
  config_.toNode = "1:100/200.3";
  writeTemplate({"Hi"});
  post();
  std::vector<std::string> body = bodyOfFirst();
  EXPECT_NE(std::find(body.begin(), body.end(), "---"), body.end());
  for (const std::string& line : body) EXPECT_EQ(line.find("TOPT"), std::string::npos) << line;
  // An echo message is listed for the tosser to export.
  EXPECT_TRUE(scratch_.exists("base/echomail.bbs"));
}

TEST_F(SysopReportTest, ActivityLines) {
  writeTemplate({});
  struct Case {
    const char* name;
    bool dropped;
    uint8_t uploads;
    const char* offline;
    std::vector<std::string> expected;
  } cases[] = {
      {"nothing at all", false, 0, "", {"   " + text45("? Not much of anything")}},
      {"dropped with uploads", true, 3, " 13:45:00 ",
       {"   " + text45("* User Dropped Carrier!"), "   " + text45("* Uploaded File(s):") + " (3)",
        "   " + text45("* Caller OffLine at") + ": 13:45:00"}},
  };
  for (const Case& c : cases) {
    session_.carrierDropped = c.dropped;
    session_.activity.uploaded = c.uploads > 0;
    session_.activity.uploadCount = c.uploads;
    session_.offlineTime = c.offline;
    std::filesystem::remove_all(scratch_.path() + "base");
    scratch_.makeDirectory("base");
    post();
    std::vector<std::string> lines = activityLines();
    EXPECT_EQ(lines, c.expected) << c.name;
  }
}

TEST_F(SysopReportTest, UnopenableBaseAndTemplateAreShownAndLogged) {
  writeTemplate({"Hi"});
  post("X" + scratch_.path());
  ASSERT_FALSE(test_.screen.lines().empty());
  EXPECT_EQ(test_.screen.lines().back().text, "!  Unable to open msg base: X" + scratch_.path());
  EXPECT_EQ(test_.screen.lines().back().attributes.front(), 12);
  EXPECT_EQ(log_.lines.back(), "Unable to open msg base: X" + scratch_.path());

  // The template is found but refuses to open.
  test_.files.failAlways(testing::FileOp::kOpen, "KELTO.MSG", errc::kAccessDenied);
  post();
  EXPECT_EQ(test_.screen.lines().back().text,
            "!  Unable to open msg text file: " + scratch_.path() + "KELTO.MSG");
  EXPECT_EQ(log_.lines.back(), "Unable to open msg file: " + scratch_.path() + "KELTO.MSG");
}

TEST_F(SysopReportTest, FailedSaveIsShownAndLogged) {
  writeTemplate({"Hi"});
  test_.files.failAlways(testing::FileOp::kWrite, "MSGTXT.BBS", errc::kDiskFull);
  post();
  EXPECT_EQ(test_.screen.lines().back().text, "!  Error saving message");
  EXPECT_EQ(log_.lines.back(), "Error saving message");
}

TEST_F(SysopReportTest, SemaphoreThatCannotBeMadeIsShownUpperCased) {
  config_.netmail = true;
  config_.toNode = "2:280/5";
  config_.semaphorePath = scratch_.path() + "missing/rescan.now";
  scratch_.makeDirectory("netmail");
  writeTemplate({"Hi"});
  post("F" + scratch_.path() + "netmail/");
  std::string shown = config_.semaphorePath.str();
  for (char& c : shown) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(test_.screen.lines().back().text, "!  Error Updating Semaphore: " + shown);
  EXPECT_EQ(log_.lines.back(), "Unable to update Semaphore: " + shown);
  EXPECT_TRUE(scratch_.exists("netmail/2.msg"));
}

}  // namespace
}  // namespace kelto
