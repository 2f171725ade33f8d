// A VIP call posts its report: the bytes of the message that lands in a
// Hudson base, a JAM area and a netmail directory, the screen line and the
// log line.
#include <strings.h>

#include <algorithm>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/run_tree.h"
#include "fixtures/hudson_base.h"
#include "fixtures/user_index.h"
#include "msgbase/jam/jam_base.h"
#include "msgbase/message_base.h"
#include "platform/testing/test_platform.h"

namespace kelto::testing {
namespace {

// Opens the program's ordinary status lines on the screen; the error lines these tests look for
// open with "!" instead.
const std::string kBullet = "\xFE";
const std::string kSeparator = "    \xC4" + std::string(56, '\xCD') + "\xC4";
// text45 appends this whole run and then cuts, so it has to hold enough blanks to fill even a
// short wording up to 45 characters.
const std::string kPad45 = "                                             ";

// The mark tells kinds of log line apart: '>' for the log-on, '+' for the log-off, ':' for the
// rest. raLine("13:39:10", "Download: FILE1.ZIP") gives ": 13:39:10  Download: FILE1.ZIP".
std::string raLine(const std::string& time, const std::string& text, char mark = ':') {
  return std::string(1, mark) + " " + time + "  " + text;
}

// The 45-character language text as it stands in the default file.
std::string text45(const std::string& wording) { return (wording + kPad45).substr(0, 45); }

// A tree with a VIP call: John Doe downloads twice and posts in EchoMail.
class ReportTree : public RunTree {
 public:
  // Writes what the tests share: the user, the VIP list, the log and the template. The program
  // configuration is left to each test, because it picks the store, and it has to be written
  // before run().
  ReportTree() {
    tree().write("ra/USERSIDX.BBS", fixtures::buildUserIndex({fixtures::userRecord("John Doe")}));
    tree().write("ra/VIP.CTL", fixtures::crlfLines({"John Doe"}));
    // expectedBody depends on these lines: the two downloads become "(2)", the one EchoMail post
    // "(1)", and the log-on and log-off times appear in the body. Change both together.
    tree().writeRaLog({kSeparatorLine, raLine("13:38:48", "John Doe on-line at 2400 baud", '>'),
                       raLine("13:39:10", "Download: FILE1.ZIP"),
                       raLine("13:39:20", "Download: FILE2.ZIP"),
                       raLine("13:40:00", "Msg 12 posted in EchoMail area 3"),
                       raLine("13:45:00", "John Doe off-line", '+')});
    // The % lines set subject and addressee and do not reach the body; an underscore in them
    // stands for a blank. @x is no known macro, so the body shows a macro error in its place.
    // "\x01" is a literal of its own because a hex escape takes in all hex digits that follow:
    // joined to FLAGS it would swallow the F and become a different byte.
    tree().write("kelto/KELTO.MSG",
                 fixtures::crlfLines({"Hello @S,", "%SVIP_alert: @N", "%T Sam_Sysop",
                                      "   Caller @N logged on @D at @T", "@x",
                                      "\x01"
                                      "FLAGS DIR"}));
  }

  // Opens the store that a report went to, through the program's own
  // message-base layer, at its first message.
  std::unique_ptr<MessageBase> openFirst(const std::string& areaId) {
    // Maps drive C: to the tree's root, so that the DOS path inside areaId leads to the files the
    // run wrote. The first letter of areaId picks the store: H, J or F in these tests.
    test_.system.setEnv("KELTO_DRIVE_C", tree().root());
    std::unique_ptr<MessageBase> base;
    // The base is opened on the member platform, not on a local one that would be gone on return.
    // A failed open and an empty store both give nullptr, so callers assert on the result before
    // using it.
    if (!openMessageBase(test_.platform, base, areaId)) return nullptr;
    base->seekFirst(1);
    if (!base->seekFound()) return nullptr;
    // The getters read the header loaded here. A test that moves on to another message has to call
    // readHeader again.
    base->readHeader();
    return base;
  }

