/*
 * Checks the CRC of a user name and the search for it in the user index. A name is known when its
 * CRC equals either value of a record; letter case and a trailing blank make no difference. A
 * lookup gives false only for a name that a readable index lacks. An index that cannot be opened
 * gives true with a report, and one that cannot be read gives true with the error filled in.
 */
#include "detect/user_index.h"

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "detect/detect_harness.h"
#include "fixtures/user_index.h"

namespace kelto {
namespace {

using testing::DetectHarness;

// The equal values for both spellings show that case is folded before the CRC is taken. The loop
// then compares with the fixture's own calculation, the empty name included.
TEST(UserNameCrcTest, MatchesKnownVectorAndTheBitwiseFixture) {
  EXPECT_EQ(userNameCrc("abc"), 0x5C7CFCB7u);
  EXPECT_EQ(userNameCrc("ABC"), 0x5C7CFCB7u);
  for (const char* name : {"", "John Doe", "j\x84rg m\x81ller", "\x82t\x94", "Zz \xFF\x01"})
    EXPECT_EQ(userNameCrc(name), fixtures::indexNameCrc(name)) << name;
}

TEST(UserNameCrcTest, UpperCasesOnlyAsciiAndFourNationalLetters) {
  struct Case {
    const char* lower;
    const char* upper;
    bool same;
  } cases[] = {
      {"john doe", "JOHN DOE", true}, {"\x84", "\x8E", true},  // a diaeresis
      {"\x82", "\x90", true},                                  // e acute
      {"\x94", "\x99", true},                                  // o diaeresis
      {"\x81", "\x9A", true},                                  // u diaeresis
      {"\x87", "\x80", false},                                 // c cedilla is left alone
      {"\x86", "\x8F", false},                                 // a ring too
  };
  for (const Case& c : cases)
    EXPECT_EQ(userNameCrc(c.lower) == userNameCrc(c.upper), c.same) << c.lower;
}

TEST(UserIndexTest, FindsNamesByEitherValue) {
  DetectHarness h;
  // The three loose bytes are the start of 0x5C7CFCB7, the CRC of "abc", stored low byte first, so
  // a search that compared an incomplete record could take "abc" for known.
  h.writeRaFile("USERSIDX.BBS",
                fixtures::buildUserIndex({fixtures::userRecord("Jane Roe", "Sparky"),
                                          fixtures::userRecord("John Doe")}) +
                    std::string("\xB7\xFC\x7C", 3));  // a partial record is no record
  struct Case {
    const char* name;
    bool found;
  } cases[] = {
      {"John Doe ", true},                    // as cut from the log, with its trailing blank
      {"JANE roe", true},  {"sparky", true},  // second value only
      {"Jim Bob", false},  {"abc", false},    // its CRC begins the partial record
  };
  for (const Case& c : cases)
    EXPECT_EQ(isInUserIndex(h.platform, h.log, h.raConfig, c.name, &h.readError), c.found)
        << c.name;
  EXPECT_TRUE(h.screen.lines().empty());
  EXPECT_EQ(h.openHandles("usersidx.bbs"), 0);
}

TEST(UserIndexTest, LargeIndexIsReadInFewRequests) {
  DetectHarness h;
  std::vector<fixtures::UserIndexRecord> records;
  for (int i = 0; i < 5000; ++i)
    records.push_back(fixtures::userRecord("User " + std::to_string(i)));
  h.writeRaFile("USERSIDX.BBS", fixtures::buildUserIndex(records));
  // The first name stands in the last record and the second is missing, so both lookups go through
  // the whole index. The limit of 24 reads covers the two together.
  EXPECT_TRUE(isInUserIndex(h.platform, h.log, h.raConfig, "user 4999", &h.readError));
  EXPECT_FALSE(isInUserIndex(h.platform, h.log, h.raConfig, "user 5000", &h.readError));
  EXPECT_LE(h.files.calls(testing::FileOp::kRead, "usersidx.bbs"), 24);
}

TEST(UserIndexTest, EmptyIndexKnowsNobody) {
  DetectHarness h;
  h.writeRaFile("USERSIDX.BBS", "");
  EXPECT_FALSE(isInUserIndex(h.platform, h.log, h.raConfig, "John Doe", &h.readError));
}

TEST(UserIndexTest, MissingIndexIsReportedAndCountsAsFoundOnLinux) {
  DetectHarness h;
  EXPECT_TRUE(isInUserIndex(h.platform, h.log, h.raConfig, "John Doe", &h.readError));
  const std::string reason = "Reason: no such file, host path " + h.dir.path() + "ra/usersidx.bbs";
  ASSERT_EQ(h.screen.lines().size(), 2u);
  EXPECT_EQ(h.screen.lines()[0].text, "!  Error opening User Index - No Validation");
  EXPECT_EQ(h.screen.lines()[0].attribute, 12);
  EXPECT_EQ(h.screen.lines()[1].text, "!  " + reason);
  EXPECT_EQ(h.screen.attribute(), 3);
  EXPECT_EQ(h.log.lines,
            (std::vector<std::string>{"Error opening User Index - No Validation", reason}));
}

TEST(UserIndexTest, ReadFailureAfterOpenIsGivenBackForTheStopOnLinux) {
  DetectHarness h;
  h.writeUserIndex({"John Doe"});
  h.files.failCall(testing::FileOp::kRead, "usersidx.bbs", 1, errc::kAccessDenied);
  RuntimeError error;
  // The result is true here as well, so a caller has to check the error before relying on the
  // answer. Nothing is printed; reporting is left to the caller.
  EXPECT_TRUE(isInUserIndex(h.platform, h.log, h.raConfig, "John Doe", &error));
  EXPECT_EQ(error.code, errc::kAccessDenied);
  EXPECT_TRUE(h.screen.lines().empty());
  // The path ends in the name as the directory has it, in capitals, while the report on a missing
  // index shows the small letters that were asked for.
  EXPECT_THAT(runtimeErrorText(h.platform.files, error),
              ::testing::AllOf(::testing::StartsWith("Runtime error 5 at user index read: /"),
                               ::testing::EndsWith("/ra/USERSIDX.BBS")));
  EXPECT_EQ(h.openHandles("usersidx.bbs"), 0);
}

}  // namespace
}  // namespace kelto
