// The composer over a real Hudson base in a scratch directory: header
// commands, the mail type, the activity lines and the failure lines.
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "msgbase/message_base.h"
#include "platform/testing/test_platform.h"
#include "report/language_file.h"
#include "report/sysop_message.h"
#include "support/recording_log.h"
#include "support/scratch_dir.h"

using kelto::testing::ScreenLine;

namespace kelto {
namespace {

using testing::RecordingLog;
using testing::ScratchDir;
using testing::TestPlatform;

// A language text as the default file holds it: blank-padded to 45, so the
// counts behind it stand in one column.
std::string text45(const std::string& wording) {
  // The wording must not be longer than 45: the unsigned subtraction would wrap and the string
  // constructor throw.
  return wording + std::string(45 - wording.size(), ' ');
}

// Holds what one run of the program would have: settings, caller, platform and log. A test changes
// the settings, writes a template, calls post and then reads back the stored message or the last
// lines of screen and log. Paths here are host paths of the scratch directory, so no drive is
// mapped.
class SysopReportTest : public ::testing::Test {
 protected:
  SysopReportTest() {
    scratch_.makeDirectory("base");
    // The program directory is the scratch directory, so a LANG.VIP written there by a test is the
    // one the report uses.
    environment_.programDir = scratch_.path();
    config_.sysopName = "Sam Sysop";
    config_.fromNode = "2:280/5";
    session_.callerName = "John Doe ";
    test_.system.setClock({2026, 12, 22, 2, 14, 5, 9, 7});
  }

  void writeTemplate(const std::vector<std::string>& lines) {
    // Replaces the template of an earlier call. An empty list gives an empty file, not a missing
    // one.
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    scratch_.write("KELTO.MSG", text);
  }

  // Composes the report and stores it, with the lines a run shows.
  bool post(const std::string& areaId = "") {
    // Built by hand, so a test can name any area id, even an impossible one. Without one the
    // report goes to board 1 of the Hudson base in base/.
    const ReportTarget target{"Kelto 1.03", "VIP Caller!", config_.sysopName,
                              areaId.empty() ? "H001" + scratch_.path() + "base/" : areaId,
                              scratch_.path() + "KELTO.MSG"};
    ComposedReport report;
    // Composing comes first and can refuse, for a bad address or an unreadable template; then
    // nothing is stored.
    if (!composeVipReport(test_.platform, log_, environment_, config_, session_, target, &report)
             .composed) {
      return false;
    }
    const StoreOutcome outcome = storeReport(test_.platform, target.areaId, report);
    // The outcome is shown before it is judged, so the lines of a failed save are on screen and in
    // the log when post returns false.
    showStoreOutcome(test_.platform, log_, target.areaId, outcome);
    if (outcome.result == StoreResult::kNotStored) return false;
    // The semaphore follows only a message that was stored, and only for netmail with a path set.
    // Its failure does not change what post returns.
    if (config_.netmail && !config_.semaphorePath.empty()) {
      touchSemaphore(test_.platform, log_, config_);
    }
    return outcome.result == StoreResult::kSaved;
  }

  // The lines of the first message of board 1, read back.
  std::unique_ptr<MessageBase> firstMessage() {
    std::unique_ptr<MessageBase> base;
    // Opens the base anew, so the tests see what is in the files and not what the saving object
    // still held. The message must be found before its header and text are loaded. The caller owns
    // the result; null means that there is no such base or message.
    if (!openMessageBase(test_.platform, base, "H001" + scratch_.path() + "base/")) return nullptr;
    base->seekFirst(1);
    if (!base->seekFound()) return nullptr;
    base->readHeader();
    base->loadText();
    return base;
  }

  std::vector<std::string> bodyOfFirst() {
    std::vector<std::string> lines;
    // With no message the list stays empty, so tests must check its size before they index into
    // it.
    std::unique_ptr<MessageBase> base = firstMessage();
    if (!base) return lines;
    while (!base->endOfText()) lines.push_back(base->readLine(255).str());
    return lines;
  }

  // The activity lines: between the MSGID line and the empty line.
  std::vector<std::string> activityLines() {
    std::vector<std::string> all = bodyOfFirst();
    std::vector<std::string> out;
    // Index 0 is the MSGID line. Template lines would stand in the same place as the activity
    // lines, so this works only with an empty template.
    for (size_t i = 1; i < all.size() && !all[i].empty(); ++i) out.push_back(all[i]);
    return out;
  }

