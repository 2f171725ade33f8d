#include "detect/control_list.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "detect/detect_harness.h"
#include "shared/cp437.h"
#include "shared/text_helpers.h"

namespace kelto {
namespace {

using testing::DetectHarness;

ListCheck check(DetectHarness& h, int pass = 1, RuntimeError* readError = nullptr) {
  RuntimeError unused;
  return checkControlList(h.platform, h.log, h.options, h.environment, h.session, pass,
                          readError != nullptr ? readError : &unused);
}

TEST(ControlListTest, NameMatchesWholeTrimmedLineInAnyCase) {
  struct Case {
    const char* caller;
    std::string listBytes;
    bool found;
  } cases[] = {
      {"John Doe ", "Jim Bob\r\njohn doe\r\n", true},
      {"John Doe ", "\t  JOHN DOE \x01\r\n", true},
      // Runs of blanks and tabs inside a name are one blank, on either side.
      {"John Doe ", "John  Doe\r\n", true},
      {"John Doe ", "John\tDoe\r\n", true},
      {"John \t Doe ", "john doe\r\n", true},
      {"John Doe ", "JohnDoe\r\n", false},
      {"John Doe ", "\xEF\xBB\xBFJohn Doe\r\n", true},  // a UTF-8 byte-order mark
      {"John Doe ", "\xEF\xBB\xBFJim Bob\r\n\xEF\xBB\xBFJohn Doe\r\n", false},  // only first
      {"John Doe ", "John\r\n", false},                                         // first name only
      {";Hacker ", ";hacker\r\n", true},                      // no comments in a list
      {"J\x94rg M\x81ller ", "j\x99rg m\x9aller\r\n", true},  // national letters
      {"J\x99rg M\x9Aller ", "j\x94rg m\x81ller\r\n", true},
      {"Jos\x82 ", "JOSE\r\n", true},   // e acute upper-cases to E
      {"\xE1rn ", "\xE1RN\r\n", true},  // beyond A5h: unchanged
      {"\xE1rn ", "\xE2RN\r\n", false},
      {"Fran\x87ois ", "FRAN\x80OIS\r\n", true},
      {"John Doe ", "", false},
      {"John Doe ", "Jim Bob\nJohn Doe\n", true},                    // LF-only line ends
      {"John Doe ", "Jim Bob\rJohn Doe", true},                      // CR only, no final end
      {"John Doe ", "Jim Bob\r\n\x1AJohn Doe\r\n", false},           // Ctrl-Z ends the file
      {"John Doe ", std::string(300, 'x') + "John Doe\r\n", false},  // cut, not split
  };
  for (const Case& c : cases) {
    DetectHarness h;
    h.writeRaFile("VIP.CTL", c.listBytes);
    h.session.callerName = c.caller;
    EXPECT_EQ(check(h), c.found ? ListCheck::kFound : ListCheck::kNotFound) << c.listBytes;
    EXPECT_EQ(h.openHandles("VIP.CTL"), 0);
    EXPECT_EQ(h.session.listFileName, h.dir.path() + "ra/VIP.CTL");
  }
}

TEST(ControlListTest, ShowsScanningAndTheFinding) {
  DetectHarness h;
  h.writeVipList({"John Doe"});
  h.session.callerName = "John Doe ";
  EXPECT_EQ(check(h), ListCheck::kFound);
  ASSERT_EQ(h.screen.lines().size(), 2u);
  EXPECT_EQ(h.screen.lines()[0].text, "\xFE  Scanning " + h.dir.path() + "ra/VIP.CTL");
  EXPECT_EQ(h.screen.lines()[1].text, "\xFE  Yep, this is a VIP call!");
  EXPECT_EQ(h.screen.lines()[1].attribute, 11);
  EXPECT_EQ(h.screen.attribute(), 3);
  // The finding goes to the screen and not to the activity log.
  EXPECT_TRUE(h.log.lines.empty());
}

TEST(ControlListTest, SecondPassUsesTheSpecialListAsTypedOnLinux) {
  DetectHarness h;
  // A host name with a national letter in UTF-8 is kept byte for byte.
  h.dir.write(
      "lists/sp\xC3\xA4"
      "cial.ctl",
      "John Doe\r\n");
  h.writeVipList({});
  h.options.controlListPath = h.dir.path() +
                              "lists/sp\xC3\xA4"
                              "cial.ctl";
  h.session.callerName = "John Doe ";
  EXPECT_EQ(check(h, 1), ListCheck::kNotFound);
  EXPECT_FALSE(h.options.specialList);
  EXPECT_EQ(check(h, 2), ListCheck::kFound);  // names are found case-blind
  // Shown and kept as typed: upper-cased, a Linux path names another file.
  const ShortText upper(h.dir.path() +
                        "lists/sp\xC3\xA4"
                        "cial.ctl");
  EXPECT_TRUE(h.options.specialList);
  EXPECT_EQ(h.options.controlListPath, upper);
  EXPECT_EQ(h.session.listFileName, upper);
  EXPECT_EQ(h.screen.texts(),
            (std::vector<std::string>{"\xFE  Scanning " + h.dir.path() + "ra/VIP.CTL",
                                      "\xFE  Scanning " + upper.str(),
                                      "\xFE  User is in special check list!"}));
}

TEST(ControlListTest, LongSpecialListPathIsShownWhole) {
  DetectHarness h;
  // A path of 250 characters: longer than the line's text can hold after
  // the bullet and "Scanning ".
  const size_t fixed = h.dir.path().size() + std::string("lists//special.ctl").size();
  // Must hold before the subtraction below, which is unsigned and would wrap to a huge directory
  // name if the scratch path were too long.
  ASSERT_LT(fixed, 250u);
  const std::string relative = "lists/" + std::string(250 - fixed, 'd') + "/special.ctl";
  h.dir.write(relative, "John Doe\r\n");
  h.options.controlListPath = h.dir.path() + relative;
  ASSERT_EQ(h.options.controlListPath.size(), 250u);
  // With the switch already set, the first pass reads the named list. The expected screen line has
  // 262 characters: 12 for the bullet and "Scanning ", then the 250 of the path.
  h.options.specialList = true;
  h.session.callerName = "John Doe ";
  EXPECT_EQ(check(h), ListCheck::kFound);
  EXPECT_EQ(h.screen.texts().front(), "\xFE  Scanning " + h.options.controlListPath.str());
}

TEST(ControlListTest, UnopenableListIsShownAndLoggedOnLinux) {
  DetectHarness h;
  h.session.callerName = "John Doe ";
  EXPECT_EQ(check(h), ListCheck::kUnopenable);
  const std::string path = h.dir.path() + "ra/VIP.CTL";
  const std::string reason = "Reason: no such file, host path " + path;
  ASSERT_EQ(h.screen.lines().size(), 2u);
  EXPECT_EQ(h.screen.lines()[0].text, "!  Unable to open " + path);
  EXPECT_EQ(h.screen.lines()[0].attribute, 12);
  EXPECT_EQ(h.screen.lines()[1].text, "!  " + reason);
  EXPECT_EQ(h.screen.lines()[1].attribute, 12);
  EXPECT_EQ(h.screen.attribute(), 3);
  EXPECT_EQ(h.log.lines, (std::vector<std::string>{"Unable to open " + path, reason}));
}

TEST(ControlListTest, ReadFailureAfterOpenIsGivenBackForTheStopOnLinux) {
  DetectHarness h;
  h.writeVipList({"Jim Bob", "John Doe"});
  h.session.callerName = "John Doe ";
  h.files.failCall(testing::FileOp::kRead, "VIP.CTL", 1, errc::kAccessDenied);
  RuntimeError error;
  EXPECT_EQ(check(h, 1, &error), ListCheck::kReadFailed);
  EXPECT_EQ(error.code, errc::kAccessDenied);
  EXPECT_EQ(h.screen.texts().back(), "\xFE  Scanning " + h.environment.raDir + "VIP.CTL");
  EXPECT_THAT(runtimeErrorText(h.platform.files, error),
              ::testing::AllOf(::testing::StartsWith("Runtime error 5 at control list read: /"),
                               ::testing::EndsWith("/ra/VIP.CTL")));
  EXPECT_EQ(h.openHandles("VIP.CTL"), 0);
}

}  // namespace
}  // namespace kelto
