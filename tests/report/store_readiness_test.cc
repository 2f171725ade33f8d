/*
 * Runs storeReadiness on real stores in a scratch directory and compares the one line a user would
 * read. The result has two parts: a problem, which stops a report, and a note, which is told while
 * the store still counts as ready. The tests damage a store step by step and watch on which side
 * of that border each damage falls. They also check that looking at a store which is not there
 * creates nothing.
 */
#include "report/store_readiness.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/hudson_base.h"
#include "msgbase/hudson/hudson_format.h"
#include "msgbase/jam/jam_base.h"
#include "platform/testing/test_platform.h"
#include "support/scratch_dir.h"

namespace kelto::testing {
namespace {

class StoreReadinessTest : public ::testing::Test {
 protected:
  StoreReadinessTest() { test.system.setEnv("KELTO_DRIVE_C", scratch.path()); }

  // The check line's text: the reason, or "ok" with its note.
  std::string check(const std::string& areaId) {
    // A problem hides the note. The note is shown in brackets behind ok, so a row can tell a ready
    // store with something to say from one with nothing to say.
    const StoreReadiness result = storeReadiness(test.platform, areaId);
    if (!result.problem.empty()) return result.problem;
    return result.note.empty() ? "ok" : "ok (" + result.note + ")";
  }

  // A Hudson base in C:\MSG\ of three messages on board 1, damaged first.
  void writeHudson(const std::function<void(fixtures::HudsonFiles&)>& damage = {}) {
    // The damage is done to the files in memory before they are written, so a row can change
    // several files at once. An empty function, the default, leaves the base sound.
    scratch.makeDirectory("MSG");
    fixtures::HudsonFiles files = fixtures::buildHudsonBase({{1}, {1}, {1}});
    if (damage) damage(files);
    ASSERT_TRUE(fixtures::writeHudsonFiles(scratch.path() + "MSG/", files));
  }