  ScratchDir scratch_;
  TestPlatform test_;
  RecordingLog log_;
  RunEnvironment environment_;
  ProgramConfig config_;
  CallerSession session_;
};

TEST_F(SysopReportTest, HeaderCommandsChangeTheHeaderAndOnlyTheOriginLine) {
  config_.echoMail = true;
  config_.origin = "Sam's Place";
  // The first six lines are commands and leave no text behind, %P and %E without any effect
  // checked here. A lone %, an unknown letter and the two accented letters are ordinary text and
  // must survive.
  writeTemplate({"%S Hello_there", "%T _Ann_Lee", "%F Ben", "%D1:2/3", "%P ignored", "%E ignored",
                 "%", "%X stays", "%\x82 stays", "%\xA2 stays"});
  post();
  std::unique_ptr<MessageBase> base = firstMessage();
  ASSERT_NE(base, nullptr);
  // Underscores become blanks. Subject and sender keep the blank that follows the command letter,
  // while the addressee is trimmed at the front.
  EXPECT_EQ(base->getSubject(), " Hello there");
  EXPECT_EQ(base->getTo(), "Ann Lee");
  EXPECT_EQ(base->getFrom(), " Ben");
  std::vector<std::string> body = bodyOfFirst();
  ASSERT_GE(body.size(), 3u);
  // Compares only the 16 characters up to the blank after the address; what follows in the line is
  // left open. The address is still FROMNODE, although %D named 1:2/3.
  EXPECT_EQ(body[0].substr(0, 16), "\x01MSGID: 2:280/5 ");
  EXPECT_EQ(body[1], "%");
  EXPECT_EQ(body[2], "%X stays");
  // Accented letters that the national upper-casing turns into E and O are
  // no commands.
  ASSERT_GE(body.size(), 5u);
  EXPECT_EQ(body[3], "%\x82 stays");
  EXPECT_EQ(body[4], "%\xA2 stays");
  // Searched for, not indexed, because the activity lines stand between the template's text and
  // the origin line.
  auto origin = std::find(body.begin(), body.end(), " * Origin: Sam's Place (1:2/3)");
  EXPECT_NE(origin, body.end());
  // Guards the step back in the next line, which would be undefined at the first element.
  ASSERT_NE(origin, body.begin());
  EXPECT_EQ(*(origin - 1), "---");
}

// Netmail: %D and %O change the origin line's address only; the header
// and the MSGID line keep FROMNODE and TONODE. Without a FROMNODE that
// names a system, %D gives the report its origin everywhere.
TEST_F(SysopReportTest, TemplateAddressesLeaveTheNetmailHeaderToTheSettings) {
  config_.netmail = true;
  config_.fromNode = "2:280/5.1";
  config_.toNode = "1:234/56";
  scratch_.makeDirectory("netmail");
  const std::string area = "F" + scratch_.path() + "netmail/";
  struct Case {
    const char* fromNode;
    NetAddress origin;
    std::string msgid;
  } cases[] = {
      {"2:280/5.1", {2, 280, 5, 1}, "\x01MSGID: 2:280/5.1 "},
      {"", {3, 3, 3, 0}, "\x01MSGID: 3:3/3 "},
  };
  // The rows differ only in FROMNODE. With 2:280/5.1 set, %D reaches neither header nor MSGID;
  // with none set, 3:3/3 appears in both. %O never changes the destination, which stays 1:234/56.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fromNode);
    config_.fromNode = c.fromNode;
    writeTemplate({"%D3:3/3", "%O4:4/4", "Hi"});
    ASSERT_TRUE(post(area));
    std::unique_ptr<MessageBase> base;
    ASSERT_TRUE(openMessageBase(test_.platform, base, area));
    // Both rows store into the same directory, so the message just written is the one with the
    // highest number.
    base->seekFirst(base->getHighMsgNumber());
    ASSERT_TRUE(base->seekFound());
    base->readHeader();
    NetAddress origin, destination;
    base->getOrig(origin);
    base->getDest(destination);
    EXPECT_EQ(origin, c.origin);
    EXPECT_EQ(destination, (NetAddress{1, 234, 56, 0}));
    base->loadText();
    std::string msgid;
    while (!base->endOfText()) {
      const std::string line = base->readLine(255).str();
      // The MSGID line is looked for because its place in a netmail text is not fixed here. It is
      // cut to the length of the expected start, as more follows the address.
      if (line.rfind("\x01MSGID: ", 0) == 0) msgid = line.substr(0, c.msgid.size());
    }
    EXPECT_EQ(msgid, c.msgid);
  }
}

TEST_F(SysopReportTest, EchoWinsWhenNetAndEchoAreBothSet) {
  config_.echoMail = true;
  config_.netmail = true;
  // The point, .3, is what would call for a TOPT line in a netmail. That no line holds one, while
  // the tear line is there, shows that the report was treated as echo mail.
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
    // A line is three blanks, the text padded to 45 and then its value: 3 uploads give (3) behind
    // the padding. The blanks around the off-line time are trimmed. The line about nothing much
    // appears only when there is nothing else to tell.
    std::vector<std::string> expected;
  } cases[] = {
      {"nothing at all", false, 0, "", {"   " + text45("? Not much of anything")}},
      {"dropped with uploads",
       true,
       3,
       " 13:45:00 ",
       {"   " + text45("* User Dropped Carrier!"), "   " + text45("* Uploaded File(s):") + " (3)",
        "   " + text45("* Caller OffLine at") + ": 13:45:00"}},
  };
  for (const Case& c : cases) {
    session_.carrierDropped = c.dropped;
    session_.activity.uploaded = c.uploads > 0;
    session_.activity.uploadCount = c.uploads;
    session_.offlineTime = c.offline;
    // Only the first message is read back, so without a new base the second row would be compared
    // with the report of the first. post makes the base again in the empty directory.
    std::filesystem::remove_all(scratch_.path() + "base");
    scratch_.makeDirectory("base");
    post();
    std::vector<std::string> lines = activityLines();
    EXPECT_EQ(lines, c.expected) << c.name;
  }
}