  // The report body the template and the call give, from the MSGID line's
  // end on (its serial depends on the clock).
  static std::vector<std::string> expectedBody(bool echo, const std::string& originAddress) {
    // The wording is padded to 45 characters before the count, so " (2)" and " (1)" stand in the
    // same column. The off-line time takes the same place but follows a colon.
    std::vector<std::string> lines = {
        "Hello Sam Sysop,",
        "Caller John Doe logged on Tue,22-Dec-26 at 13:38:48",
        "<MACRO ERROR= @x>",
        "\x01"
        "FLAGS DIR",
        "   " + text45("* Downloaded File(s):") + " (2)",
        "   " + text45("* Posted Echo Message(s):") + " (1)",
        "   " + text45("* Caller OffLine at") + ": 13:45:00",
        "",
        kSeparator,
        "       Created By: Kelto 1.03",
    };
    std::vector<std::string> tail = {kSeparator, ""};
    // Tear line and origin line belong to EchoMail alone; the Hudson and netmail tests pass false
    // and an empty address, which is then not used.
    if (echo) {
      tail.push_back("---");
      tail.push_back(" * Origin: Sam's Place (" + originAddress + ")");
    }
    // Has to follow the "Created By" line directly, because bodyLines puts its placeholder on the
    // line after that one.
    lines.insert(lines.end(), {"NOTICE"});
    lines.insert(lines.end(), tail.begin(), tail.end());
    return lines;
  }

