// The netmail checker on directories damaged from a table: message files
// cut short, texts without their end, two names for one message, and the
// work files of saves that never ended.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "fixtures/fido_msg.h"
#include "msgbase/damage_table.h"
#include "msgbase/netmail/fido_msg_dir_check.h"

namespace kelto {
namespace {

using testing::Lines;

constexpr const char* kDir = "C:\\NET\\";

// The problems a check of the directory, holding the sound messages 1.msg
// and 2.msg and the files `extra` (name and bytes), finds; `failedOpen`
// names a file that cannot be opened once the directory is scanned. (Names
// in lower case: a message's record is its file's name as the files give
// it back.)
Lines checkDirectory(const std::map<std::string, std::string>& extra,
                     const std::string& failedOpen = "") {
  testing::MemoryPlatform test;
  for (uint16_t number : {1, 2}) {
    const fixtures::FidoMessageSpec message{.number = number, .text = "Hello\r"};
    test.memory.contents[kDir + std::to_string(number) + ".msg"] =
        fixtures::buildFidoMessage(message);
  }
  for (const auto& [name, bytes] : extra) test.memory.contents[kDir + name] = bytes;
  auto dir = FidoMsgDir::create(test.platform);
  dir->setAreaPath(kDir);
  EXPECT_EQ(dir->openReadOnly().code(), 0);
  if (!failedOpen.empty()) {
    test.files.failAlways(testing::FileOp::kOpen, failedOpen, errc::kAccessDenied);
  }
  CheckProblems problems;
  EXPECT_EQ(checkFidoMsgDir(*dir, problems).code(), 0);  // a message is a problem of its own
  return testing::problemLines(problems);
}

TEST(FidoMsgDirCheckTest, SoundDirectoryHasNoProblem) { EXPECT_EQ(checkDirectory({}), Lines{}); }

TEST(FidoMsgDirCheckTest, TellsEachDamagedMessage) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> extra;
    Lines told;
  };
  const std::string whole = fixtures::buildFidoMessage({.number = 3, .text = "Hi\r"});
  const Case cases[] = {
      {"shorter than a header",
       {{"3.msg", whole.substr(0, 100)}},
       {"3.msg: is 100 bytes long, shorter than a message header (190 bytes)"}},
      {"no zero byte",
       {{"3.msg", fixtures::buildFidoMessage({.number = 3, .terminated = false})}},
       {"3.msg: has no zero byte at the end of its text"}},
      {"one name to DOS",
       {{"3.MSG", whole}, {"3.msg", whole}},
       {"message 3: 3.MSG and 3.msg are one name to DOS"}},
      {"work file of a save that never ended",
       {{"kelto-00000001.tmp", whole}},
       {"kelto-00000001.tmp: is the work file of a save that never ended -> removes it"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(checkDirectory(c.extra), c.told);
  }
}

TEST(FidoMsgDirCheckTest, MessageThatCannotBeOpenedIsAProblemOfItsOwn) {
  EXPECT_EQ(checkDirectory({}, "2.msg"), Lines{"2.msg: cannot be opened"});
}

}  // namespace
}  // namespace kelto