TEST_F(SysopReportTest, ActivityLinesLoseControlCodesOfTheLanguageFileAndTheLog) {
  // A LANG.VIP made by another program, and a damaged off-line line.
  using namespace std::string_literals;
  std::string language;
  for (size_t k = 0; k < kLanguageTextCount; ++k) {
    // Text 14 is the only one that differs, so the expected lines below show where it is used: in
    // front of the off-line time. The s suffix keeps the NUL inside the string.
    const auto record = encodeLanguageRecord(k == 14 ? "Off\0line"s : "t\x1A");
    language.append(reinterpret_cast<const char*>(record.data()), record.size());
  }
  scratch_.write("LANG.VIP", language);
  // Split in two because \045 in one piece would be read as a single octal escape. The NUL becomes
  // a blank and the carriage return at the end is trimmed, which leaves 13: 45.
  session_.offlineTime =
      "13:\0"
      "45\r"s;
  writeTemplate({});
  EXPECT_TRUE(post());
  EXPECT_EQ(activityLines(), (std::vector<std::string>{"   " + text45("t"),
                                                       "   " + text45("Off line") + ": 13: 45"}));
}

TEST_F(SysopReportTest, TemplateLinesEndAtAnyLineEndAndLoseCodesATextMustNotHold) {
  // A NUL would end a netmail text; a CR or LF alone ends the line.
  using namespace std::string_literals;
  // Holds all three line ends, and the literal is split so that the C of CTL is not read as part
  // of the hex escape. A \x01 is kept at the start of a line, where it marks a control line, and
  // becomes a blank elsewhere.
  scratch_.write("KELTO.MSG",
                 "one\ntwo\rthree\r\nfo\0ur\x01x\n\x01"
                 "CTL\0X\n"s);
  EXPECT_TRUE(post());
  const std::vector<std::string> body = bodyOfFirst();
  // The MSGID line and five template lines; the ranges below would run past the end of a shorter
  // list.
  ASSERT_GE(body.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(body.begin() + 1, body.begin() + 6),
            (std::vector<std::string>{"one", "two", "three", "fo ur x",
                                      "\x01"
                                      "CTL X"}));
}

