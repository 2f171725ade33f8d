// keltomsg over bases as other programs leave them: the habits of other
// writers are read as they are and are no problem for check.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/fido_msg.h"
#include "fixtures/hudson_base.h"
#include "fixtures/jam_area.h"
#include "keltomsg/keltomsg_harness.h"

namespace kelto::testing {
namespace {

using fixtures::HudsonMessage;

// Numbers run through the whole base, not per board: the message on board 2 takes #2, so board 1
// holds #1, #3 and #4.
TEST(ForeignBases, HudsonBaseWithLowestZeroAndAZeroAfterTheLastText) {
  KeltomsgHarness h;
  const std::string dir = h.dir("mb");
  // The padded text is given its length, 11 letters, CR and zero, because the literal alone would
  // lose the zero. Attribute 0x41 makes the last message local and deleted, as its line in the
  // list shows.
  const std::vector<HudsonMessage> messages = {
      {1, "Sam Sysop", "Joe", "Hi", "Hello\rBye\r"},
      {2, "All", "Ann", "Elsewhere", "Board two\r"},
      // The last block ends in a zero byte, which its length counts.
      {1, "All", "Bob", "Padded", std::string("Padded text\r\0", 13)},
      {1, "All", "Cy", "Gone", "Deleted\r", 0x41},
  };
  // The lowest number in MSGINFO.BBS is 0 although the first message is #1. check must accept
  // that, unlike the wrong lowest number 3 in the damage tests.
  ASSERT_TRUE(fixtures::writeHudsonBase(dir, messages, {.lowMsg = 0}));
  const std::string area = "H001" + dir;

  const KeltomsgRun list = h.run({"list", area});
  EXPECT_EQ(list.code, 0) << list.err;
  EXPECT_EQ(
      list.lines(),
      (std::vector<std::string>{
          "  Msg#  Date     Time   From                  To                    Subject",
          "     1  01-02-95 12:00  Joe                   Sam Sysop             Hi  [local]",
          "     3  01-02-95 12:00  Bob                   All                   Padded  [local]",
          "     4  01-02-95 12:00  Cy                    All                   Gone  [local "
          "deleted]"}));

  const KeltomsgRun padded = h.run({"show", area, "3"});
  EXPECT_EQ(padded.code, 0) << padded.err;
  ASSERT_GE(padded.lines().size(), 2u);
  // The zero byte leaves no trace: neither a character behind the text nor an empty line after it.
  EXPECT_EQ(padded.lines().back(), "  Padded text");
  const KeltomsgRun json = h.run({"--json", "show", area, "3"});
  EXPECT_NE(json.out.find(R"("lines":[{"kind":"text","text":"Padded text"}]})"), std::string::npos)
      << json.out;

  // A deleted message is shown on demand; "last" is the last one there.
  EXPECT_EQ(h.run({"show", area, "4"}).lines()[0], "Message #4 on board 1");
  // Message 4 is deleted, so "last" skips it, though asking for 4 by number shows it.
  EXPECT_EQ(h.run({"show", area, "last"}).lines()[0], "Message #3 on board 1");

  const KeltomsgRun check = h.run({"check", area});
  EXPECT_EQ(check.code, 0) << check.out;

  const KeltomsgRun boards = h.run({"boards", dir});
  // Board 1 has 2 messages with 3 as the highest, so the deleted #4 is left out of both. Its
  // lowest is 1, not the 0 that MSGINFO.BBS gives.
  EXPECT_EQ(boards.lines(), (std::vector<std::string>{"Board  Messages  Lowest  Highest",
                                                      "    1         2       1        3",
                                                      "    2         1       2        2"}));
}

TEST(ForeignBases, JamAreaWithoutLastReadAndWithKludgesKeltoDoesNotKnow) {
  KeltomsgHarness h;
  const std::string base = h.dir("jam") + "ECHO";
  // The unknown subfield 9999 stands between known ones to show that reading goes on behind it. In
  // the output 2001 and 2002 get the words SEEN-BY and PATH put before them, 2000 is shown as it
  // stands, and 9999 does not appear.
  fixtures::JamMessageSpec echo{.from = "Ann",
                                .to = "All",
                                .subject = "News",
                                .extra = {{2000, "TZUTC: 0100"},
                                          {9999, "an identifier nobody knows"},
                                          {2001, "280/5 7"},
                                          {2002, "280/5"}},
                                .text = "Hello all\rSEEN-BY: 280/9\r",
                                .attribute = 0x01000000};
  fixtures::JamMessageSpec gone{.from = "Bob", .subject = "Old", .text = "x\r", .deleted = true};
  // The area numbers its messages from 100, so its two index entries are #100 and #101.
  ASSERT_TRUE(fixtures::writeJamArea(base, fixtures::buildJamArea({echo, gone}, 100)));
  const std::string area = "J" + base;

  const KeltomsgRun list = h.run({"list", area});
  EXPECT_EQ(list.code, 0) << list.err;
  ASSERT_EQ(list.lines().size(), 3u) << list.out;
  EXPECT_EQ(list.lines()[1],
            "   100  01-08-95 12:00  Ann                   All                   News  [echo]");
  EXPECT_EQ(
      list.lines()[2],
      "   101  01-08-95 12:00  Bob                   All                   Old  [local deleted]");

  const KeltomsgRun shown = h.run({"show", area, "100"});
  EXPECT_EQ(shown.code, 0) << shown.err;
  // Control lines made from subfields come before the text. The mark \xAF stands before SEEN-BY
  // and PATH lines, also before the SEEN-BY that is part of the text; other lines have a blank
  // gutter.
  EXPECT_EQ(shown.lines(),
            (std::vector<std::string>{"Message #100", "From:    Ann", "To:      All",
                                      "Subject: News", "Date:    01-08-95 12:00", "Flags:   echo",
                                      "", "  ^ATZUTC: 0100", "\xAF ^ASEEN-BY: 280/5 7",
                                      "\xAF ^APATH: 280/5", "  Hello all", "\xAF SEEN-BY: 280/9"}));
  h.utf8 = true;
  EXPECT_EQ(h.run({"show", area, "100"}).lines()[8], "\xC2\xBB ^ASEEN-BY: 280/5 7");
  const KeltomsgRun json = h.run({"--json", "show", area, "100"});
  EXPECT_NE(json.out.find(R"({"kind":"seen-by","text":"\u0001SEEN-BY: 280/5 7"})"),
            std::string::npos)
      << json.out;

  EXPECT_EQ(h.run({"check", area}).code, 0);
}

// A JAM text of any length is shown whole, in both forms.
TEST(ForeignBases, JamMessageOfTenMegabytesIsShownWhole) {
  KeltomsgHarness h;
  const std::string base = h.dir("jam") + "LONG";
  std::string text;
  // Stops at the first line that brings the text to 10 * 1024 * 1024 bytes or more, so the number
  // of lines is not fixed beforehand.
  for (int i = 0; text.size() < (10u << 20); ++i) text += "line " + std::to_string(i) + "\r";
  const std::string last = "line " + std::to_string(std::count(text.begin(), text.end(), '\r') - 1);
  ASSERT_TRUE(fixtures::writeJamArea(base, fixtures::buildJamArea({{.text = text}})));
  const KeltomsgRun shown = h.run({"show", "J" + base, "1"});
  EXPECT_EQ(shown.code, 0) << shown.err;
  ASSERT_FALSE(shown.lines().empty());
  EXPECT_EQ(shown.lines().back(), "  " + last);
  const KeltomsgRun json = h.run({"--json", "show", "J" + base, "1"});
  // The closing brackets belong to the search: they prove that this line ends the list of lines.
  EXPECT_NE(json.out.find("\"text\":\"" + last + "\"}]}"), std::string::npos);
}

TEST(ForeignBases, NetmailWithALongBodyAndBytesAfterItsZero) {
  KeltomsgHarness h;
  const std::string dir = h.dir("net");
  std::string body = "\x01XYZZY: a kludge of some other program\r";
  // Forty times 45 bytes without a CR: one line of 1800 bytes that show has to wrap.
  for (int i = 0; i < 40; ++i) body += "The quick brown fox jumps over the lazy dog. ";
  body += "\rEnd\r";
  ASSERT_TRUE(
      fixtures::writeFidoMessages(dir, {{.number = 2,
                                         .from = "Ann",
                                         .to = "Sam Sysop",
                                         .subject = "Long",
                                         .origNet = 280,
                                         .origNode = 5,
                                         .destNet = 280,
                                         .destNode = 7,
                                         .text = body,
                                         .trailer = "garbage \x01 after the zero",
                                         .fileName = "2.msg"},
                                        {.number = 7, .subject = "Short", .text = "Hi\r"}}));
  const std::string area = "F" + dir;

  const KeltomsgRun list = h.run({"list", area});
  EXPECT_EQ(list.code, 0) << list.err;
  EXPECT_EQ(list.lines().size(), 3u) << list.out;

  h.columns = 40;  // body lines wrap at 38 behind their gutter
  const KeltomsgRun shown = h.run({"show", area, "2"});
  EXPECT_EQ(shown.code, 0) << shown.err;
  const std::vector<std::string> lines = shown.lines();
  ASSERT_GT(lines.size(), 12u);
  EXPECT_EQ(lines[1], "From:    Ann (1:280/5)");
  // The control character takes two columns as ^A. "^AXYZZY: a kludge of some other" is 31 wide
  // and " program" would make it 39, one more than the 38 allowed, so the word moves to the next
  // line.
  EXPECT_EQ(lines[7], "  ^AXYZZY: a kludge of some other");
  EXPECT_EQ(lines[8], "  program");
  // 34 columns; " lazy" would again make 39.
  EXPECT_EQ(lines[9], "  The quick brown fox jumps over the");
  EXPECT_EQ(lines.back(), "  End");
  // The limit holds for the heading lines too, and counts the two columns of the gutter.
  for (const std::string& line : lines) EXPECT_LE(line.size(), 40u) << line;
  // The text ends at its zero byte, so the trailer behind it must not be shown, and check below
  // finds no fault with it.
  EXPECT_EQ(shown.out.find("garbage"), std::string::npos);

  EXPECT_EQ(h.run({"check", area}).code, 0);
}

}  // namespace
}  // namespace kelto::testing
