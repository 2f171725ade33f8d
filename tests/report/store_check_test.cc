/*
 * Runs checkStore against real files in a scratch directory and compares the full sentence it
 * returns, where an empty one means the store can be used. Area ids are written with DOS paths on
 * drive C:, which the fixture maps to the scratch directory, so the reasons can name both the DOS
 * file and the host path. The last test needs no store: it turns the codes of a failed save into
 * words.
 */
#include "report/store_check.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/hudson_base.h"
#include "msgbase/jam/jam_base.h"
#include "platform/testing/test_platform.h"
#include "support/scratch_dir.h"

namespace kelto::testing {
namespace {

class StoreCheckTest : public ::testing::Test {
 protected:
  // Without this mapping C: would lead to no host directory. The scratch directory is declared
  // before the platform, so it already exists here and is destroyed after it.
  StoreCheckTest() { test.system.setEnv("KELTO_DRIVE_C", scratch.path()); }

  std::string check(const std::string& areaId) { return checkStore(test.platform, areaId); }

  // A Hudson base of two messages on board 1 in C:\MSG\, with the 16-bit
  // counter at `offset` of MSGINFO.BBS set to `value` (offset < 0: as built).
  void writeHudson(int offset = -1, uint8_t value = 0) {
    scratch.makeDirectory("MSG");
    // A failed ASSERT leaves only this helper, not the test that called it, so the checks that
    // follow would still run.
    ASSERT_TRUE(fixtures::writeHudsonBase(scratch.path() + "MSG/", {{1}, {1}}));
    if (offset < 0) return;
    std::string info = scratch.read("MSG/msginfo.bbs");
    // The counter is stored low byte first. Clearing the high byte makes it exactly `value`, so
    // this helper can set 0 to 255.
    info[static_cast<size_t>(offset)] = static_cast<char>(value);
    info[static_cast<size_t>(offset) + 1] = 0;
    scratch.write("MSG/msginfo.bbs", info);
  }

  ScratchDir scratch;
  TestPlatform test;
};

TEST_F(StoreCheckTest, HudsonBaseNeedsItsFilesItsCountersAndAValidBoard) {
  const std::string inconsistent = "inconsistent base (counters disagree with the records: ";
  const std::string host = ", host path " + scratch.path() + "MSG/";
  struct Case {
    const char* what;
    int offset;     // of the counter changed, -1 none
    uint8_t value;
    std::string areaId;
    std::string reason;
  };
  // Each damaged row puts one counter at odds with the two indexed messages: offset 4 holds the
  // total, 2 the highest number, 6 the count of board 1. Board 200 has no messages and is still
  // valid, and a path without its last backslash works too.
  const Case cases[] = {
      {"sound", -1, 0, "H001C:\\MSG\\", ""},
      {"board 200, empty", -1, 0, "H200C:\\MSG", ""},
      {"total", 4, 3, "H001C:\\MSG\\",
       inconsistent + "MSGINFO.BBS counts 3 messages, MSGIDX.BBS holds 2)" + host},
      {"highest", 2, 1, "H001C:\\MSG\\",
       inconsistent + "MSGINFO.BBS's highest number is 1, MSGIDX.BBS holds 2)" + host},
      {"board count", 6, 1, "H001C:\\MSG\\",
       inconsistent + "MSGINFO.BBS counts 1 messages on board 1, MSGIDX.BBS holds 2)" + host},
      {"board 000", -1, 0, "H000C:\\MSG\\", std::string(kHudsonBoardRule)},
      {"board abc", -1, 0, "HabcC:\\MSG\\", std::string(kHudsonBoardRule)},
      {"no base", -1, 0, "H001C:\\EMPTY\\",
       "no Hudson base there (no MSGINFO.BBS), host path " + scratch.path() + "EMPTY/"},
  };
  scratch.makeDirectory("EMPTY");
  for (const Case& c : cases) {
    // Builds the base anew for every row, so a counter changed by one row does not reach the next.
    writeHudson(c.offset, c.value);
    EXPECT_EQ(check(c.areaId), c.reason) << c.what;
  }
  ::remove((scratch.path() + "MSG/msgidx.bbs").c_str());
  EXPECT_EQ(check("H001C:\\MSG\\"),
            "inconsistent base (files missing, or their sizes disagree)" + host);
  // Nothing was made where no base stood.
  EXPECT_FALSE(scratch.exists("EMPTY/msginfo.bbs"));
}

TEST_F(StoreCheckTest, JamAreaMustExistWhole) {
  std::unique_ptr<JamBase> base = JamBase::create(test.platform);
  base->setAreaPath("C:\\JAM\\VIPREP");
  ASSERT_TRUE(base->createBase(0, 0).ok());
  // Destroys the object that made the area before the checks look at its files.
  base.reset();
  EXPECT_EQ(check("JC:\\JAM\\VIPREP"), "");
  EXPECT_EQ(check("JC:\\JAM\\NOSUCH"), "the JAM area does not exist (C:\\JAM\\NOSUCH.JHR), host path " +
                                           scratch.path() + "JAM/NOSUCH.JHR");
  ::remove((scratch.path() + "JAM/VIPREP.jdx").c_str());
  // The .JHR alone is not enough: with the index gone the area counts as incomplete, and the
  // reason names the file that is missing.
  EXPECT_EQ(check("JC:\\JAM\\VIPREP"),
            "the JAM area is incomplete (C:\\JAM\\VIPREP.JDX is missing), host path " +
                scratch.path() + "JAM/VIPREP.JDX");
  EXPECT_FALSE(scratch.exists("JAM/NOSUCH.jhr"));
}

TEST_F(StoreCheckTest, NetmailDirectoryMustExistAndTakeFiles) {
  scratch.makeDirectory("NETMAIL");
  EXPECT_EQ(check("FC:\\NETMAIL"), "");
  EXPECT_EQ(check("FC:\\NOSUCH\\"), "the netmail directory does not exist, host path " +
                                        scratch.path() + "NOSUCH/");
  // The fault stays in force until the test ends. The last check still gets the message about the
  // type, so an unknown letter is refused before the directory's state matters.
  test.files.failAlways(FileOp::kCheckWritable, "", errc::kAccessDenied);
  EXPECT_EQ(check("FC:\\NETMAIL\\"),
            "the netmail directory cannot be written (access denied), host path " +
                scratch.path() + "NETMAIL/");
  EXPECT_EQ(check("X:\\MSG"),
            "unknown message base type \"X\" (BASETYPE is H for a Hudson base, J for a JAM area)");
}

TEST_F(StoreCheckTest, SaveCodesInWords) {
  struct Case {
    const char* areaId;
    uint16_t code;
    std::string reason;
  };
  const std::string root = scratch.path();
  // The same code can mean different things: 5 is a lock for Hudson and JAM, but for netmail it
  // means that no message number was free. The host path is the directory for Hudson and netmail,
  // the .JHR file for JAM.
  const Case cases[] = {
      {"H001C:\\MSG\\", 5, "locked by another program, host path " + root + "MSG/"},
      {"H001C:\\MSG\\", 5000,
       "inconsistent base (counters disagree with the records), host path " + root + "MSG/"},
      {"H001C:\\MSG\\", 101, "disk full, host path " + root + "MSG/"},
      {"JC:\\JAM\\A", 5, "locked by another program, host path " + root + "JAM/A.JHR"},
      {"FC:\\NET\\", 5, "no free message number could be taken, host path " + root + "NET/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(storeFailureReason(test.files, c.areaId, StoreStep::kSave, c.code), c.reason)
        << c.areaId << " " << c.code;
  }
}

}  // namespace
}  // namespace kelto::testing