TEST_F(SysopReportTest, UnopenableBaseAndTemplateAreShownAndLoggedWithTheirReasonsOnLinux) {
  struct Case {
    const char* what;
    std::string areaId;
    bool templateRefused;
    std::vector<std::string> lines;  // the last screen lines, without "!  "
  };
  const std::string dir = scratch_.path();
  // The reason depends on how far the opening got: the type letter, the store's files, the drive
  // or the template. The drive row works because no test here sets KELTO_DRIVE_D.
  const Case cases[] = {
      {"unknown type",
       "X" + dir,
       false,
       {"Unable to open msg base: X" + dir,
        "Reason: unknown message base type \"X\" (BASETYPE is H for a Hudson base, J for a JAM "
        "area)"}},
      {"no JAM area",
       "J" + dir + "base/VIPREP",
       false,
       {"Unable to open msg base: J" + dir + "base/VIPREP",
        "Reason: the JAM area does not exist (" + dir + "base/VIPREP.JHR), host path " + dir +
            "base/VIPREP.JHR"}},
      {"no netmail directory",
       "F" + dir + "nowhere/",
       false,
       {"Unable to open msg base: F" + dir + "nowhere/",
        "Reason: the netmail directory does not exist, host path " + dir + "nowhere/"}},
      {"unmapped drive",
       "H001D:\\RA\\MSGBASE\\",
       false,
       {"Unable to open msg base: H001D:\\RA\\MSGBASE\\",
        "Reason: the base cannot be made, or MSGINFO.BBS cannot be read, set KELTO_DRIVE_D to "
        "the host directory of D:"}},
      {"template refused",
       "",
       true,
       {"Unable to open msg text file: " + dir + "KELTO.MSG",
        "Reason: access denied, host path " + dir + "KELTO.MSG"}},
  };
  writeTemplate({"Hi"});
  for (const Case& c : cases) {
    // Takes away the fault of an earlier row, so that each row fails for its own reason only.
    test_.files.clearFaults();
    if (c.templateRefused) {
      test_.files.failAlways(testing::FileOp::kOpen, "KELTO.MSG", errc::kAccessDenied);
    }
    log_.lines.clear();
    EXPECT_FALSE(post(c.areaId)) << c.what;
    // The log is emptied for each row but the screen is not, so only its last two lines belong to
    // this row.
    const std::vector<ScreenLine>& lines = test_.screen.lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2].text, "!  " + c.lines[0]) << c.what;
    EXPECT_EQ(lines.back().text, "!  " + c.lines[1]) << c.what;
    EXPECT_EQ(lines.back().attributes.front(), 12) << c.what;
    // The failure lines are drawn in 12 and the screen is back at 3 afterwards, so what is printed
    // next does not take on their colour.
    EXPECT_EQ(test_.screen.attribute(), 3) << c.what;
    // The log's own wording of the first line.
    std::string logged = c.lines[0];
    // 29 is the length of "Unable to open msg text file:", which the log words without "text". The
    // path behind it stays.
    if (c.templateRefused) logged.replace(0, 29, "Unable to open msg file:");
    ASSERT_GE(log_.lines.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(log_.lines.end() - 2, log_.lines.end()),
              (std::vector<std::string>{logged, c.lines[1]}))
        << c.what;
  }
  // The template row names a usable Hudson area, yet no base was made: a report that cannot be
  // composed leaves the store untouched.
  EXPECT_FALSE(scratch_.exists("base/msginfo.bbs"));
}

TEST_F(SysopReportTest, FailedSaveIsShownAndLoggedWithItsReasonOnLinux) {
  writeTemplate({"Hi"});
  // Lets the base be made and fails only at the message text, so the error comes from the save and
  // not from opening.
  test_.files.failAlways(testing::FileOp::kWrite, "MSGTXT.BBS", errc::kDiskFull);
  EXPECT_FALSE(post());
  const std::string reason = "Reason: disk full, host path " + scratch_.path() + "base/";
  const std::vector<std::string> texts = test_.screen.texts();
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(texts.end() - 2, texts.end()),
            (std::vector<std::string>{"!  Error saving message", "!  " + reason}));
  // The log gets the reason without the "!  " that marks it on screen.
  EXPECT_EQ(log_.lines.back(), reason);
}

