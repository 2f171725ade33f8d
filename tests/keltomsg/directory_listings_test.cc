// Reading a netmail directory lists it once, however many messages it
// holds: each message's file is found by its name, in any case of it.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/fido_msg.h"
#include "keltomsg/keltomsg_harness.h"
#include "platform/testing/faulty_files.h"

namespace kelto::testing {
namespace {

TEST(DirectoryListings, ListShowAndCheckListTheDirectoryOnce) {
  KeltomsgHarness h;
  const std::string dir = h.dir("net");
  // Names as different programs write them, and gaps between the numbers.
  const char* const extensions[] = {".MSG", ".msg", ".Msg"};
  std::vector<fixtures::FidoMessageSpec> messages;
  for (uint16_t number = 2; number <= 600; number += 2) {
    messages.push_back({.number = number,
                        .text = "Number " + std::to_string(number) + "\r",
                        .fileName = std::to_string(number) + extensions[number % 3]});
  }
  messages.push_back({.number = 31999, .text = "Last\r"});
  ASSERT_TRUE(fixtures::writeFidoMessages(dir, messages));

  const std::vector<std::vector<std::string>> commands = {
      {"list", "F" + dir}, {"show", "F" + dir, "last"}, {"show", "F" + dir, "300"},
      {"check", "F" + dir}, {"--json", "list", "F" + dir}};
  for (const std::vector<std::string>& words : commands) {
    SCOPED_TRACE(words[0] + " " + words[1]);
    const int searches = h.test.files.calls(FileOp::kFindFirst);
    const size_t listings = h.test.realFiles.directoryListings();
    const KeltomsgRun run = h.run(words);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(h.test.files.calls(FileOp::kFindFirst) - searches, 1);
    EXPECT_EQ(h.test.realFiles.directoryListings() - listings, 1u);
  }
  // Every message was read, whatever the case of its name.
  const KeltomsgRun list = h.run({"list", "F" + dir});
  ASSERT_EQ(list.lines().size(), 1 + messages.size());
  EXPECT_EQ(list.lines()[1].substr(0, 6), "     2");
  EXPECT_EQ(list.lines().back().substr(0, 6), " 31999");
  EXPECT_EQ(h.run({"show", "F" + dir, "300"}).lines().back(), "  Number 300");
}

}  // namespace
}  // namespace kelto::testing