 private:
  TestPlatform test_;
};

// The lines of a message body (CR ends), with the footer's notice line
// replaced by "NOTICE" (its wording is free) and the MSGID line checked and
// removed.
std::vector<std::string> bodyLines(const std::string& body, const std::string& msgidAddress) {
  std::vector<std::string> lines;
  std::string line;
  // A line feed is dropped and a carriage return closes the line, so "a\r\nb" gives "a" and "b":
  // text after the last CR still counts as a line.
  for (char c : body) {
    if (c == '\r') {
      lines.push_back(line);
      line.clear();
    } else if (c != '\n') {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  size_t at = 0;
  while (at < lines.size() && lines[at].rfind("\x01MSGID: ", 0) != 0) ++at;
  // ADD_FAILURE marks the test as failed but does not stop it, so the unchanged lines go back and
  // the caller's comparison shows what was there.
  if (at == lines.size()) {
    ADD_FAILURE() << "no MSGID line";
    return lines;
  }
  const std::string prefix = "\x01MSGID: " + msgidAddress + " ";
  const std::string& msgid = lines[at];
  EXPECT_EQ(msgid.substr(0, prefix.size()), prefix) << msgid;
  // substr throws when its start lies past the end. The min turns a line shorter than the prefix
  // into an empty serial, which then fails the size check instead of ending the test with an
  // exception.
  const std::string serial = msgid.substr(std::min(prefix.size(), msgid.size()));
  EXPECT_EQ(serial.size(), 8u) << msgid;
  EXPECT_EQ(serial.find_first_not_of("0123456789abcdef"), std::string::npos) << msgid;
  // Takes out the MSGID line and whatever came before it, such as netmail's TOPT and INTL lines;
  // tests look for those in the raw body. msgid refers into lines, so its checks have to come
  // before this erase.
  lines.erase(lines.begin(), lines.begin() + static_cast<long>(at) + 1);
  // Comparing i + 1 with the size guarantees a line to overwrite after the match, and avoids the
  // wrap-around that size() - 1 would give on an empty vector.
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i] == "       Created By: Kelto 1.03") {
      lines[i + 1] = "NOTICE";
      break;
    }
  }
  return lines;
}

// Returns the content of the first entry whose name ends in suffix, whatever its case, or an empty
// string when none does. The directory needs its closing slash, because the name is appended to it
// directly.
std::string bytesOfAll(const std::string& directory, const std::string& suffix) {
  for (const std::string& name : RunTree::entries(directory)) {
    // The length test comes first: for a name shorter than the suffix, the pointer below would
    // start before the name.
    if (name.size() >= suffix.size() &&
        strcasecmp(name.c_str() + name.size() - suffix.size(), suffix.c_str()) == 0) {
      std::ifstream in(directory + name, std::ios::binary);
      std::ostringstream all;
      all << in.rdbuf();
      return all.str();
    }
  }
  return {};
}

TEST(Report, LocalMessageLandsInTheHudsonBoard) {
  ReportTree bbs;
  // BOARD=007 comes back below as "H007" in the area id and as 7 from getBoard. No FROMNODE is
  // set, which is why the MSGID address is 0:0/0.
  bbs.tree().writeProgramConfig(
      {"SYSOP=Sam Sysop", "BASETYPE=H", "BOARD=007", "MSGBASE=C:\\MSGBASE\\"});
  bbs.tree().makeDirectory("MSGBASE");
  const fixtures::RunOutcome outcome = bbs.run();
  ASSERT_EQ(outcome.exitCode, 0) << outcome.screen;
  EXPECT_TRUE(hasLine(outcome.screen, kBullet + "  Message #1 Saved...")) << outcome.screen;
  const std::vector<std::string> events = logEvents(bbs.tree().activityLog());
  EXPECT_NE(std::find(events.begin(), events.end(), "Message Saved OK! #1"), events.end());

  // MSGTXT.BBS: blocks of a length byte and 255 characters.
  const std::string blocks = bytesOfAll(bbs.tree().root() + "MSGBASE/", "MSGTXT.BBS");
  ASSERT_FALSE(blocks.empty());
  ASSERT_EQ(blocks.size() % 256, 0u);
  std::string body;
  for (size_t at = 0; at < blocks.size(); at += 256) {
    // The length byte has to be read as unsigned. As a negative char, a length above 127 would
    // turn into a huge count and substr would take the rest of the file. A block with length 10
    // gives its bytes 1 to 10; the remainder is skipped.
    body += blocks.substr(at + 1, static_cast<unsigned char>(blocks[at]));
  }
  std::vector<std::string> expected = ReportTree::expectedBody(false, "");
  expected.push_back("\x01PID: Kelto 1.03");
  EXPECT_EQ(bodyLines(body, "0:0/0"), expected);

  std::unique_ptr<MessageBase> base = bbs.openFirst("H007C:\\MSGBASE\\");
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(base->getFrom(), "Kelto 1.03");
  EXPECT_EQ(base->getTo(), "Sam Sysop");
  // The underscore has become a blank but @N stays as typed: macros are replaced in the body, not
  // in the subject.
  EXPECT_EQ(base->getSubject(), "VIP alert: @N");
  EXPECT_EQ(base->getBoard(), 7);
  EXPECT_TRUE(base->isPrivate());
  EXPECT_TRUE(base->isLocal());
  EXPECT_FALSE(base->isEchoed());
}

TEST(Report, EchoMessageLandsInTheJamAreaWithTearAndOrigin) {
  ReportTree bbs;
  bbs.tree().writeProgramConfig({"SYSOP=Sam Sysop", "BASETYPE=J", "MSGBASE=C:\\JAM\\VIPS", "ECHO",
                                 "ORIGIN=Sam's Place", "FROMNODE=2:280/5"});
  bbs.tree().makeDirectory("JAM");
  {
    // The area exists before the run: opening never creates a JAM area.
    TestPlatform test;
    test.system.setEnv("KELTO_DRIVE_C", bbs.tree().root());
    std::unique_ptr<MessageBase> base;
    ASSERT_FALSE(openMessageBase(test.platform, base, "JC:\\JAM\\VIPS"));
  }
  // This run has to leave the call unreported, or the second run on the same log would have
  // nothing to post and no message #1 would appear.
  const fixtures::RunOutcome missing = bbs.run();
  EXPECT_TRUE(hasLine(missing.screen, "!  Unable to open msg base: JC:\\JAM\\VIPS"))
      << missing.screen;
  EXPECT_NE(bbs.tree().activityLog().find("Unable to open msg base: JC:\\JAM\\VIPS"),
            std::string::npos);
  {
    // The block destroys base and platform before the program runs on the area they created.
    TestPlatform test;
    test.system.setEnv("KELTO_DRIVE_C", bbs.tree().root());
    std::unique_ptr<JamBase> base = JamBase::create(test.platform);
    base->setAreaPath("C:\\JAM\\VIPS");
    ASSERT_TRUE(base->createBase(0, 0).ok());
  }
  const fixtures::RunOutcome outcome = bbs.run();
  ASSERT_EQ(outcome.exitCode, 0) << outcome.screen;
  EXPECT_TRUE(hasLine(outcome.screen, kBullet + "  Message #1 Saved...")) << outcome.screen;

  // The message text is the whole .jdt; the program identifier is a
  // subfield of the header, not a body line.
  // Control lines become header subfields in JAM: the template's FLAGS line
  // and the program identifier are not body lines.
  const std::string body = bytesOfAll(bbs.tree().root() + "JAM/", ".jdt");
  std::vector<std::string> expected = ReportTree::expectedBody(true, "2:280/5");
  // The literal has to match the line in expectedBody byte for byte, since erase needs an element
  // that find really found.
  expected.erase(std::find(expected.begin(), expected.end(),
                           "\x01"
                           "FLAGS DIR"));
  EXPECT_EQ(bodyLines(body, "2:280/5"), expected);
  // Searches the raw text, because bodyLines has dropped whatever stood before the MSGID line and
  // would hide an identifier there.
  EXPECT_EQ(body.find("PID"), std::string::npos);

  std::unique_ptr<MessageBase> base = bbs.openFirst("JC:\\JAM\\VIPS");
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(base->getTo(), "Sam Sysop");
  EXPECT_TRUE(base->isEchoed());
  EXPECT_FALSE(base->isPrivate());
  NetAddress origin;
  base->getOrig(origin);
  EXPECT_EQ(origin, (NetAddress{2, 280, 5, 0}));
}

TEST(Report, NetmailLandsAsNumberedMessageAndTouchesTheSemaphore) {
  ReportTree bbs;
  bbs.tree().writeProgramConfig({"SYSOP=Sam Sysop", "NET", "MAILPATH=C:\\netmail\\",
                                 "FROMNODE=2:280/5", "TONODE=1:100/200.3", "CRASH", "KILL",
                                 "SEMAPHORE=C:\\BINK\\RESCAN.NOW"});
  bbs.tree().makeDirectory("netmail");
  bbs.tree().makeDirectory("BINK");
  // A message of 190 zero bytes, the length of the header that is cut off below. It takes number
  // 3, so the report becomes 4, although 1 and 2 are free.
  bbs.tree().write("netmail/3.MSG", std::string(190, '\0'));
  // The old content makes the touch visible: the run has to leave the file empty.
  bbs.tree().write("BINK/RESCAN.NOW", "stale");
  const fixtures::RunOutcome outcome = bbs.run();
  ASSERT_EQ(outcome.exitCode, 0) << outcome.screen;
  EXPECT_TRUE(
      hasLine(outcome.screen,
              kBullet + "  Posting NetMail to Sysop: Sam Sysop, @ 1:100/200.3 (C:\\netmail\\)"))
      << outcome.screen;
  EXPECT_TRUE(hasLine(outcome.screen, kBullet + "  Message #4 Saved...")) << outcome.screen;
  EXPECT_TRUE(hasLine(outcome.screen, kBullet + "  Updated Mailer Semaphore")) << outcome.screen;
  const std::vector<std::string> events = logEvents(bbs.tree().activityLog());
  EXPECT_NE(std::find(events.begin(), events.end(), "Updated Semaphore File"), events.end());
  EXPECT_EQ(bbs.tree().read("BINK/RESCAN.NOW"), "");

  const std::string message = bbs.tree().read("netmail/4.msg");
  // Makes the slicing below valid. With 190 header bytes and one closing NUL, the body is size -
  // 191 bytes long.
  ASSERT_GT(message.size(), 190u);
  EXPECT_EQ(message.back(), '\0');
  // The sender's name fills a field of 36 bytes: 9 letters and 27 NULs. For the addressee, which
  // starts at 36, the name and its first NUL are compared.
  EXPECT_EQ(message.substr(0, 36), std::string("Sam Sysop") + std::string(27, '\0'));
  EXPECT_EQ(message.substr(36, 10), std::string("Sam Sysop") + '\0');
  const std::string body = message.substr(190, message.size() - 191);
  std::vector<std::string> lines = bodyLines(body, "2:280/5");
  // Kludges before the MSGID line: the destination point and the INTL line.
  EXPECT_NE(body.find("\x01TOPT 3\r"), std::string::npos);
  // INTL carries both addresses without a point; the 3 of 1:100/200.3 travels in TOPT.
  EXPECT_NE(body.find("\x01INTL 1:100/200 2:280/5\r"), std::string::npos);
  EXPECT_LT(body.find("\x01INTL"), body.find("\x01MSGID"));
  std::vector<std::string> expected = ReportTree::expectedBody(false, "");
  expected.push_back("\x01PID: Kelto 1.03");
  EXPECT_EQ(lines, expected);

  std::unique_ptr<MessageBase> base = bbs.openFirst("FC:\\netmail\\");
  ASSERT_NE(base, nullptr);
  // openFirst stopped at the first message present, which is 3.MSG, so the report has to be sought
  // by its number and its header read anew.
  base->seekFirst(4);
  base->readHeader();
  EXPECT_TRUE(base->isCrash());
  EXPECT_TRUE(base->isKillSent());
  EXPECT_TRUE(base->isPrivate());
  NetAddress destination;
  base->getDest(destination);
  EXPECT_EQ(destination, (NetAddress{1, 100, 200, 3}));
}

TEST(Report, FailedNetmailSaveLeavesTheSemaphoreAloneOnLinux) {
  ReportTree bbs;
  bbs.tree().writeProgramConfig({"SYSOP=Sam Sysop", "NET", "MAILPATH=C:\\netmail\\",
                                 "FROMNODE=2:280/5", "TONODE=2:280/5",
                                 "SEMAPHORE=C:\\BINK\\RESCAN.NOW"});
  bbs.tree().makeDirectory("netmail");
  bbs.tree().makeDirectory("BINK");
  // Lower numbers are free, yet the save has to fail: numbering goes on from the highest message
  // present and does not fill gaps.
  bbs.tree().write("netmail/32000.MSG", std::string(190, '\0'));
  bbs.tree().write("netmail/31999.MSG", std::string(190, '\0'));
  bbs.tree().write("BINK/RESCAN.NOW", "stale");
  const fixtures::RunOutcome outcome = bbs.run();
  ASSERT_EQ(outcome.exitCode, 1) << outcome.screen;
  EXPECT_TRUE(hasLine(outcome.screen, "!  Error saving message")) << outcome.screen;
  const std::string reason = "Reason: no free message number could be taken, host path " +
                             bbs.tree().root() + "netmail/";
  EXPECT_TRUE(hasLine(outcome.screen, "!  " + reason)) << outcome.screen;
  EXPECT_EQ(bbs.tree().read("BINK/RESCAN.NOW"), "stale");
  const std::vector<std::string> events = logEvents(bbs.tree().activityLog());
  ASSERT_GE(events.size(), 4u);
  // The log ends with an empty event, so four entries cover the last three messages. substr(8)
  // strips "Reason: ", which is 8 characters long, because the kept-report line repeats the bare
  // reason.
  EXPECT_EQ(std::vector<std::string>(events.end() - 4, events.end()),
            (std::vector<std::string>{"Error saving message", reason,
                                      "Report kept: " + reason.substr(8) + "; 1 report waiting",
                                      ""}));
}

TEST(Report, WhatASaveMendedIsLoggedAfterIt) {
  // A complete message that MSGINFO.BBS does not count: a save killed at its
  // last step left it.
  VipTree bbs;
  const std::string dir = bbs.tree().root() + "MSGBASE/";
  ASSERT_TRUE(fixtures::writeHudsonBase(dir, {{1}, {1}}));
  const std::string counted = bbs.tree().read("MSGBASE/msginfo.bbs");
  ASSERT_TRUE(fixtures::writeHudsonBase(dir, {{1}, {1}, {1}}));
  // Putting back the older msginfo.bbs leaves three messages in the base and a count made for two.
  // The report must still become #4, after the uncounted message, not overwrite it as #3.
  bbs.tree().write("MSGBASE/msginfo.bbs", counted);
  const fixtures::RunOutcome outcome = bbs.run();
  ASSERT_EQ(outcome.exitCode, 0) << outcome.screen;
  const std::vector<std::string> events = logEvents(bbs.tree().activityLog());
  const auto saved = std::find(events.begin(), events.end(), "Message Saved OK! #4");
  ASSERT_NE(saved, events.end()) << bbs.tree().activityLog();
  ASSERT_NE(saved + 1, events.end());
  // rfind with position 0 matches at the start of the string only, which makes it a prefix test;
  // the rest of the line is left open.
  EXPECT_EQ((saved + 1)->rfind("Mended msg base: ", 0), 0u) << *(saved + 1);
}

TEST(Report, MissingTemplatePostsNothingAndSaysWhyOnLinux) {
  // The log's last lines no longer read as if the report had been posted.
  ReportTree bbs;
  bbs.tree().writeProgramConfig(
      {"SYSOP=Sam Sysop", "BASETYPE=H", "BOARD=001", "MSGBASE=C:\\MSGBASE\\"});
  ::remove((bbs.tree().programDir() + "KELTO.MSG").c_str());
  const fixtures::RunOutcome outcome = bbs.run();
  ASSERT_EQ(outcome.exitCode, 1) << outcome.screen;
  const std::string path = bbs.programDir() + "KELTO.MSG";
  const std::string reason = "Reason: no such file, host path " + path;
  EXPECT_TRUE(hasLine(outcome.screen, "!  Unable to open msg text file: " + path))
      << outcome.screen;
  EXPECT_TRUE(hasLine(outcome.screen, "!  " + reason)) << outcome.screen;
  EXPECT_EQ(outcome.screen.find("Saved"), std::string::npos) << outcome.screen;
  const std::vector<std::string> events = logEvents(bbs.tree().activityLog());
  // Guards the iterator arithmetic below: end() - 3 needs at least three events.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(events.end() - 3, events.end()),
            (std::vector<std::string>{"Unable to open msg file: " + path, reason, ""}));
  EXPECT_TRUE(bbs.tree().read("MSGBASE/msgtxt.bbs").empty());
  // The language file has its 690 bytes even though the run ended in an error.
  EXPECT_EQ(bbs.tree().read("kelto/lang.vip").size(), 690u);
}

}  // namespace
}  // namespace kelto::testing