TEST_F(SysopReportTest, AddressThatIsNotValidPostsNothing) {
  struct Case {
    std::string fromNode;
    std::string toNode;
    std::vector<std::string> templateLines;
    std::string line;
  };
  const std::string rule = " is not a valid address (zone:net/node.point, each part 0 to 65535): ";
  // Each row has one bad address, in a setting or in a template command: a part above 65535, a
  // negative zone, or a domain behind the address. The line quotes the text as it was given, with
  // nothing clipped or corrected. The small %d is a command too, and is reported as %D.
  const Case cases[] = {
      {"2:70000/1", "2:280/1", {"Hi"}, "FROMNODE" + rule + "2:70000/1"},
      {"2:280/1", "-1:280/65537.99999", {"Hi"}, "TONODE" + rule + "-1:280/65537.99999"},
      {"2:280/1", "2:280/5@fidonet", {"Hi"}, "TONODE" + rule + "2:280/5@fidonet"},
      {"2:280/1",
       "2:280/2",
       {"Hi", "%O2:280/70000"},
       "The template's %O line" + rule + "2:280/70000"},
      {"2:280/1", "2:280/2", {"%d-1:2/3"}, "The template's %D line" + rule + "-1:2/3"},
  };
  config_.netmail = true;
  scratch_.makeDirectory("netmail");
  for (const Case& c : cases) {
    config_.fromNode = c.fromNode;
    config_.toNode = c.toNode;
    writeTemplate(c.templateLines);
    log_.lines.clear();
    EXPECT_FALSE(post("F" + scratch_.path() + "netmail/")) << c.line;
    EXPECT_EQ(test_.screen.lines().back().text, "!  " + c.line);
    EXPECT_EQ(test_.screen.lines().back().attribute, 12);
    EXPECT_EQ(log_.lines.back(), c.line);
    // The directory must still be empty after every row. In the %O row a valid text line comes
    // before the bad command, so the template is read to its end before anything is stored.
    FindState state;
    EXPECT_FALSE(test_.files.findFirst(scratch_.path() + "netmail/*.*", 0x27, &state).ok())
        << c.line;
  }
}

TEST_F(SysopReportTest, SemaphoreThatCannotBeMadeIsShownAsGivenWithItsReasonOnLinux) {
  config_.netmail = true;
  config_.toNode = "2:280/5";
  // The directory missing is never made, so the file cannot be created there.
  config_.semaphorePath = scratch_.path() + "missing/rescan.now";
  scratch_.makeDirectory("netmail");
  writeTemplate({"Hi"});
  // The message is already stored when the semaphore fails, so this counts as a success with a
  // warning.
  EXPECT_TRUE(post("F" + scratch_.path() + "netmail/"));
  const std::string shown = config_.semaphorePath.str();
  const std::string reason = "Reason: path not found, host path " + scratch_.path() +
                             "missing/rescan.now";
  const std::vector<std::string> texts = test_.screen.texts();
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts[texts.size() - 2], "!  Error Updating Semaphore: " + shown);
  EXPECT_EQ(texts.back(), "!  " + reason);
  // Screen and log word the first line differently, but the reason is the same in both.
  EXPECT_EQ(log_.lines[log_.lines.size() - 2], "Unable to update Semaphore: " + shown);
  EXPECT_EQ(log_.lines.back(), reason);
  // In an empty directory the first message gets number 2, not 1.
  EXPECT_TRUE(scratch_.exists("netmail/2.msg"));
}

}  // namespace
}  // namespace kelto

namespace kelto {
namespace {

// Macros that expand past 255 characters go on in the next line, as a long
// template line does; nothing is cut.
TEST_F(SysopReportTest, LongExpansionIsWrappedNeverCut) {
  // The line expands to 639 characters: 2 for "A ", three names of 210, two bars and 5 for "
  // END1". That makes lines of 255, 255 and 129.
  session_.callerName = std::string(210, 'n');
  const std::string literal = "L" + std::string(299, 'x');
  writeTemplate({"A @N|@N|@N END1", literal});
  ASSERT_TRUE(post());
  const std::vector<std::string> body = bodyOfFirst();
  // The MSGID line, three lines from the macros and two from the literal, whose 300 characters
  // split into 255 and 45.
  ASSERT_GE(body.size(), 6u);
  const std::string names = std::string(210, 'n');
  const std::string expanded = "A " + names + "|" + names + "|" + names + " END1";
  // The cut falls at exactly 255, in the middle of a name. The pieces must join up to the whole
  // expansion, so none may be trimmed or broken at a blank.
  EXPECT_EQ(body[1], expanded.substr(0, 255));
  EXPECT_EQ(body[2], expanded.substr(255, 255));
  EXPECT_EQ(body[3], expanded.substr(510));
  EXPECT_EQ(body[4], literal.substr(0, 255));  // the template's own wrapping
  EXPECT_EQ(body[5], literal.substr(255));
}

}  // namespace
}  // namespace kelto