  ScratchDir scratch;
  TestPlatform test;
};

// Sets the 16-bit counter at `offset` of MSGINFO.BBS.
void setCounter(fixtures::HudsonFiles& files, size_t offset, uint16_t value) {
  // Low byte first: 4 is stored as 04 00. The caller must give an offset with two bytes left in
  // the file, as nothing here checks it.
  files.info[offset] = static_cast<char>(value & 0xFF);
  files.info[offset + 1] = static_cast<char>(value >> 8);
}

TEST_F(StoreReadinessTest, HudsonBaseIsCheckedByItsCheckerOnLinux) {
  const std::string host = ", host path " + scratch.path() + "MSG/";
  struct Case {
    const char* what;
    std::function<void(fixtures::HudsonFiles&)> damage;
    std::string areaId;
    std::string line;
  };
  // The border for Hudson: counters that claim more than the headers hold, or a wrong highest
  // number, are problems. Messages written but not yet counted are only a note, because the next
  // save mends them. The line gives the first finding in full and the number of the others.
  const Case cases[] = {
      {"sound", {}, "H001C:\\MSG\\", "ok"},
      {"another board, without messages", {}, "H200C:\\MSG", "ok"},
      {"the total", [](fixtures::HudsonFiles& f) { setCounter(f, 4, 4); }, "H001C:\\MSG\\",
       "MSGINFO.BBS: counts 4 messages, the headers hold 3" + host},
      {"the total and the board's count",
       [](fixtures::HudsonFiles& f) {
         // Two counters are wrong, the total (4 for 3 headers) and the count of board 1 (1 for 3),
         // so the line ends with 1 more.
         setCounter(f, 4, 4);
         setCounter(f, 6, 1);
       },
       "H001C:\\MSG\\",
       "MSGINFO.BBS: counts 4 messages, the headers hold 3 (and 1 more; keltomsg check lists "
       "them all)" +
           host},
      {"the highest, which counting the last would not mend",
       [](fixtures::HudsonFiles& f) { setCounter(f, 2, 2); }, "H001C:\\MSG\\",
       "MSGINFO.BBS: gives 2 as the highest number, but header 2 holds #3" + host},
      {"the last message left uncounted by a killed save",
       [](fixtures::HudsonFiles& f) {
         // Takes MSGINFO.BBS from a base of two messages while the other files hold three, which
         // is the state when a save stops before its last step, the counting. Header 2, counted
         // from 0, is message #3.
         f.info = fixtures::buildHudsonBase({{1}, {1}}).info;
       },
       "H001C:\\MSG\\",
       "ok (the next save mends what an interrupted save left: header 2 (#3) is not counted in "
       "MSGINFO.BBS)"},
      {"a header without its index entries, torn",
       [](fixtures::HudsonFiles& f) {
         // Also cuts the index back to two whole entries and leaves 5 bytes of a third in
         // MSGTOIDX.BBS. The torn entry is the finding told in full; the other two are only
         // counted.
         f.info = fixtures::buildHudsonBase({{1}, {1}}).info;
         f.index.resize(2 * hudson::kIndexEntrySize);
         f.toIndex.resize(2 * hudson::kToIndexEntrySize + 5);
       },
       "H001C:\\MSG\\",
       "ok (the next save mends what an interrupted save left: MSGTOIDX.BBS ends in 5 bytes of an "
       "entry cut short (and 2 more; keltomsg check lists them all))"},
      {"board 000", {}, "H000C:\\MSG\\", std::string(kHudsonBoardRule)},
      {"board abc", {}, "HabcC:\\MSG\\", std::string(kHudsonBoardRule)},
  };
  for (const Case& c : cases) {
    // Rewrites all files, since damage from the row before would otherwise add to this one.
    writeHudson(c.damage);
    EXPECT_EQ(check(c.areaId), c.line) << c.what;
  }
  ::remove((scratch.path() + "MSG/msgidx.bbs").c_str());
  EXPECT_EQ(check("H001C:\\MSG\\"), "inconsistent base (MSGIDX.BBS is missing)" + host);
  // Puts back the index removed above, so that the lock is the only thing wrong in the next check.
  writeHudson();
  test.files.failAlways(FileOp::kLock, "msginfo.bbs", errc::kLockViolation);
  EXPECT_EQ(check("H001C:\\MSG\\"), "locked by another program" + host);
}

TEST_F(StoreReadinessTest, HudsonDirectoryWithoutABaseIsOkWhenTheFirstReportCanMakeItOnLinux) {
  scratch.makeDirectory("EMPTY");
  // A plain file where the path needs a directory: no base can ever be made below it.
  scratch.write("FILE", "not a directory");
  const std::string noteOk = "ok (no base yet: the first report creates it)";
  EXPECT_EQ(check("H001C:\\EMPTY\\"), noteOk);
  // Two missing levels, NEW and BASE, are no obstacle as long as the existing directory above them
  // takes files.
  EXPECT_EQ(check("H001C:\\EMPTY\\NEW\\BASE\\"), noteOk);
  EXPECT_EQ(check("H001C:\\FILE\\BASE\\"),
            "no base yet, and it cannot be made: C:\\FILE is a file, not a directory, host path " +
                scratch.path() + "FILE");
  // Nothing maps X:, so there is no host path to show and the reason names the variable to set
  // instead.
  EXPECT_EQ(check("H001X:\\MSG\\"),
            "no base yet, and its directory cannot be made, set KELTO_DRIVE_X to the host "
            "directory of X:");
  test.files.failAlways(FileOp::kCheckWritable, "", errc::kAccessDenied);
  // NEW does not exist, so the host path shown is EMPTY, the nearest directory that does and the
  // one that would have to take the new one.
  EXPECT_EQ(check("H001C:\\EMPTY\\NEW\\"),
            "no base yet, and it cannot be made: the directory cannot be written (access denied), "
            "host path " +
                scratch.path() + "EMPTY/");
  // Nothing was made.
  EXPECT_FALSE(scratch.exists("EMPTY/msginfo.bbs"));
  // The check must only foresee that the directories can be made; making them is left to the first
  // report.
  EXPECT_FALSE(scratch.exists("EMPTY/NEW"));
}

TEST_F(StoreReadinessTest, JamAreaMustExistWholeAndSoundOnLinux) {
  std::unique_ptr<JamBase> base = JamBase::create(test.platform);
  base->setAreaPath("C:\\JAM\\VIPREP");
  ASSERT_TRUE(base->createBase(0, 0).ok());
  base.reset();
  EXPECT_EQ(check("JC:\\JAM\\VIPREP"), "ok");
  EXPECT_EQ(check("JC:\\JAM\\NOSUCH"),
            "the JAM area does not exist (C:\\JAM\\NOSUCH.JHR), host path " + scratch.path() +
                "JAM/NOSUCH.JHR");
  const std::string jdx = scratch.read("JAM/VIPREP.jdx");
  // The new area has no messages, so these 3 bytes are the whole torn entry. They are a note, as
  // the next save clears them.
  scratch.write("JAM/VIPREP.jdx", jdx + "abc");
  EXPECT_EQ(check("JC:\\JAM\\VIPREP"),
            "ok (the next save mends what an interrupted save left: .JDX ends in 3 bytes of an "
            "entry cut short)");
  // One whole index entry of 8 bytes. Its last four are the offset, low byte first: 10 27 00 00 is
  // 0x2710, or 10000, far behind the 1024 bytes of .JHR. The length must be given because the text
  // starts with a NUL, which would otherwise end it at once.
  scratch.write("JAM/VIPREP.jdx", jdx + std::string("\0\0\0\0\x10\x27\0\0", 8));
  // Damage inside the area: told, but a report still goes in after it.
  EXPECT_EQ(check("JC:\\JAM\\VIPREP"),
            "ok (keltomsg check tells damage that hinders no save: .JDX entry 0 (#1): points past "
            "the end of .JHR (offset 10000, .JHR holds 1024 bytes))");
  // A count above the index's entries stops the save, and /T.
  std::string jhr = scratch.read("JAM/VIPREP.jhr");
  // Raises the message count to 5 while the index holds one entry. The finding about entry 0 is
  // still told first, but now as a problem with a host path instead of a note.
  jhr[12] = 5;
  scratch.write("JAM/VIPREP.jhr", jhr);
  EXPECT_EQ(check("JC:\\JAM\\VIPREP"),
            ".JDX entry 0 (#1): points past the end of .JHR (offset 10000, .JHR holds 1024 "
            "bytes) (and 1 more; keltomsg check lists them all), host path " +
                scratch.path() + "JAM/VIPREP");
  ::remove((scratch.path() + "JAM/VIPREP.jdx").c_str());
  EXPECT_EQ(check("JC:\\JAM\\VIPREP"),
            "the JAM area is incomplete (C:\\JAM\\VIPREP.JDX is missing), host path " +
                scratch.path() + "JAM/VIPREP.JDX");
  EXPECT_FALSE(scratch.exists("JAM/NOSUCH.jhr"));
}

TEST_F(StoreReadinessTest, NetmailDirectoryMustExistTakeFilesAndHoldWholeMessagesOnLinux) {
  scratch.makeDirectory("NETMAIL");
  EXPECT_EQ(check("FC:\\NETMAIL"), "ok");
  EXPECT_EQ(check("FC:\\NOSUCH\\"),
            "the netmail directory does not exist, host path " + scratch.path() + "NOSUCH/");
  // A file of 20 bytes cannot hold the 190 bytes of a message header, so one broken message makes
  // the whole directory a problem.
  scratch.write("NETMAIL/3.MSG", std::string(20, 'x'));
  EXPECT_EQ(check("FC:\\NETMAIL\\"),
            "3.MSG: is 20 bytes long, shorter than a message header (190 bytes), host path " +
                scratch.path() + "NETMAIL/");
  ::remove((scratch.path() + "NETMAIL/3.MSG").c_str());
  // The broken message is removed first, so the line that follows can come only from this fault.
  test.files.failAlways(FileOp::kCheckWritable, "", errc::kAccessDenied);
  EXPECT_EQ(check("FC:\\NETMAIL\\"),
            "the netmail directory cannot be written (access denied), host path " + scratch.path() +
                "NETMAIL/");
  EXPECT_EQ(check("X:\\MSG"),
            "unknown message base type \"X\" (BASETYPE is H for a Hudson base, J for a JAM area)");
}

TEST_F(StoreReadinessTest, SaveCodesInWordsOnLinux) {
  struct Case {
    const char* areaId;
    uint16_t code;
    std::string reason;
  };
  const std::string root = scratch.path();
  // This test builds none of these stores: the words come from the area id and the code, and the
  // host path is worked out from the id even where nothing exists.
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
