/*
 * Checks the small text functions a report is made with: macro expansion, reading a node address
 * and the checksum of an upper-cased text. They are called directly with plain values, so neither
 * a platform nor a message base is needed. The expected texts fix where blanks are trimmed and
 * what becomes of input that makes no sense, which is replaced or read as 0 and not reported as an
 * error.
 */
#include "report/sysop_message.h"

#include <gtest/gtest.h>

#include "shared/crc32.h"

namespace kelto {
namespace {

struct MacroCase {
  const char* line;
  const char* expected;
};

class ExpandMacrosTest : public ::testing::TestWithParam<MacroCase> {};

TEST_P(ExpandMacrosTest, ReplacesMacrosAndTrims) {
  ProgramConfig config;
  config.sysopName = "Joe Sysop";
  config.systemName = "The Board";
  CallerSession session;
  session.callerName = "John Smith ";
  // The date is rearranged on output: Sat 07 Oct 95 becomes Sat,07-Oct-95.
  session.sessionDate = "Sat 07 Oct 95";
  session.sessionTime = "14:05:00";
  session.listFileName = " VIP.CTL ";
  EXPECT_EQ(expandMacros(GetParam().line, config, session), GetParam().expected);
}

// Macro letters work in either case. A doubled @ gives one, a lone @ at the end is dropped, and an
// unknown letter leaves a visible error text. @N and @C lose the outer blanks of their values,
// while @L keeps the blank behind Smith.
INSTANTIATE_TEST_SUITE_P(
    Table, ExpandMacrosTest,
    ::testing::Values(MacroCase{"Caller @N logged on @D at @T",
                                "Caller John Smith logged on Sat,07-Oct-95 at 14:05:00"},
                      MacroCase{"@@ and @x", "@ and <MACRO ERROR= @x>"},
                      MacroCase{"mail me@", "mail me"},
                      MacroCase{"@f/@l/@b/@s/@c", "John/Smith /The Board/Joe Sysop/VIP.CTL"},
                      MacroCase{"   indented", "indented"}, MacroCase{"     ", ""},
                      MacroCase{"%", "%"}));

TEST(ExpandMacros, LastNameOfANameWithoutBlankIsItsFirstFifteen) {
  ProgramConfig config;
  CallerSession session;
  session.callerName = "Abcdefghijklmnopqrst";
  // With no blank to split at, the last name is the first 15 of the 20 letters, while @F gives all
  // of them.
  EXPECT_EQ(expandMacros("@L", config, session), "Abcdefghijklmno");
  EXPECT_EQ(expandMacros("@F", config, session), "Abcdefghijklmnopqrst");
}

TEST(ExpandMacros, ControlCharactersInValuesBecomeBlanks) {
  // A caller name typed at login must not forge a control line such as INTL.
  ProgramConfig config;
  CallerSession session;
  session.callerName = "\x01INTL 1:1/1 2:2/2\rEvil";
  // \x01 and the carriage return become blanks; the one at the start is then trimmed with the
  // line.
  EXPECT_EQ(expandMacros("@N", config, session), "INTL 1:1/1 2:2/2 Evil");
  // Two blanks: the template's own and the one that replaced \x01, which counts as part of the
  // first name.
  EXPECT_EQ(expandMacros("x @F", config, session), "x  INTL");
}

TEST(ParseNodeText, ReadsTheFourParts) {
  struct Case {
    const char* text;
    NetAddress expected;
  } cases[] = {
      {"2:280/5", {2, 280, 5, 0}},
      {"2:280/5.7", {2, 280, 5, 7}},
      {" 2 : 280 / 5 . 7 ", {2, 280, 5, 7}},
      {"280/5", {0, 0, 5, 0}},
      {"", {0, 0, 0, 0}},
      {"x:y/z.w", {0, 0, 0, 0}},
  };
  // A part that is absent or not a number reads as 0, and blanks are skipped. Without a colon the
  // 280 of 280/5 is not taken as the net, so only the node is filled.
  for (const Case& c : cases) {
    EXPECT_EQ(parseNodeText(c.text), c.expected) << c.text;
  }
}

TEST(Crc32OfUpperText, UpperCasesBeforeSumming) {
  // \x84 and \x8E are the small and capital a-umlaut of code page 437, so the upper-casing must go
  // beyond the ASCII letters.
  EXPECT_EQ(crc32OfUpperText("abc\x84"), crc32OfUpperText("ABC\x8E"));
  EXPECT_EQ(crc32OfUpperText("ABC"), crc32Bytes("ABC", kCrc32Start));
}

}  // namespace
}  // namespace kelto
