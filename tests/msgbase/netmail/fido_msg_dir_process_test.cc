// Several processes saving into one netmail directory at once.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "msgbase/netmail/fido_msg_dir.h"
#include "platform/posix_files.h"
#include "platform/testing/test_platform.h"
#include "support/child_process.h"
#include "support/scratch_dir.h"

namespace kelto {
namespace {

constexpr int kWriters = 8;
constexpr int kMessagesEach = 50;

std::string bodyOf(const std::string& writer, int message) {
  return "writer " + writer + " message " + std::to_string(message);
}

// args: directory, writer id. Saves kMessagesEach messages, each through its
// own open, as separate runs of Kelto would.
KELTO_CHILD(netmail_writer) {
  testing::TestPlatform test;
  for (int i = 0; i < kMessagesEach; ++i) {
    FidoMsgDir dir(test.platform);
    dir.setAreaPath(args[0]);
    if (dir.open().code() != 0) return 2;
    dir.setMailType(MailType::kNet);
    dir.beginNewMessage();
    dir.setOrig(NetAddress{2, 280, 5, 1});
    dir.setDest(NetAddress{2, 280, 7, 0});
    dir.writeLine(bodyOf(args[1], i));
    dir.setFrom("Kelto " + args[1]);
    Status saved = dir.saveNewMessage();
    if (!saved.ok()) {
      std::fprintf(stderr, "writer %s message %d: save failed with %u\n", args[1].c_str(), i,
                   saved.code());
      return 3;
    }
  }
  return 0;
}

TEST(FidoMsgDirProcesses, EightWritersLoseAndOverwriteNothing) {
  testing::ScratchDir scratch;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w)
    children.push_back(testing::spawnChild("netmail_writer", {scratch.path(), std::to_string(w)}));
  for (pid_t child : children) EXPECT_EQ(testing::waitChild(child), 0);

  std::set<int> numbers;
  std::set<std::string> bodies;
  for (const auto& entry : std::filesystem::directory_iterator(scratch.path())) {
    std::string name = entry.path().filename().string();
    ASSERT_TRUE(name.size() > 4 && name.substr(name.size() - 4) == ".msg") << name;  // no work file
    numbers.insert(std::stoi(name));
    std::string bytes = scratch.read(name);
    ASSERT_GT(bytes.size(), 190u) << name;
    // The body's own line: the last line before the zero byte.
    std::string text = bytes.substr(190);
    ASSERT_EQ(text.back(), '\0') << name;
    size_t end = text.size() - 2;  // the CR before the zero byte
    size_t start = text.rfind('\r', end - 1) + 1;
    std::string body = text.substr(start, end - start);
    std::string writer = body.substr(7, body.find(' ', 7) - 7);
    EXPECT_EQ(bytes.substr(0, 7 + writer.size()), "Kelto " + writer + '\0') << name;
    bodies.insert(body);
  }
  EXPECT_EQ(numbers.size(), static_cast<size_t>(kWriters * kMessagesEach));
  EXPECT_EQ(*numbers.begin(), 2);  // 1 stays free for a tosser
  EXPECT_EQ(bodies.size(), static_cast<size_t>(kWriters * kMessagesEach));
  for (int w = 0; w < kWriters; ++w) {
    for (int i = 0; i < kMessagesEach; ++i)
      EXPECT_TRUE(bodies.count(bodyOf(std::to_string(w), i))) << w << " " << i;
  }
}

}  // namespace
}  // namespace kelto
