/*
 * Checks the text helpers on fixed inputs, mostly from tables that pair an input with its exact
 * result, and touches neither files nor shared state. Many rows sit at a limit: the neighbours of
 * the letter ranges, the ends of the 32-bit range, empty text and the 255 characters a result can
 * hold.
 */
#include "shared/text_helpers.h"

#include <gtest/gtest.h>

#include <string>

namespace kelto {
namespace {

// The characters '@', '[', '`' and '{' stand right beside the letter ranges, so a limit that is
// off by one would change them.
TEST(TextHelpersTest, CaseChangesTouchOnlyAsciiLetters) {
  EXPECT_EQ(toLowerAscii('A'), 'a');
  EXPECT_EQ(toLowerAscii('Z'), 'z');
  EXPECT_EQ(toLowerAscii('@'), '@');
  EXPECT_EQ(toLowerAscii('['), '[');
  for (int c = 128; c < 256; ++c)
    EXPECT_EQ(toLowerAscii(static_cast<char>(c)), static_cast<char>(c));
  // 84h is a-umlaut, 8Eh A-umlaut in code page 437.
  EXPECT_EQ(upperCaseAscii("ab\x84z{`"), "AB\x84Z{`");
}

TEST(TextHelpersTest, TextToLongReadsDecimalAndHexAndRejectsTheRest) {
  // Decimal input must fit a signed 32-bit number, while hex may fill all 32 bits, so "$FFFFFFFF"
  // reads as -1 and one digit more is refused. Spaces around the number are allowed, but a tab is
  // not.
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {
      {"  42 ", 42},
      {"$1F", 31},
      {"$1f", 31},
      {"-7", -7},
      {"+12", 12},
      {"12a", 0},
      {"", 0},
      {"   ", 0},
      {"99999999999", 0},
      {"2147483647", 2147483647},
      {"2147483648", 0},
      {"-2147483648", INT32_MIN},
      {"$FFFFFFFF", -1},
      {"$100000000", 0},
      {"-$10", -16},
      {"$", 0},
      {"-", 0},
      {"1 2", 0},
      {"\t5", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(textToLong(c.text), c.value) << '"' << c.text << '"';

  // textToLong() gives 0 both for "0" and for bad text. readLong() tells them apart by its result,
  // and it overwrites the 99 with 0 when it fails.
  int32_t value = 99;
  EXPECT_FALSE(readLong("x", &value));
  EXPECT_EQ(value, 0);
  EXPECT_TRUE(readLong(" 0 ", &value));
}

TEST(TextHelpersTest, ControlCharactersAndTheCodesAMessageMustNotHold) {
  using namespace std::string_literals;
  // The s suffix keeps the text behind the embedded zero. The literal is split after \x01 because
  // the following 'c' would otherwise be read as another hex digit.
  EXPECT_EQ(blankControls("a\0b\x01"
                          "c\x1b[2J\x1f\x7f\x80"s),
            "a b c [2J \x7f\x80");
  // A control line keeps its leading ^A; ESC and TAB stay for the reader.
  EXPECT_EQ(messageSafeText("\x01"
                            "PID\0\x01x\ry\nz\x1a\x1b\t!"s),
            "\x01"
            "PID  x y z \x1b\t!");
  EXPECT_EQ(messageSafeText(""), "");
}

TEST(TextHelpersTest, LongToTextHasNoPadding) {
  EXPECT_EQ(longToText(0), "0");
  EXPECT_EQ(longToText(-7), "-7");
  // The magnitude of INT32_MIN does not fit an int32_t, so the sign cannot simply be dropped by
  // negating the value.
  EXPECT_EQ(longToText(INT32_MIN), "-2147483648");
}

// Text longer than the width keeps its first characters on either side of padding: "1995" at width
// 2 becomes "19".
TEST(TextHelpersTest, PaddingCutsFromTheFront) {
  const struct {
    ShortText got;
    const char* want;
  } cases[] = {
      {padLeft("7", '0', 2), "07"},         {padLeft("1995", '0', 2), "19"},
      {padLeft("", ' ', 3), "   "},         {padLeft("abc", '0', 0), ""},
      {padRight("abcdef", '.', 4), "abcd"}, {padRight("ab", '.', 4), "ab.."},
      {padRight("ab", '.', 2), "ab"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
  EXPECT_EQ(padRight("x", ' ', 300).length(), 255u);
}

TEST(TextHelpersTest, StripAndSearch) {
  EXPECT_EQ(stripLeading("00120", '0'), "120");
  EXPECT_EQ(stripTrailing("00120", '0'), "0012");
  EXPECT_EQ(stripBoth("  a b  ", ' '), "a b");
  EXPECT_EQ(stripBoth("    ", ' '), "");
  // Positions count from 1, so the second backslash of "C:\\A\\B" is at 5, and 0 is free to mean
  // that the character is absent.
  EXPECT_EQ(lastCharPosition('\\', "C:\\A\\B"), 5u);
  EXPECT_EQ(lastCharPosition('\\', "ABC"), 0u);
  EXPECT_EQ(lastCharPosition('\\', ""), 0u);
}

// Empty text stays empty, since a backslash alone would turn "no directory" into the root. A
// closing '/' counts as a separator too.
TEST(TextHelpersTest, BackslashIsAppendedOnlyWhereMissing) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"C:\\MSG", "C:\\MSG\\"}, {"C:\\MSG\\", "C:\\MSG\\"}, {"/srv/msg/", "/srv/msg/"}, {"", ""}};
  for (const auto& c : cases) {
    ShortText path(c.in);
    appendBackslash(path);
    EXPECT_EQ(path, c.out);
    EXPECT_EQ(withBackslash(c.in), c.out);
  }
}

// Words count from 1, and a number outside the text gives "". Semicolons separate words, but the
// one directly before a word stays with it, so ";;x" gives ";x".
TEST(TextHelpersTest, ExtractWordKeepsTheSemicolonBeforeAWord) {
  const struct {
    const char* text;
    size_t n;
    const char* want;
  } cases[] = {
      {"one two;three", 1, "one"},
      {"one two;three", 2, "two"},
      {"one two;three", 3, ";three"},
      {"one two;three", 4, ""},
      {"  \tlead  trail  ", 1, "lead"},
      {"  \tlead  trail  ", 2, "trail"},
      {";;x", 1, ";x"},
      {"a ;b", 2, ";b"},
      {"", 1, ""},
      {"abc", 0, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(extractWord(c.text, c.n), c.want) << '"' << c.text << "\" n=" << c.n;
}

}  // namespace
}  // namespace kelto
