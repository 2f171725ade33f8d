/*
 * Runs the backward scan of a RemoteAccess log over small logs built line by line, and checks the
 * caller session, screen and activity log it leaves. Reading goes from the last line up to the
 * separator, or to the on-line line in the expanded form. The lower of two lines is therefore met
 * first, and many expected values follow from that order. An on-line line with a usable name sets
 * off lookups in the user index and the control lists, so tests with such a line depend on those
 * files too. Other tests cover failing files, junk and very large logs.
 */
#include "detect/log_scanner.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "detect/backward_reader.h"
#include "detect/detect_harness.h"
#include "fixtures/bbs_tree.h"
#include "fixtures/message_stores.h"
#include "fixtures/user_index.h"

namespace kelto {
namespace {

using testing::countLines;
using testing::DetectHarness;
using testing::FileOp;
using testing::findLine;
using testing::raLine;

const std::string kSeparator = "----------  Sat 07 Oct 95, RemoteAccess 2.02";
const std::string kBullet = "\xFE";
const std::string kUserArrow = "\xFE  User \xCD\xCD\x10 ";

// An earlier call, then the separator of the call that just ended.
std::vector<std::string> olderCall() {
  // The download in here is a tripwire: a scan that runs past the newer call's separator would
  // count it.
  return {"----------  Fri 06 Oct 95, RemoteAccess 2.02",
          raLine("22:10:00", "Old Timer on-line at 9600 baud"),
          raLine("22:11:00", "Download: OLD.ZIP", ':'), raLine("22:15:00", "Old Timer off-line"),
          ""};
}

std::vector<std::string> withOlder(std::vector<std::string> lines) {
  std::vector<std::string> all = olderCall();
  all.insert(all.end(), lines.begin(), lines.end());
  return all;
}

// A call that just ended, with the separator above it.
std::vector<std::string> vipCall(const std::string& name = "John Doe") {
  // Nine lines make up the call, separator included; the empty text after the last CR LF brings
  // linesRead to 10.
  return withOlder({kSeparator, raLine("13:38:40", "Connect 2400, EMSI session", '+'),
                    raLine("13:38:48", name + " on-line at 2400 baud"),
                    raLine("13:39:10", "Download: FILE1.ZIP", ':'),
                    raLine("13:39:20", "Download: FILE2.ZIP", ':'),
                    raLine("13:40:00", "Msg 12 posted in EchoMail area 3", ':'),
                    raLine("13:41:00", "Msg 13 posted in EchoMail area 3", ':'),
                    raLine("13:42:00", "Msg 14 posted in EchoMail area 3", ':'),
                    raLine("13:45:00", name + " off-line", '+')});
}

TEST(LogScannerTest, StandardFormReadsBackToTheSeparator) {
  DetectHarness h;
  h.writeLog(vipCall());
  h.writeUserIndex({"John Doe"});
  h.writeVipList({"Jim Bob", "john doe"});
  ASSERT_TRUE(h.scan());

  const CallerSession& s = h.session;
  // The cut runs from the copy column up to "on-line", so the blank before that word stays part of
  // the name.
  EXPECT_EQ(s.callerName, "John Doe ");
  EXPECT_EQ(s.firstCallerName, "John Doe ");
  EXPECT_EQ(s.sessionTime, "13:38:48");
  EXPECT_EQ(s.offlineTime, "13:45:00");
  EXPECT_EQ(s.sessionDate, "Sat 07 Oct 95");
  EXPECT_TRUE(s.isVip);
  EXPECT_FALSE(s.carrierDropped);
  EXPECT_FALSE(s.incomplete);
  EXPECT_EQ(s.linesRead, 10);  // the empty text after the last line end, ..., the separator
  EXPECT_EQ(s.listFileName, h.dir.path() + "ra/VIP.CTL");
  EXPECT_TRUE(s.activity.downloaded);
  EXPECT_EQ(s.activity.downloadCount, 2);
  EXPECT_TRUE(s.activity.postedEcho);
  EXPECT_EQ(s.activity.echoCount, 3);
  EXPECT_TRUE(s.activity.emsiSession);  // above the on-line line, below the separator
  EXPECT_FALSE(s.activity.uploaded);

  EXPECT_EQ(h.screen.texts(),
            (std::vector<std::string>{kUserArrow + "John Doe ",
                                      kBullet + "  Scanning " + h.dir.path() + "ra/VIP.CTL",
                                      kBullet + "  Yep, this is a VIP call!"}));
  const auto& userLine = h.screen.lines()[0];
  EXPECT_EQ(userLine.attribute, 3);
  EXPECT_EQ(userLine.attributes.back(), 11);  // the name is highlighted
  EXPECT_EQ(h.screen.attribute(), 3);
  EXPECT_TRUE(h.log.lines.empty());
}

TEST(LogScannerTest, ExpandedFormEndsAtTheOnlineLine) {
  DetectHarness h;
  h.config.expandedLog = true;
  // Mark and blank take 2 columns, the date with its blank 7, the time 8 and two blanks 2, so the
  // name starts at column 20.
  h.config.copyColumn = 20;
  h.writeLog({"----------  Fri 06 Oct 95, RemoteAccess 2.02",
              "> 06 Oct 22:10:00  Old Timer on-line at 9600 baud",
              "+ 06 Oct 22:15:00  Old Timer off-line",
              "> 07 Oct 13:38:48  John Doe on-line at 2400 baud",
              ": 07 Oct 13:39:10  Upload: NEW.ZIP, Msg 1 posted in Local",
              "+ 07 Oct 13:45:00  John Doe off-line"});
  h.writeUserIndex({"John Doe"});
  h.writeVipList({"Jim Bob"});
  ASSERT_TRUE(h.scan());
  const CallerSession& s = h.session;
  EXPECT_EQ(s.callerName, "John Doe ");
  EXPECT_EQ(s.sessionDate, "07 Oct");
  EXPECT_EQ(s.sessionTime, "13:38:48");
  EXPECT_EQ(s.offlineTime, "13:45:00");
  // Counted are the empty text after the last line end and the off-line, upload and on-line lines.
  // The scan stops there and leaves Old Timer's call unread.
  EXPECT_EQ(s.linesRead, 4);
  EXPECT_FALSE(s.isVip);
  EXPECT_TRUE(s.activity.uploaded);
  EXPECT_TRUE(s.activity.postedLocal);  // one line, two activities
  EXPECT_EQ(s.activity.localCount, 1);
  EXPECT_EQ(h.screen.texts().back(), "!  Not a VIP Caller");
  EXPECT_EQ(h.screen.lines().back().attribute, 12);
}

TEST(LogScannerTest, ActivitiesAreCountedAndCountersWrap) {
  std::vector<std::string> lines{kSeparator, raLine("10:00:00", "Ann Lee on-line at 14400")};
  for (const char* text : {"Msg posted in NetMail", "Joined RTC: #1", "Timelimit exceeded",
                           "Reading messages", "DOS shell", "DOS shell", "Browsing files"})
    lines.push_back(raLine("10:01:00", text, ':'));
  // The first 256 bring an 8-bit counter back to 0 and one more makes it 1, while the downloaded
  // flag stays set.
  for (int i = 0; i < 257; ++i) lines.push_back(raLine("10:02:00", "Download: A.ZIP", ':'));
  DetectHarness h;
  h.writeLog(lines);
  // The list may be empty but has to exist. The user index is left out here, which is reported but
  // does not stop the scan.
  h.writeVipList({});
  ASSERT_TRUE(h.scan());
  const ActivityFlags& a = h.session.activity;
  EXPECT_TRUE(a.postedNetmail && a.joinedChat && a.timeLimitHit && a.readMessages && a.ranDoor &&
              a.browsedFiles && a.downloaded);
  EXPECT_EQ(a.netmailCount, 1);
  EXPECT_EQ(a.doorCount, 2);
  EXPECT_EQ(a.downloadCount, 1);  // 257 wraps past 255
  EXPECT_FALSE(a.postedLocal || a.postedEcho || a.uploaded || a.emsiSession);
}

TEST(LogScannerTest, AuthorizedHangupAgainstLostCarrier) {
  const std::string lost = raLine("13:44:00", "Lost carrier", '!');
  const std::string hangup = raLine("13:44:01", "User hung up: NO CARRIER ok", '+');
  const std::string both = raLine("13:44:02", "Lost carrier, NO CARRIER ok", '!');
  // The scan meets the tail bottom up. For {hangup, lost} it sets carrierDropped at the lost
  // carrier and then clears it at the hangup. For {lost, hangup} the clearing comes first, and the
  // lost carrier sets the flag after it. When one line holds both texts, the hangup has the last
  // word.
  struct Case {
    const char* name;
    std::vector<std::string> tail;  // in file order, after the on-line line
    bool dropped;
  } cases[] = {
      {"lost carrier alone", {lost}, true},
      {"hangup text above the lost carrier clears it", {hangup, lost}, false},
      {"hangup text below the lost carrier is cleared in vain", {lost, hangup}, true},
      {"both in one line", {both}, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines{kSeparator, raLine("13:38:48", "John Doe on-line at 2400")};
    lines.insert(lines.end(), c.tail.begin(), c.tail.end());
    DetectHarness h;
    h.config.noDropTexts = {"NO CARRIER ok", "Hung up by sysop"};
    h.config.lastNoDropText = "Hung up by sysop";  // shown whichever matched
    h.writeLog(lines);
    h.writeUserIndex({"John Doe"});
    h.writeVipList({});
    ASSERT_TRUE(h.scan()) << c.name;
    EXPECT_EQ(h.session.carrierDropped, c.dropped) << c.name;
    const auto* dropLine = findLine(h.screen, "!  User dropped carrier....");
    ASSERT_NE(dropLine, nullptr) << c.name;
    EXPECT_EQ(dropLine->attribute, 12);
    EXPECT_NE(std::find(h.log.lines.begin(), h.log.lines.end(), "RA reports Carrier Lost!"),
              h.log.lines.end())
        << c.name;
    // The one-line case has a tail of size 1, just like the plain lost carrier, so it is picked
    // out by its text.
    if (c.tail.size() > 1 || c.tail[0] == both) {
      const auto* hangupLine = findLine(h.screen, "*  Authorized hangup : Hung up by sysop");
      ASSERT_NE(hangupLine, nullptr) << c.name;
      EXPECT_EQ(hangupLine->attribute, 11);
      EXPECT_EQ(hangupLine->attributes.back(), 14);
      EXPECT_NE(std::find(h.log.lines.begin(), h.log.lines.end(),
                          "Authorized hangup: Hung up by sysop"),
                h.log.lines.end());
    }
  }
}

// Without an on-line line there is no name to look up, so the scan succeeds with no VIP.CTL or
// user index present. Time and date come from the lost carrier line instead.
TEST(LogScannerTest, LostCarrierWithoutOnlineLineGivesTheTime) {
  DetectHarness h;
  h.config.expandedLog = true;
  h.writeLog({"! 07 Oct 13:38:41  Lost carrier"});
  ASSERT_TRUE(h.scan());
  EXPECT_TRUE(h.session.carrierDropped);
  EXPECT_EQ(h.session.sessionTime, "13:38:41");
  EXPECT_EQ(h.session.sessionDate, "07 Oct");
  EXPECT_EQ(h.session.linesRead, 2);  // read to the start of the file
}

TEST(LogScannerTest, UnusableNameMarksTheCallIncomplete) {
  // In the fifth line "on-line" begins at column 12, one before the name column 13, and in the
  // sixth exactly at 13, so both leave an empty name.
  struct Case {
    const char* line;
    const char* extraMask;
  } cases[] = {
      {"> 13:38:48  1234 on-line at 2400", ""},
      {"> 13:38:48  _John on-line at 2400", ""},
      {"> 13:38:48  #John on-line at 2400", ""},
      {"> 13:38:48  Xavier on-line at 2400", "X"},  // BADNAMEMASK adds characters
      {"> 13:38:48 on-line at 2400", ""},           // the name column is past "on-line"
      {"> 13:38:48  on-line at 2400", ""},
  };
  for (const Case& c : cases) {
    DetectHarness h;
    h.config.badNameMask += c.extraMask;
    h.writeLog({kSeparator, c.line, "+ 13:40:00  off-line"});
    h.writeVipList({});
    ASSERT_TRUE(h.scan()) << c.line;
    EXPECT_TRUE(h.session.incomplete) << c.line;
    EXPECT_EQ(h.session.callerName, "Incomplete Connection!") << c.line;
    EXPECT_EQ(h.screen.texts().front(), kUserArrow + "Incomplete Connection!");
    // An unusable name is not looked up. No index is written here, so an attempt would also report
    // an error.
    EXPECT_EQ(h.files.calls(FileOp::kOpen, "usersidx.bbs"), 0) << c.line;
  }
}

TEST(LogScannerTest, NameIsCutFromTheCopyColumn) {
  // "on-line" starts at column 22 of the line below, and the length of the cut is 22 minus the
  // configured column. Column 13 gives 9 characters, "John Doe "; 18 gives 4, "Doe ". Column 0
  // starts at 1 but still takes 22 characters, one more than column 1, and so picks up the "o".
  // Column 200 lies beyond the text and gives an empty name.
  struct Case {
    uint8_t column;
    const char* name;
  } cases[] = {
      {13, "John Doe "},
      {0, "> 13:38:48  John Doe o"},  // column 0 counts as 1, but the length does not
      {1, "> 13:38:48  John Doe "},
      {18, "Doe "},
      {200, ""},
  };
  for (const Case& c : cases) {
    DetectHarness h;
    h.config.copyColumn = c.column;
    h.config.badNameMask = "";
    h.writeLog({kSeparator, "> 13:38:48  John Doe on-line at 2400"});
    h.writeUserIndex({});
    h.writeVipList({});
    ASSERT_TRUE(h.scan());
    // For the empty name c.name[0] is the closing NUL, so it counts as unusable. A cut that starts
    // with '>' is refused too, although the mask is empty.
    const bool usable = c.name[0] >= 'A' && c.name[0] <= 'Z';
    EXPECT_EQ(h.session.callerName, usable ? c.name : "Incomplete Connection!") << +c.column;
    // firstCallerName keeps the raw cut even where callerName is replaced. The + turns the uint8_t
    // into an int, which prints as a number and not as a character.
    EXPECT_EQ(h.session.firstCallerName, c.name) << +c.column;
  }
}

TEST(LogScannerTest, EveryOnlineLineIsCheckedButTheCallKeepsTheLatestName) {
  DetectHarness h;
  h.writeLog({kSeparator, raLine("09:00:00", "Ann Lee on-line at 2400"),
              raLine("09:10:00", "Ann Lee off-line"),
              raLine("13:38:48", "John Doe on-line at 2400"),
              raLine("13:45:00", "John Doe off-line")});
  // John Doe stands only in the second value of the Sysop record. That is enough to be known, so
  // the one finding is for Ann Lee.
  h.writeRaFile("USERSIDX.BBS",
                fixtures::buildUserIndex({fixtures::userRecord("Sysop", "John Doe")}));
  h.writeVipList({"John Doe"});
  ASSERT_TRUE(h.scan());
  EXPECT_EQ(h.session.callerName, "John Doe ");
  EXPECT_EQ(h.session.sessionTime, "09:00:00");  // the earlier line was met last
  EXPECT_EQ(countLines(h.screen, "NOT IN USER FILE!"), 1u);
  EXPECT_NE(findLine(h.screen, kBullet + "  Ann Lee  NOT IN USER FILE!"), nullptr);
  EXPECT_EQ(countLines(h.screen, kUserArrow + "John Doe "), 2u);
}

// The screen line is written in pieces: a name as long as a log line allows
// does not push the finding off its end.
TEST(LogScannerTest, LongestNameKeepsItsNotInUserFileFinding) {
  DetectHarness h;
  h.config.copyColumn = 1;
  // Those 10 characters bring the line to exactly kMaxReaderLine. No blank precedes them, so the
  // finding below has one blank after the name where other tests have two.
  const std::string name(kMaxReaderLine - 10, 'A');  // the line ends with "on-line at"
  h.writeLog({kSeparator, name + "on-line at"});
  h.writeUserIndex({});
  h.writeVipList({});
  ASSERT_TRUE(h.scan());
  EXPECT_EQ(h.session.callerName, name);
  EXPECT_NE(findLine(h.screen, kBullet + "  " + name + " NOT IN USER FILE!"), nullptr);
}

// A missing index switches off the validation, not the scan: no name is called unknown, and the
// error comes with its reason once for each on-line line.
TEST(LogScannerTest, MissingUserIndexIsReportedForEveryOnlineLineOnLinux) {
  DetectHarness h;
  h.writeLog({kSeparator, raLine("09:00:00", "Ann Lee on-line at 2400"),
              raLine("13:38:48", "John Doe on-line at 2400")});
  h.writeVipList({});
  ASSERT_TRUE(h.scan());
  EXPECT_EQ(countLines(h.screen, "!  Error opening User Index - No Validation"), 2u);
  EXPECT_EQ(countLines(h.screen, "NOT IN USER FILE!"), 0u);
  const std::string reason = "Reason: no such file, host path " + h.dir.path() + "ra/usersidx.bbs";
  EXPECT_EQ(h.log.lines,
            (std::vector<std::string>{"Error opening User Index - No Validation", reason,
                                      "Error opening User Index - No Validation", reason}));
}

TEST(LogScannerTest, SwitchesChooseTheLists) {
  // Dual mode checks two lists, and a hit in either makes the caller a VIP, as the three plain /D
  // cases show. With /F added, the named list takes the place of VIP.CTL in the first check too,
  // so VIP.CTL is not opened and a name that stands only there is missed twice.
  struct Case {
    const char* name;
    bool special;
    bool dual;
    std::vector<std::string> vipList;      // VIP.CTL
    std::vector<std::string> specialList;  // the named list
    bool isVip;
    bool vipListRead;
    std::vector<std::string> findings;
  };
  const std::vector<std::string> john{"John Doe"};
  const std::vector<std::string> none{"Jim Bob"};
  const Case cases[] = {
      {"no switch", false, false, john, none, true, true, {"Yep, this is a VIP call!"}},
      {"/F", true, false, none, john, true, false, {"User is in special check list!"}},
      {"/F, not there", true, false, john, none, false, false, {"!  Not in list"}},
      {"/D, found in both",
       false,
       true,
       john,
       john,
       true,
       true,
       {"Yep, this is a VIP call!", "User is in special check list!"}},
      {"/D, found first only",
       false,
       true,
       john,
       none,
       true,
       true,
       {"Yep, this is a VIP call!", "!  Not in list"}},
      {"/D, found second only",
       false,
       true,
       none,
       john,
       true,
       true,
       {"!  Not a VIP Caller", "User is in special check list!"}},
      {"/F with /D: the named list twice",
       true,
       true,
       john,
       none,
       false,
       false,
       {"!  Not in list", "!  Not in list"}},
  };
  for (const Case& c : cases) {
    DetectHarness h;
    h.options.specialList = c.special;
    h.options.dualMode = c.dual;
    h.options.controlListPath = h.dir.path() + "ra/special.ctl";
    h.writeLog({kSeparator, raLine("13:38:48", "John Doe on-line at 2400")});
    h.writeUserIndex({"John Doe"});
    h.writeVipList(c.vipList);
    h.writeRaFile("SPECIAL.CTL", fixtures::crlfLines(c.specialList));
    ASSERT_TRUE(h.scan()) << c.name;
    EXPECT_EQ(h.session.isVip, c.isVip) << c.name;
    EXPECT_EQ(h.files.calls(FileOp::kOpen, "VIP.CTL") > 0, c.vipListRead) << c.name;
    // A dual scan leaves specialList set in the options it was given, so a second scan with the
    // same options would act like /F with /D.
    EXPECT_EQ(h.options.specialList, c.special || c.dual) << c.name;
    std::vector<std::string> findings;
    // Drops the user line and the "Scanning" lines. A positive finding loses its first three
    // characters, the bullet and two blanks; a negative one keeps its "!  ".
    for (const std::string& text : h.screen.texts())
      if (text.find("Scanning") == std::string::npos && text.find("User \xCD") == std::string::npos)
        findings.push_back(text[0] == '\xFE' ? text.substr(3) : text);
    EXPECT_EQ(findings, c.findings) << c.name;
  }
}

TEST(LogScannerTest, MissingVipListEndsTheRunOnLinux) {
  DetectHarness h;
  h.writeLog(vipCall());
  // With the index in place, the list is the one file that is absent. Unlike a missing index, a
  // missing list makes scan() give false.
  h.writeUserIndex({"John Doe"});
  EXPECT_FALSE(h.scan());
  const std::string path = h.dir.path() + "ra/VIP.CTL";
  EXPECT_EQ(h.screen.texts().back(), "!  Reason: no such file, host path " + path);
  EXPECT_EQ(h.log.lines, (std::vector<std::string>{"Unable to open " + path,
                                                   "Reason: no such file, host path " + path}));
}

TEST(LogScannerTest, AListOrIndexThatFailsAfterItsOpenEndsTheScanWithTheFailure) {
  struct Case {
    const char* file;
    const char* place;
  };
  for (const Case c :
       {Case{"usersidx.bbs", "user index read"}, Case{"VIP.CTL", "control list read"}}) {
    DetectHarness h;
    h.writeLog(vipCall());
    h.writeUserIndex({"John Doe"});
    h.writeVipList({"John Doe"});
    // The open works and the first read fails. The failure comes back in readError with its code
    // and place, and the caller is neither taken for a VIP nor called unknown, since the lookup
    // has no answer.
    h.files.failCall(FileOp::kRead, c.file, 1, errc::kGeneralFailure);
    EXPECT_FALSE(h.scan()) << c.file;
    EXPECT_EQ(h.readError.code, errc::kGeneralFailure) << c.file;
    EXPECT_EQ(h.readError.place, c.place);
    EXPECT_FALSE(h.session.isVip) << c.file;
    EXPECT_EQ(findLine(h.screen, "NOT IN USER FILE"), nullptr) << c.file;
  }
}

TEST(LogScannerTest, LogReadErrorsEndTheRunOnLinux) {
  struct Case {
    const char* name;
    bool writeLog;
    int failingRead;  // 0: none
    uint16_t code;
    const char* words;
  } cases[] = {
      {"missing log", false, 0, errc::kFileNotFound, "no such file"},
      {"read fails at the first block", true, 1, errc::kAccessDenied, "access denied"},
      {"read fails further up", true, 2, errc::kGeneralFailure, "general failure"},
  };
  for (const Case& c : cases) {
    DetectHarness h;
    if (c.writeLog) {
      std::vector<std::string> lines{kSeparator, raLine("13:38:48", "John Doe on-line at 2400")};
      // Each of these lines takes 30 bytes with its CR LF, 3000 in all. That puts the on-line line
      // beyond the first block read from the end, so a second read is needed, and when it fails no
      // user line has been printed yet.
      for (int i = 0; i < 100; ++i) lines.push_back(raLine("13:39:00", "Reading messages", ':'));
      h.writeLog(lines);
      h.files.failCall(FileOp::kRead, "RA.LOG", c.failingRead, c.code);
    }
    EXPECT_FALSE(h.scan()) << c.name;
    const std::string reason = std::string("Reason: ") + c.words + ", host path " + h.dir.path() +
                               "ra/RA.LOG";
    EXPECT_EQ(h.log.lines,
              (std::vector<std::string>{"LogRead error " + std::to_string(c.code), reason,
                                        "Error reading RA logfile... program aborted"}))
        << c.name;
    EXPECT_EQ(h.screen.texts(),
              (std::vector<std::string>{"!  Error reading RA logfile", "!  " + reason,
                                        "!  Log file required.... Aborting!"}))
        << c.name;
    EXPECT_EQ(h.screen.lines()[0].attribute, 12);
    EXPECT_EQ(h.screen.attribute(), 3);
  }
}

TEST(LogScannerTest, SeparatorEndsTheScanWhateverItsDate) {
  // The date of the first line fills columns 13 to 25, up to the comma; the long one is cut after
  // 15 characters. A comma before column 13 leaves no date. In the last case the 4 lines are the
  // text after the last CR LF, the blank line, the browsing line and the separator.
  struct Case {
    std::vector<std::string> lines;
    const char* date;
    uint16_t linesRead;
  } cases[] = {
      {{"----------  Sat 07 Oct 95, RemoteAccess"}, "Sat 07 Oct 95", 2},
      {{"----------  Sat 07 Oct 95 RemoteAccess"}, "", 2},  // no comma: no date
      {{"----------, Sat 07 Oct 95"}, "", 2},
      {{"----------  A very long day name of a date, yes"}, "A very long day", 2},
      {{kSeparator, raLine("10:00:00", "Browsing"), ""}, "Sat 07 Oct 95", 4},
  };
  for (const Case& c : cases) {
    DetectHarness h;
    h.writeLog(withOlder(c.lines));
    ASSERT_TRUE(h.scan());
    EXPECT_EQ(h.session.sessionDate, c.date) << c.lines[0];
    EXPECT_EQ(h.session.linesRead, c.linesRead) << c.lines[0];
    EXPECT_TRUE(h.session.callerName.empty());
    EXPECT_FALSE(h.session.activity.downloaded);  // the older call is not read
  }
}

TEST(LogScannerTest, EmptyLogEndsAtOnce) {
  DetectHarness h;
  h.writeRaFile("RA.LOG", "");
  ASSERT_TRUE(h.scan());
  // With no bytes at all, even the empty text that other logs yield after their last line end is
  // not counted. An empty log is a success, a missing one an error.
  EXPECT_EQ(h.session.linesRead, 0);
  EXPECT_TRUE(h.screen.lines().empty());
}

TEST(LogScannerTest, JunkLogsAreReadToTheirStart) {
  std::string junk;
  // The fixed seed gives the same bytes on each run, so a failure can be repeated. The top byte is
  // used because the low bits of such a generator repeat in short cycles.
  uint32_t seed = 12345;
  for (int i = 0; i < 200000; ++i) {
    seed = seed * 1103515245u + 12345u;
    junk.push_back(static_cast<char>(seed >> 24));
  }
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"binary junk", junk},
      {"NUL bytes", std::string(100000, '\0')},
      {"lines of thousands of characters",
       std::string(5000, 'x') + "on-line at\r\n" + std::string(7000, 'y') + "\r\n"},
      {"no separator",
       fixtures::crlfLines({raLine("10:00:00", "Download"), raLine("10:01:00", "Upload")})},
  };
  for (const Case& c : cases) {
    DetectHarness h;
    h.config.badNameMask = "";
    h.writeRaFile("RA.LOG", c.bytes);
    // One of the logs holds "on-line at", so a list lookup can happen, and a missing list would
    // end the scan with false.
    h.writeVipList({});
    EXPECT_TRUE(h.scan()) << c.name;
    EXPECT_GT(h.session.linesRead, 0) << c.name;
    EXPECT_EQ(h.openHandles("VIP.CTL"), 0) << c.name;
  }
}

TEST(LogScannerTest, GigabyteLogReadsOnlyTheBlocksOfTheCall) {
  // With the line end put in front, the call takes 3286 bytes: 2 for that line end, 46 for the
  // separator, 38 for the on-line line and 100 times 32 for the downloads. A count of 100 does not
  // wrap, so it shows that no line is lost or read twice where two blocks meet.
  std::vector<std::string> call{kSeparator, raLine("13:38:48", "John Doe on-line at 2400")};
  for (int i = 0; i < 100; ++i) call.push_back(raLine("13:39:00", "Download: FILE.ZIP", ':'));
  // The line end of whatever stood before the separator.
  const std::string tail = "\r\n" + fixtures::crlfLines(call);
  ASSERT_GT(tail.size(), 2048u);
  const uint64_t kGigabyte = 1ull << 30;

  // The third size is above 4 GB, more than a 32-bit file offset can hold.
  struct Case {
    uint64_t size;
  } cases[] = {{kGigabyte}, {kGigabyte + 1000}, {5 * kGigabyte + 7}};
  for (const Case& c : cases) {
    DetectHarness h;
    // All hole except the call at its end.
    ASSERT_TRUE(fixtures::writeSparseLog(h.dir.file("ra/RA.LOG"), c.size, tail));
    h.writeUserIndex({"John Doe"});
    h.writeVipList({"John Doe"});
    ASSERT_TRUE(h.scan());
    EXPECT_TRUE(h.session.isVip);
    EXPECT_EQ(h.session.activity.downloadCount, 100);
    EXPECT_EQ(h.session.sessionDate, "Sat 07 Oct 95");
    // The division rounds up: 3286 bytes in blocks of 1024, say, would take (3286 + 1023) / 1024 =
    // 4 reads. The count is the same for all three sizes, so the blocks have to be laid from the
    // end of the file, not at multiples of the block size from its start.
    EXPECT_EQ(h.files.calls(FileOp::kRead, "RA.LOG"),
              static_cast<int>((tail.size() + kLogBlockSize - 1) / kLogBlockSize))
        << c.size;
  }
}

}  // namespace
}  // namespace kelto
