/*
 * Checks the functions that make message bytes fit for a terminal or for JSON, and the sorting of
 * a line into text, control, path or seen-by. The first tests call these functions directly with
 * small strings. The last runs whole commands through the harness, to show that list and check put
 * the same JSON strings together into one object a line.
 */
#include "keltomsg/message_text.h"

#include <string>

#include <gtest/gtest.h>

#include "fixtures/hudson_base.h"
#include "keltomsg/keltomsg_harness.h"

namespace kelto {
namespace {

TEST(MessageText, NoControlCharacterReachesTheTerminal) {
  const std::string text = "\x01PID \x1b[2J caf\x82 \xC4\x07\x7F";
  // A control byte becomes a caret and the character 64 away: 0x01 turns into ^A, 0x1B into ^[ and
  // 0x7F into ^?. The high bytes are code page 437, so 0x82 comes out as an e with an acute accent
  // in UTF-8.
  EXPECT_EQ(terminalText(text, true), "^APID ^[[2J caf\xC3\xA9 \xE2\x94\x80^G^?");
  // Without UTF-8 the high bytes pass through unchanged, but control bytes are still replaced.
  EXPECT_EQ(terminalText(text, false), "^APID ^[[2J caf\x82 \xC4^G^?");
}

TEST(MessageText, JsonStringsAreUtf8WithTheirEscapes) {
  EXPECT_EQ(jsonString("say \"hi\" \\ \x01\r\n\t caf\x82 \xFE"),
            "\"say \\\"hi\\\" \\\\ \\u0001\\r\\n\\t caf\xC3\xA9 \xE2\x96\xA0\"");
  // A path as the shell gave it stays UTF-8; other bytes are code page 437.
  EXPECT_EQ(jsonHostString("/srv/M\xC3\xBCll"), "\"/srv/M\xC3\xBCll\"");
  // A lone 0x81 is not valid UTF-8, so the string is read as code page 437, where it is a u with
  // two dots.
  EXPECT_EQ(jsonHostString("C:\\M\x81LL"), "\"C:\\\\M\xC3\xBCLL\"");
}

TEST(MessageText, TossersLinesAreToldFromControlLinesAndText) {
  struct Case {
    const char* line;
    LineKind kind;
  };
  // PATH: and SEEN-BY: count with or without the 0x01 in front, but only at the start of a line.
  for (const Case& c :
       {Case{"\x01MSGID: 2:280/5 1234", LineKind::kControl},
        Case{"\x01PATH: 280/5", LineKind::kPath}, Case{"PATH: 280/5", LineKind::kPath},
        Case{"SEEN-BY: 280/5 7", LineKind::kSeenBy}, Case{"\x01SEEN-BY: 280/5", LineKind::kSeenBy},
        Case{"The PATH: was long", LineKind::kText}, Case{"", LineKind::kText}}) {
    EXPECT_EQ(kindOfLine(c.line), c.kind) << c.line;
  }
}

TEST(MessageText, JsonOutputIsOneObjectALine) {
  testing::KeltomsgHarness h;
  const std::string dir = h.dir("mb");
  ASSERT_TRUE(fixtures::writeHudsonBase(dir, {{1, "All", "Ann", "Caf\x82", "x\r"},
                                              {1, "Sam", "Bob", "Two", "y\r", 0x48}}));
  const std::string area = "H001" + dir;
  EXPECT_EQ(h.run({"--json", "list", area}).out,
            "{\"number\":1,\"board\":1,\"date\":\"01-02-95\",\"time\":\"12:00\",\"from\":\"Ann\","
            "\"to\":\"All\",\"subject\":\"Caf\xC3\xA9\",\"flags\":[\"local\"]}\n"
            "{\"number\":2,\"board\":1,\"date\":\"01-02-95\",\"time\":\"12:00\",\"from\":\"Bob\","
            "\"to\":\"Sam\",\"subject\":\"Two\",\"flags\":[\"local\",\"private\"]}\n");
  EXPECT_EQ(h.run({"check", "--json", area}).out,
            "{\"area\":\"" + area + "\",\"sound\":true,\"problems\":0}\n");

  fixtures::HudsonFiles files = fixtures::buildHudsonBase({{1}});
  // Three bytes after the last whole header are too few for another one. The check reports them as
  // one problem, on a line of its own before the summary.
  files.headers += "cut";
  ASSERT_TRUE(fixtures::writeHudsonFiles(dir, files));
  EXPECT_EQ(h.run({"check", "--json", area}).out,
            "{\"record\":\"MSGHDR.BBS\",\"problem\":\"ends in 3 bytes of a header cut short\","
            "\"mend\":\"cuts them off\"}\n"
            "{\"area\":\"" +
                area + "\",\"sound\":false,\"problems\":1}\n");
}

}  // namespace
}  // namespace kelto
