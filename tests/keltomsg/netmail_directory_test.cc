// Reading a netmail directory lists it once, however many messages it
// holds: each message's file is found by its name, in any case of it. In
// memory, as the fuzz targets hold one, it reads as on the disk.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/fido_msg.h"
#include "keltomsg/keltomsg.h"
#include "keltomsg/keltomsg_harness.h"
#include "platform/testing/faulty_files.h"
#include "platform/testing/memory_files.h"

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

  const std::vector<std::vector<std::string>> commands = {{"list", "F" + dir},
                                                          {"show", "F" + dir, "last"},
                                                          {"show", "F" + dir, "300"},
                                                          {"check", "F" + dir},
                                                          {"--json", "list", "F" + dir}};
  for (const std::vector<std::string>& words : commands) {
    SCOPED_TRACE(words[0] + " " + words[1]);
    const int searches = h.test.files.calls(FileOp::kFindFirst);
    const size_t listings = h.test.realFiles.directoryListings();
    const KeltomsgRun run = h.run(words);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(h.test.files.calls(FileOp::kFindFirst) - searches, 1);
    // At most once: the runs share one Files here, which may still hold the
    // listing an earlier command read.
    EXPECT_LE(h.test.realFiles.directoryListings() - listings, 1u);
  }
  // Every message was read, whatever the case of its name.
  const KeltomsgRun list = h.run({"list", "F" + dir});
  ASSERT_EQ(list.lines().size(), 1 + messages.size());
  EXPECT_EQ(list.lines()[1].substr(0, 6), "     2");
  EXPECT_EQ(list.lines().back().substr(0, 6), " 31999");
  EXPECT_EQ(h.run({"show", "F" + dir, "300"}).lines().back(), "  Number 300");
}

TEST(DirectoryListings, DirectoryInMemoryReadsAsOnDisk) {
  MemoryFiles memory;
  const std::string dir = "C:\\NET\\";
  memory.contents[dir + "2.MSG"] = fixtures::buildFidoMessage({.number = 2, .text = "Two\r"});
  memory.contents[dir + "3.msg"] = fixtures::buildFidoMessage({.number = 3, .text = "Three\r"});
  memory.contents[dir + "README"] = "not a message";
  memory.contents[dir + "OLD\\4.MSG"] = fixtures::buildFidoMessage({.number = 4});
  FaultyFiles files(memory);
  TestPlatform test;
  Platform platform{files, test.system, test.screen, test.keyboard};
  auto run = [&](const std::vector<std::string>& words) {
    RecordingOutput out, err;
    const int code = runKeltomsg(platform, out, err, words);
    return std::pair{code, out.text + err.text};
  };
  const auto [listed, list] = run({"list", "F" + dir});
  EXPECT_EQ(listed, 0) << list;
  EXPECT_NE(list.find("\n     2  "), std::string::npos) << list;
  EXPECT_NE(list.find("\n     3  "), std::string::npos) << list;
  EXPECT_EQ(list.find("\n     4  "), std::string::npos) << list;
  EXPECT_EQ(run({"show", "F" + dir, "3"}).second.substr(0, 11), "Message #3\n");
  EXPECT_EQ(run({"check", "F" + dir}), (std::pair<int, std::string>{0, "F" + dir + ": sound\n"}));
  EXPECT_EQ(run({"check", "FC:\\NOSUCH\\"}).first, 2);
  EXPECT_EQ(files.calls(FileOp::kFindFirst), 4);  // one scan each
}

}  // namespace
}  // namespace kelto::testing
