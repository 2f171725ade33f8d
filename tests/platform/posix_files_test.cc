/*
 * Tests the file layer for Linux against a real scratch directory that serves as drive C. Most
 * tests arrange the disk through ScratchDir or direct system calls, act through PosixFiles with
 * DOS paths, and look at the disk again, so that stored spellings show. Several count
 * directoryListings() before and after a call, because remembered names and listings must save
 * reads without ever giving a stale answer. The lock and unique-name tests also start a child
 * process, and marker files or its exit tell when its part is done. The path, pattern and errno
 * tables need no disk.
 */
#include "platform/posix_files.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/scratch_dir.h"

namespace kelto {
namespace {

using ::testing::ElementsAre;
using testing::ScratchDir;
using ::testing::StartsWith;

// Files with drive C mapped to the scratch directory.
class PosixFilesTest : public ::testing::Test {
 protected:
  // The lambda captures `this` and asks dir_ for its path when a drive is looked up. dir_ is
  // declared before files_, so it is built first and destroyed last; swapping the two would break
  // that. An empty answer means that the drive is not mapped.
  PosixFilesTest()
      : files_([this](char drive) { return drive == 'C' ? dir_.path() : std::string(); }) {}

  std::string readAll(FileHandle handle) {
    std::string out(4096, '\0');
    // Reads on from the handle's present position, with no seek, up to 4096 bytes. Tests call it
    // on a handle they have just opened.
    Result<uint32_t> n = files_.read(handle, out.data(), static_cast<uint32_t>(out.size()));
    EXPECT_TRUE(n.ok());
    out.resize(n.ok() ? *n : 0);
    return out;
  }

  ScratchDir dir_;
  PosixFiles files_;
};

TEST(DosPathTest, DriveLettersAndSeparatorsBecomeHostPaths) {
  // One mapping ends in a slash and the other does not; both must give exactly one separator
  // before the rest of the path.
  DriveLookup drives = [](char drive) -> std::string {
    if (drive == 'C') return "/srv/bbs/c";
    if (drive == 'D') return "/srv/d/";
    return {};
  };
  // Going up stops at the root of the drive: in the path with three "..", the first removes RA and
  // the others find nothing left to remove, so ETC still lands below /srv/bbs/c. Letters keep the
  // case they were given, since only text is converted and no directory is looked at.
  struct Case {
    const char* path;
    const char* host;  // null when it fails
    uint16_t code;
  } cases[] = {
      {"C:\\RA\\RA.LOG", "/srv/bbs/c/RA/RA.LOG", 0},
      {"c:\\ra\\ra.log", "/srv/bbs/c/ra/ra.log", 0},
      {"C:RA.LOG", "/srv/bbs/c/RA.LOG", 0},
      {"C:\\", "/srv/bbs/c/", 0},
      {"D:\\MAIL\\", "/srv/d/MAIL/", 0},
      {"C:\\RA\\.\\..\\..\\..\\ETC\\PASSWD", "/srv/bbs/c/ETC/PASSWD", 0},
      {"C:\\RA\\NODE1\\..\\RA.LOG", "/srv/bbs/c/RA/RA.LOG", 0},
      {"/srv/bbs/ra/RA.LOG", "/srv/bbs/ra/RA.LOG", 0},
      {"RA\\RA.LOG", "RA/RA.LOG", 0},
      {"E:\\RA.LOG", nullptr, errc::kPathNotFound},
      {"1:\\RA.LOG", nullptr, errc::kInvalidDrive},
      {"", nullptr, errc::kPathNotFound},
  };
  for (const Case& c : cases) {
    // Nothing on disk is consulted, so the host directories named in the table need not exist.
    Result<std::string> host = hostPathText(c.path, drives);
    if (c.host) {
      ASSERT_TRUE(host.ok()) << c.path;
      EXPECT_EQ(*host, c.host) << c.path;
    } else {
      // A null host marks a row that must fail. Its code separates a letter that is not mapped
      // (path not found) from a character that is no drive letter at all (invalid drive).
      EXPECT_EQ(host.code(), c.code) << c.path;
    }
  }
}

TEST(DosPathTest, WildcardsMatchEightThreeStyleIgnoringCase) {
  struct Case {
    const char* name;
    const char* pattern;
    bool matches;
  } cases[] = {
      {"5.msg", "*.MSG", true},
      {"12.MSG", "*.msg", true},
      {"5.msgx", "*.MSG", false},
      {"readme", "*.*", true},
      {"a.b.msg", "*.MSG", true},
      {"readme", "*", true},
      {"kelto.log", "*", false},
      {"KELTO.LOG", "kelto.log", true},
      {"kelto.log", "KELTO.LO", false},
      {"ab.jhr", "?.JHR", false},
      {"a.jhr", "??.JHR", true},
      {"msghdr.bbs", "MSG*.BBS", true},
      {"MSGHDR.BBS", "MSGHDRX.BBS", false},
      {"abcdefgh.x", "abc*z.x", true},  // "*" takes the rest of its part
  };
  for (const Case& c : cases) {
    EXPECT_EQ(matchesDosPattern(c.name, c.pattern), c.matches) << c.name << " vs " << c.pattern;
  }
}

TEST_F(PosixFilesTest, ComponentsAreFoundWhateverTheirCase) {
  dir_.write("ra/ra.log", "log text");
  Result<FileHandle> h = files_.open("C:\\RA\\RA.LOG", kModeReadDenyNone);
  ASSERT_TRUE(h.ok()) << h.code();
  EXPECT_EQ(readAll(*h), "log text");
  EXPECT_TRUE(files_.close(*h).ok());

  Result<std::string> host = files_.resolve("c:\\Ra\\Ra.Log");
  ASSERT_TRUE(host.ok());
  // resolve gives the spelling that is on disk, not the one asked for.
  EXPECT_EQ(*host, dir_.file("ra/ra.log"));
  // Host paths take the same case-blind lookup.
  host = files_.resolve(dir_.file("RA/RA.LOG"));
  ASSERT_TRUE(host.ok());
  EXPECT_EQ(*host, dir_.file("ra/ra.log"));
}

TEST_F(PosixFilesTest, MissingFileDirectoryAndDriveGiveTheirCodes) {
  dir_.makeDirectory("ra");
  EXPECT_EQ(files_.open("C:\\RA\\NONE.LOG", kModeReadDenyNone).code(), errc::kFileNotFound);
  // The missing part is the directory and not the last name, which is what tells code
  // kPathNotFound from kFileNotFound.
  EXPECT_EQ(files_.open("C:\\NODIR\\RA.LOG", kModeReadDenyNone).code(), errc::kPathNotFound);
  EXPECT_EQ(files_.open("Q:\\RA\\RA.LOG", kModeReadDenyNone).code(), errc::kPathNotFound);
  EXPECT_EQ(files_.create("C:\\NODIR\\NEW.TXT").code(), errc::kPathNotFound);
  EXPECT_EQ(files_.open("C:\\RA", kModeReadDenyNone).code(), errc::kAccessDenied);
  // The file X is missing as well, yet the answer is about the mode: a bad mode is reported ahead
  // of a missing file.
  EXPECT_EQ(files_.open("C:\\RA\\X", 0x43).code(), errc::kInvalidAccess);
  EXPECT_EQ(files_.close(12345).code(), errc::kInvalidHandle);
  EXPECT_EQ(files_.remove("C:\\RA\\NONE.LOG").code(), errc::kFileNotFound);
  // A NUL would end the path where the system reads it, and the path would
  // name another file: such a path names none.
  dir_.write("ra/RA.LOG", "");
  using namespace std::string_literals;
  // The suffix makes a std::string of the whole literal, including what stands behind the NUL. The
  // file written above is the one that a cut path would open.
  EXPECT_EQ(files_.open("C:\\RA\\RA.LOG\0.BAK"s, kModeReadDenyNone).code(), errc::kPathNotFound);
  EXPECT_EQ(files_.create("C:\\RA\0\\NEW.TXT"s).code(), errc::kPathNotFound);
  // Shows that the refused create has left nothing behind.
  EXPECT_FALSE(dir_.exists("ra/NEW.TXT"));
}

TEST_F(PosixFilesTest, NewNamesKeepTheirCaseInACaseBlindDirectory) {
  dir_.write("ra/ra.log", "old");
  // The directory is found as "ra", while the last name exists in no case and is therefore made
  // just as written.
  Result<FileHandle> h = files_.create("C:\\RA\\kelto.log");
  ASSERT_TRUE(h.ok());
  EXPECT_TRUE(files_.close(*h).ok());
  h = files_.create("C:\\RA\\SEMA.NOW");
  ASSERT_TRUE(h.ok());
  EXPECT_TRUE(files_.close(*h).ok());
  EXPECT_TRUE(dir_.exists("ra/kelto.log"));
  EXPECT_TRUE(dir_.exists("ra/SEMA.NOW"));

  // Creating a name that exists in another case truncates that file.
  h = files_.create("C:\\RA\\RA.LOG");
  ASSERT_TRUE(h.ok());
  EXPECT_TRUE(files_.close(*h).ok());
  // Only the old spelling may exist afterwards. A second file beside it would be one DOS name with
  // two contents.
  EXPECT_FALSE(dir_.exists("ra/RA.LOG"));
  EXPECT_TRUE(dir_.exists("ra/ra.log"));
  EXPECT_EQ(dir_.read("ra/ra.log"), "");
  // The clash is with "kelto.log", made at the start of this test.
  EXPECT_EQ(files_.createNew("C:\\RA\\Kelto.Log").code(), errc::kFileExists);
}

TEST_F(PosixFilesTest, DirectoryIsReadOnlyForANameMissingInItsCase) {
  dir_.write("msgbase/msghdr.bbs", "headers");
  dir_.write("msgbase/msgtxt.bbs", "texts");
  dir_.write("net/12.msg", "message");
  // The order of the steps matters, since each one relies on what the earlier ones made files_
  // remember. The second reads two directories, the root for MSGBASE and then msgbase for the
  // file. The fourth needs none, as the directory is known and "msgtxt.bbs" is written as stored.
  // In the last, NET and 12.MSG have three letters each, so at most 8 spellings apiece can be
  // tried directly.
  struct Step {
    const char* path;
    const char* contents;
    size_t listings;
  } steps[] = {
      {"C:\\msgbase\\msghdr.bbs", "headers", 0},  // every component as written
      {"C:\\MSGBASE\\MSGHDR.BBS", "headers", 2},  // two components in another case
      {"C:\\MSGBASE\\MSGHDR.BBS", "headers", 0},  // found before: not walked again
      {"C:\\MSGBASE\\msgtxt.bbs", "texts", 0},    // its directory found before
      {"C:\\NET\\12.MSG", "message", 0},          // few letters: each spelling asked for
  };
  for (const Step& step : steps) {
    const size_t before = files_.directoryListings();
    Result<FileHandle> h = files_.open(step.path, kModeReadDenyNone);
    ASSERT_TRUE(h.ok()) << step.path;
    EXPECT_EQ(readAll(*h), step.contents) << step.path;
    EXPECT_TRUE(files_.close(*h).ok());
    // The counter runs for the whole life of files_, so only the difference belongs to this step.
    EXPECT_EQ(files_.directoryListings() - before, step.listings) << step.path;
  }
}

TEST_F(PosixFilesTest, SearchForAShortPlainNameFindsEverySpellingWithoutAListing) {
  dir_.write("net/7.msg", "a");
  dir_.write("net/7.MSG", "b");
  dir_.write("net/8.msg", "c");
  dir_.write("net/ab", "d");
  dir_.write("net/AB.", "e");  // one DOS name with "ab"
  // Three letters allow 2 x 2 x 2 = 8 spellings, which are asked for one by one. A fourth letter
  // would double that to 16, and from there on the directory is read instead. A name ending in a
  // dot is the same DOS name as one without, so "AB" has to find "AB." too.
  struct Case {
    const char* pattern;
    std::vector<std::string> names;
    size_t listings;
  } cases[] = {
      {"C:\\NET\\7.MSG", {"7.MSG", "7.msg"}, 0},
      {"C:\\NET\\9.MSG", {}, 0},
      {"C:\\NET\\AB", {"AB.", "ab"}, 0},
      {"C:\\NET\\*.MSG", {"7.MSG", "7.msg", "8.msg"}, 1},
      {"C:\\NET\\8.msgx", {}, 1},  // four letters: the directory is read
  };
  for (const Case& c : cases) {
    const size_t before = files_.directoryListings();
    FindState found;
    std::vector<std::string> names;
    // The loop runs until the search reports its end, so a pattern without a match simply leaves
    // the list empty.
    for (Status step = files_.findFirst(c.pattern, 0x23, &found); step.ok();
         step = files_.findNext(&found)) {
      names.push_back(found.current()->name);
    }
    EXPECT_EQ(names, c.names) << c.pattern;
    EXPECT_EQ(files_.directoryListings() - before, c.listings) << c.pattern;
  }
}

// Another program renames and creates files and directories while the run
// goes on: what the run found before never hides what is there now.
TEST_F(PosixFilesTest, RememberedNamesNeverServeAStaleAnswer) {
  // Returns the text of the file or "error" with the code, so the steps below can compare a
  // success and a failure in the same way.
  auto contents = [&](const char* path) {
    Result<FileHandle> h = files_.open(path, kModeReadDenyNone);
    if (!h.ok()) return "error " + std::to_string(h.code());
    std::string text = readAll(*h);
    EXPECT_TRUE(files_.close(*h).ok());
    return text;
  };
  // Renames through the system and not through files_, so that files_ gets no notice of the
  // change.
  auto renameHost = [&](const char* from, const char* to) {
    ASSERT_EQ(::rename(dir_.file(from).c_str(), dir_.file(to).c_str()), 0) << from;
  };
  const char* kPath = "C:\\MSGBASE\\MSGHDR.BBS";
  dir_.write("msgbase/msghdr.bbs", "first");
  EXPECT_EQ(contents(kPath), "first");

  // The spelling remembered from the first open is now wrong, and the file has to be found again
  // under the new one.
  renameHost("msgbase/msghdr.bbs", "msgbase/MsgHdr.bbs");
  EXPECT_EQ(contents(kPath), "first") << "renamed into another case";

  dir_.write("msgbase/MSGHDR.BBS", "exact");
  // Two files now differ only in case. The one spelled exactly as asked wins over the one
  // remembered.
  EXPECT_EQ(contents(kPath), "exact") << "made in the case as written";

  renameHost("msgbase", "MsgBase");
  EXPECT_EQ(contents(kPath), "exact") << "its directory renamed";
  EXPECT_EQ(contents("C:\\MSGBASE\\MSGHDR.BBS"), "exact");

  // This miss comes before the file is made on purpose: had it been remembered, the next look
  // would fail as well.
  EXPECT_EQ(contents("C:\\MSGBASE\\LATE.DAT"), "error 2");
  dir_.write("MsgBase/late.dat", "late");
  EXPECT_EQ(contents("C:\\MSGBASE\\LATE.DAT"), "late") << "a missing name is never remembered";

  // From here "MSGBASE" and "MsgBase" exist side by side, and the exact spelling has to win
  // although the other is remembered.
  dir_.makeDirectory("MSGBASE");
  dir_.write("MSGBASE/MSGHDR.BBS", "new directory");
  EXPECT_EQ(contents(kPath), "new directory") << "a directory made in the case as written";

  FindState found;
  ASSERT_TRUE(files_.findFirst("C:\\MSGBASE\\*.*", 0x23, &found).ok());
  EXPECT_EQ(found.current()->name, "MSGHDR.BBS");
  // The older directory holds three files by now, so a single entry proves that the search went to
  // the new one.
  EXPECT_EQ(found.entries.size(), 1u);
}

// A directory is read once while it stays as it was; a change by the run
// or by another program has it read anew, so nothing made meanwhile is
// missed. A directory modified in the current clock tick (here: stamped in
// the future) is never taken from what the run read before.
TEST_F(PosixFilesTest, ListingsStandUntilTheDirectoryChanges) {
  // Sets the access and modification times of a directory by hand, relative to now. Whether a
  // listing may be kept depends on that time, so the test does not have to wait for the clock.
  auto stamp = [&](const char* relative, int secondsFromNow) {
    struct timespec times[2];
    ASSERT_EQ(clock_gettime(CLOCK_REALTIME, &times[0]), 0);
    times[0].tv_sec += secondsFromNow;
    times[0].tv_nsec = 123456789;  // a stamp of a file system with fine times
    times[1] = times[0];
    ASSERT_EQ(utimensat(AT_FDCWD, dir_.file(relative).c_str(), times, 0), 0) << relative;
  };
  // Collects the names in the order the search gives them, which is byte order: capitals come
  // before small letters.
  auto names = [&](const char* pattern) {
    FindState found;
    std::vector<std::string> out;
    for (Status step = files_.findFirst(pattern, 0x23, &found); step.ok();
         step = files_.findNext(&found)) {
      out.push_back(found.current()->name);
    }
    return out;
  };
  // Tells only whether the path can be opened, and closes the handle again.
  auto opens = [&](const char* path) {
    Result<FileHandle> h = files_.open(path, kModeReadDenyNone);
    if (h.ok()) {
      EXPECT_TRUE(files_.close(*h).ok());
    }
    return h.ok();
  };
  dir_.write("data/msghdr.bbs", "");
  dir_.write("data/msgtxt.bbs", "");
  // An hour in the past is clearly older than the current clock tick, so a listing read now may be
  // kept. The stamp has to come after the two writes, as each of them sets the directory's time
  // anew.
  stamp("data", -3600);
  // Read once for every search and case-blind look while nothing changes
  // (and the drive's root once, for DATA in its other case).
  size_t before = files_.directoryListings();
  EXPECT_THAT(names("C:\\DATA\\*.BBS"), ElementsAre("msghdr.bbs", "msgtxt.bbs"));
  // What the first search cost is the yardstick for the second. If the same search reads again at
  // once, this file system lets no listing be kept and the counts below would mean nothing.
  const size_t firstSearch = files_.directoryListings() - before;
  names("C:\\DATA\\*.BBS");
  if (files_.directoryListings() - before > firstSearch) {
    GTEST_SKIP() << "the scratch directory's file system keeps no listings: " << dir_.path();
  }
  EXPECT_THAT(names("C:\\DATA\\MSGHDR.BBS"), ElementsAre("msghdr.bbs"));
  EXPECT_TRUE(opens("C:\\DATA\\MSGTXT.BBS"));
  // Even a missing file is answered from the listing. With its nine letters the name is too long
  // to be tried in each spelling, so without a kept listing this would cost a read.
  EXPECT_FALSE(opens("C:\\DATA\\MSGIDX.BBS"));
  // Two reads cover everything since `before` was taken: one of the root and one of the data
  // directory.
  EXPECT_EQ(files_.directoryListings() - before, 2u);

  // Another program makes a file: the next look reads the directory again.
  dir_.write("data/MsgIdx.Bbs", "theirs");
  before = files_.directoryListings();
  // This same path failed to open a moment ago. The new file has changed the directory's time,
  // which makes the kept listing void.
  EXPECT_TRUE(opens("C:\\DATA\\MSGIDX.BBS"));
  EXPECT_THAT(names("C:\\DATA\\*.BBS"), ElementsAre("MsgIdx.Bbs", "msghdr.bbs", "msgtxt.bbs"));
  EXPECT_GE(files_.directoryListings() - before, 1u);

  // The run makes one: it is found at once, in any case.
  Result<FileHandle> made = files_.create("C:\\DATA\\msginfo.bbs");
  ASSERT_TRUE(made.ok());
  EXPECT_TRUE(files_.close(*made).ok());
  EXPECT_TRUE(opens("C:\\DATA\\MSGINFO.BBS"));
  EXPECT_THAT(names("C:\\DATA\\MSGI*.BBS"), ElementsAre("MsgIdx.Bbs", "msginfo.bbs"));

  // Stamped in the current tick or later: read anew at every look.
  stamp("data", 3600);
  before = files_.directoryListings();
  EXPECT_THAT(names("C:\\DATA\\*.BBS"), ::testing::SizeIs(4));
  EXPECT_THAT(names("C:\\DATA\\*.BBS"), ::testing::SizeIs(4));
  // Two identical searches cost one read each, in contrast to the pair at the start of the test.
  EXPECT_EQ(files_.directoryListings() - before, 2u);
}

// Rename and replace find their source anew when another program has
// renamed it into another case since the run found it.
TEST_F(PosixFilesTest, MovesFollowASourceRenamedSince) {
  for (bool replacing : {false, true}) {
    SCOPED_TRACE(replacing ? "replace" : "rename");
    // Written anew in each round, since the move takes the source away. The open that follows
    // makes files_ remember the spelling "old.tmp".
    dir_.write("work/old.tmp", "report");
    Result<FileHandle> h = files_.open("C:\\WORK\\OLD.TMP", kModeReadDenyNone);
    ASSERT_TRUE(h.ok());
    EXPECT_TRUE(files_.close(*h).ok());
    // Goes past files_, so the remembered spelling now leads nowhere and the move has to look
    // again.
    ASSERT_EQ(::rename(dir_.file("work/old.tmp").c_str(), dir_.file("work/Old.Tmp").c_str()), 0);

    const Status moved = replacing ? files_.replace("C:\\WORK\\OLD.TMP", "C:\\WORK\\NEW.DAT")
                                   : files_.rename("C:\\WORK\\OLD.TMP", "C:\\WORK\\NEW.DAT");
    EXPECT_EQ(moved.code(), 0);
    EXPECT_EQ(dir_.read("work/NEW.DAT"), "report");
    // Clears the target, so that the second round starts from the same state as the first.
    ASSERT_EQ(::unlink(dir_.file("work/NEW.DAT").c_str()), 0);
  }
}

// A name about to be made is looked at anew: a file another program made in
// another case meanwhile is the one used, never a second spelling beside it.
TEST_F(PosixFilesTest, NamesAreMadeWhereAFreshLookWouldPutThem) {
  dir_.write("data/keep.dat", "kept");
  // These opens let files_ learn the directory as "data" and meet NEW.DAT as missing. The steps
  // that follow then change both behind its back.
  Result<FileHandle> h = files_.open("C:\\DATA\\KEEP.DAT", kModeReadDenyNone);
  ASSERT_TRUE(h.ok());
  EXPECT_TRUE(files_.close(*h).ok());
  EXPECT_EQ(files_.open("C:\\DATA\\NEW.DAT", kModeReadDenyNone).code(), errc::kFileNotFound);

  dir_.write("data/new.dat", "theirs");
  // The name was missing a moment ago, but making a file needs a fresh look, which now finds
  // "new.dat".
  EXPECT_EQ(files_.createNew("C:\\DATA\\NEW.DAT").code(), errc::kFileExists);
  dir_.write("data/5.msg", "theirs");
  dir_.write("data/work.tmp", "ours");
  // The target of a rename is a name about to be made as well, so "5.msg" blocks "5.MSG".
  EXPECT_EQ(files_.rename("C:\\DATA\\WORK.TMP", "C:\\DATA\\5.MSG").code(), errc::kAccessDenied);
  EXPECT_EQ(dir_.read("data/new.dat"), "theirs");
  EXPECT_EQ(dir_.read("data/5.msg"), "theirs");
  EXPECT_FALSE(dir_.exists("data/NEW.DAT") || dir_.exists("data/5.MSG"));

  // The directory in the case as written appears: new files go there.
  dir_.makeDirectory("DATA");
  // "data" is still there and was used until now, but the directory spelled exactly as asked takes
  // precedence.
  h = files_.create("C:\\DATA\\MADE.DAT");
  ASSERT_TRUE(h.ok());
  EXPECT_TRUE(files_.close(*h).ok());
  EXPECT_TRUE(dir_.exists("DATA/MADE.DAT"));
  EXPECT_FALSE(dir_.exists("data/MADE.DAT"));

  // That directory goes again: the next file goes where a fresh look finds
  // the name ("Data" sorts before "data").
  ASSERT_EQ(::rename(dir_.file("DATA").c_str(), dir_.file("Data.old").c_str()), 0);
  // Neither "Data" nor "data" is spelled as asked, so the first in byte order is used. The
  // directory used last, DATA, is gone and must not be relied on.
  dir_.makeDirectory("Data");
  h = files_.create("C:\\DATA\\OTHER.DAT");
  ASSERT_TRUE(h.ok()) << h.code();
  EXPECT_TRUE(files_.close(*h).ok());
  EXPECT_TRUE(dir_.exists("Data/OTHER.DAT"));
}

TEST_F(PosixFilesTest, OnlyRegularFilesAreOpenedAndNothingElseIsWaitedOn) {
  dir_.makeDirectory("ra");
  // A link to a FIFO and a link to a device are made as well, so that the check has to judge what
  // a link leads to and not the link itself.
  ASSERT_EQ(mkfifo(dir_.file("ra/fifo").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/null", dir_.file("ra/null.lnk").c_str()), 0);
  ASSERT_EQ(symlink("fifo", dir_.file("ra/fifo.lnk").c_str()), 0);
  dir_.write("ra/real.txt", "text");
  ASSERT_EQ(symlink("real.txt", dir_.file("ra/real.lnk").c_str()), 0);
  // A FIFO with no writer would hold a blocking open for ever; one with no
  // reader refuses an open for writing.
  for (const char* path : {"C:\\RA\\FIFO", "C:\\RA\\FIFO.LNK", "C:\\RA\\NULL.LNK"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(files_.open(path, kModeReadDenyNone).code(), errc::kNotRegularFile);
    // Opening for writing is tried apart from reading because the system treats a FIFO differently
    // in the two cases, as described above; the answer has to be the same code.
    EXPECT_EQ(files_.open(path, kModeReadWriteDenyNone).code(), errc::kNotRegularFile);
    EXPECT_EQ(files_.create(path).code(), errc::kNotRegularFile);
    EXPECT_EQ(files_.openAppend(path, nullptr).code(), errc::kNotRegularFile);
  }
  // A link to a regular file is followed, and the handle reads as usual.
  Result<FileHandle> h = files_.open("C:\\RA\\REAL.LNK", kModeReadWriteDenyNone);
  // The link is refused neither for being a link nor for the write access asked for; only the kind
  // of its target counts.
  ASSERT_TRUE(h.ok()) << h.code();
  EXPECT_EQ(readAll(*h), "text");
  EXPECT_TRUE(files_.close(*h).ok());
}

TEST_F(PosixFilesTest, NulExistsInEveryExistingDirectory) {
  dir_.makeDirectory("ra");
  // The device is tried in a directory in both cases and also directly in the root of the drive.
  for (const char* path : {"C:\\RA\\NUL", "C:\\ra\\nul", "C:\\Nul"}) {
    Result<FileHandle> h = files_.open(path, kModeReadWriteDenyNone);
    ASSERT_TRUE(h.ok()) << path;
    Result<uint32_t> n = files_.write(*h, "xyz", 3);
    // The count is the full 3, as for a real file, although the bytes go nowhere.
    EXPECT_TRUE(n.ok() && *n == 3);
    EXPECT_TRUE(files_.close(*h).ok());
    FindState found;
    ASSERT_TRUE(files_.findFirst(path, 0x23, &found).ok()) << path;
    EXPECT_EQ(found.current()->name, "NUL");
  }
  FindState found;
  EXPECT_EQ(files_.findFirst("C:\\NODIR\\NUL", 0x23, &found).code(), errc::kPathNotFound);
  EXPECT_EQ(files_.open("C:\\NODIR\\NUL", kModeReadDenyNone).code(), errc::kPathNotFound);
  // Opening and writing the device must not leave an ordinary file of that name on disk.
  EXPECT_FALSE(dir_.exists("ra/NUL"));
}

TEST_F(PosixFilesTest, RenameNeverReplacesAnExistingTarget) {
  dir_.write("net/work.tmp", "new message");
  dir_.write("net/5.msg", "old message");
  // Both names are given in another case than on disk, so the taken target is found even though no
  // file is spelled "5.MSG".
  EXPECT_EQ(files_.rename("C:\\NET\\WORK.TMP", "C:\\NET\\5.MSG").code(), errc::kAccessDenied);
  EXPECT_EQ(dir_.read("net/5.msg"), "old message");
  EXPECT_EQ(dir_.read("net/work.tmp"), "new message");

  EXPECT_TRUE(files_.rename("C:\\NET\\WORK.TMP", "C:\\NET\\6.msg").ok());
  EXPECT_EQ(dir_.read("net/6.msg"), "new message");
  EXPECT_FALSE(dir_.exists("net/work.tmp"));
  // The source went away with the rename just before, so the same call now fails for want of it.
  EXPECT_EQ(files_.rename("C:\\NET\\WORK.TMP", "C:\\NET\\7.msg").code(), errc::kFileNotFound);
  // Here the source exists and the directory of the target does not, which gives the other code.
  EXPECT_EQ(files_.rename("C:\\NET\\6.MSG", "C:\\NONE\\7.msg").code(), errc::kPathNotFound);
}

TEST_F(PosixFilesTest, LinkFallbackRenameNeverReplacesEither) {
  dir_.write("work.tmp", "new message");
  dir_.write("5.msg", "old message");
  // renameByLink takes host paths as they stand, with no drive letters, and has to give the same
  // codes as rename for a taken target and a missing source.
  EXPECT_EQ(renameByLink(dir_.file("work.tmp"), dir_.file("5.msg")).code(), errc::kAccessDenied);
  EXPECT_EQ(dir_.read("5.msg"), "old message");
  EXPECT_TRUE(renameByLink(dir_.file("work.tmp"), dir_.file("6.msg")).ok());
  EXPECT_EQ(dir_.read("6.msg"), "new message");
  // The old name has to be gone: a leftover would give the file two names.
  EXPECT_FALSE(dir_.exists("work.tmp"));
  EXPECT_EQ(renameByLink(dir_.file("work.tmp"), dir_.file("7.msg")).code(), errc::kFileNotFound);
}

TEST_F(PosixFilesTest, ReadWriteSeekSizeAndTruncateWorkOnOneHandle) {
  Result<FileHandle> h = files_.create("C:\\DATA.BIN");
  ASSERT_TRUE(h.ok());
  Result<uint32_t> written = files_.write(*h, "0123456789", 10);
  ASSERT_TRUE(written.ok());
  EXPECT_EQ(*written, 10u);
  Result<uint64_t> at = files_.seek(*h, 4, SeekFrom::kStart);
  ASSERT_TRUE(at.ok());
  EXPECT_EQ(*at, 4u);
  char buffer[16] = {};
  // The buffer has room for 16 bytes but only 6 remain from offset 4. A short count at the end of
  // the file is a success, not a failure.
  Result<uint32_t> got = files_.read(*h, buffer, sizeof buffer);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(std::string(buffer, *got), "456789");
  // The file has 10 bytes, so two before the end is position 8.
  EXPECT_EQ(*files_.seek(*h, -2, SeekFrom::kEnd), 8u);
  EXPECT_EQ(files_.seek(*h, -1, SeekFrom::kStart).code(), errc::kInvalidParameter);
  // The new length is passed in and does not depend on the position, which stands at 8, past the
  // new end.
  EXPECT_TRUE(files_.truncate(*h, 3).ok());
  EXPECT_EQ(*files_.size(*h), 3u);
  EXPECT_TRUE(files_.commit(*h).ok());
  EXPECT_TRUE(files_.close(*h).ok());
  EXPECT_EQ(dir_.read("DATA.BIN"), "012");
  // A closed handle is refused like an unknown one.
  EXPECT_EQ(files_.read(*h, buffer, 1).code(), errc::kInvalidHandle);
}

TEST_F(PosixFilesTest, OpenAppendTellsWhetherItMadeTheFile) {
  bool created = false;
  Result<FileHandle> h = files_.openAppend("C:\\KELTO.LOG", &created);
  ASSERT_TRUE(h.ok());
  EXPECT_TRUE(created);
  EXPECT_TRUE(files_.write(*h, "one\r\n", 5).ok());
  EXPECT_TRUE(files_.close(*h).ok());
  h = files_.openAppend("C:\\kelto.log", &created);
  ASSERT_TRUE(h.ok());
  EXPECT_FALSE(created);
  // The outcome of the seek is dropped on purpose. What counts is that the write after it still
  // lands behind "one" and not at offset 0.
  files_.seek(*h, 0, SeekFrom::kStart).status().ignore();
  EXPECT_TRUE(files_.write(*h, "two\r\n", 5).ok());
  EXPECT_TRUE(files_.close(*h).ok());
  EXPECT_EQ(dir_.read("KELTO.LOG"), "one\r\ntwo\r\n");
}

TEST_F(PosixFilesTest, MakeDirectoryFailsOnExistingOrMissingParent) {
  EXPECT_TRUE(files_.makeDirectory("C:\\A").ok());
  // The parent is found as "A" though written "a", and only the new part keeps its given case.
  EXPECT_TRUE(files_.makeDirectory("C:\\a\\B").ok());
  EXPECT_TRUE(dir_.exists("A/B"));
  EXPECT_EQ(files_.makeDirectory("C:\\A").code(), errc::kAccessDenied);
  // Only the last part of a path is made, so a missing parent is a failure.
  EXPECT_EQ(files_.makeDirectory("C:\\X\\Y").code(), errc::kPathNotFound);
}

TEST_F(PosixFilesTest, FindFirstFiltersByAttributeMaskAndSortsByName) {
  dir_.write("net/5.msg", "12345");
  dir_.write("net/12.MSG", "");
  dir_.write("net/.hidden.msg", "");
  dir_.write("net/readme", "");
  dir_.makeDirectory("net/sub.msg");
  // Taking away all write permission is what makes the file show as read-only in the attributes
  // checked further down.
  chmod(dir_.file("net/12.MSG").c_str(), 0444);

  auto names = [this](const char* pattern, uint8_t mask) {
    std::vector<std::string> out;
    FindState state;
    for (Status s = files_.findFirst(pattern, mask, &state); s.ok(); s = files_.findNext(&state)) {
      out.push_back(state.current()->name);
    }
    // Once a search has run out, current() gives null, so it must not be used after a findNext
    // that failed.
    EXPECT_EQ(state.current(), nullptr);
    return out;
  };
  // This mask leaves out the hidden file and the directory; the wider one below brings both in.
  // The read-only file appears with either.
  EXPECT_THAT(names("C:\\NET\\*.MSG", 0x21), ElementsAre("12.MSG", "5.msg"));
  EXPECT_THAT(names("C:\\net\\*.msg", 0x3F),
              ElementsAre(".hidden.msg", "12.MSG", "5.msg", "sub.msg"));
  EXPECT_THAT(names("C:\\NET\\*.*", 0x21), ElementsAre("12.MSG", "5.msg", "readme"));

  FindState state;
  ASSERT_TRUE(files_.findFirst("C:\\NET\\*.MSG", 0x3F, &state).ok());
  // The indexes follow the sorted order seen above: .hidden.msg, 12.MSG, 5.msg, sub.msg. A new
  // matching file in this directory would shift them.
  EXPECT_EQ(state.entries[0].attributes, kAttrArchive | kAttrHidden);
  EXPECT_EQ(state.entries[1].attributes, kAttrArchive | kAttrReadOnly);
  EXPECT_EQ(state.entries[2].size, 5u);
  EXPECT_NE(state.entries[2].packedDateTime, 0u);
  EXPECT_EQ(state.entries[3].attributes, kAttrDirectory);
  EXPECT_EQ(files_.findFirst("C:\\NET\\*.JHR", 0x3F, &state).code(), errc::kNoMoreFiles);
  EXPECT_EQ(files_.findFirst("C:\\NONE\\*.MSG", 0x3F, &state).code(), errc::kPathNotFound);

  // A names-only search finds the same entries with the same filtering, in
  // the directory's order.
  FindState quick;
  // The flag lives in the state and is read by the search, so it is set before findFirst.
  quick.namesOnly = true;
  std::vector<std::string> quickNames;
  for (Status s = files_.findFirst("C:\\NET\\*.MSG", 0x21, &quick); s.ok();
       s = files_.findNext(&quick)) {
    quickNames.push_back(quick.current()->name);
  }
  EXPECT_THAT(quickNames, ::testing::UnorderedElementsAre("12.MSG", "5.msg"));
}

// ---- Locks ---------------------------------------------------------------

bool waitForFile(const std::string& path) {
  // Looks 1000 times with 10 ms between, so it gives up after about ten seconds instead of hanging
  // the test run when the other process fails.
  for (int i = 0; i < 1000; ++i) {
    if (access(path.c_str(), F_OK) == 0) return true;
    usleep(10000);
  }
  return false;
}

// Holds bytes 10-19 of args[0] until args[2] appears; announces via args[1].
KELTO_CHILD(hold_range) {
  PosixFiles files;
  Result<FileHandle> h = files.open(args[0], kModeReadWriteDenyNone);
  // Each way to fail has its own exit status, which the parent sees through waitChild: 2 for no
  // lock, 3 for a release that never came.
  if (!h.ok() || !files.lock(*h, 10, 10).ok()) return 2;
  // The marker is made only once the lock is held. Made earlier, it could let the parent test the
  // range too soon.
  close(creat(args[1].c_str(), 0644));
  // The handle is not closed here, so it is the end of the process that lets go of the range.
  return waitForFile(args[2]) ? 0 : 3;
}

TEST_F(PosixFilesTest, RangeHeldByAnotherProcessFailsAtOnceUntilItEnds) {
  dir_.write("msginfo.bbs", std::string(100, 'x'));
  pid_t child = testing::spawnChild("hold_range", {dir_.file("msginfo.bbs"), dir_.file("held"),
                                                   dir_.file("release")});
  ASSERT_TRUE(waitForFile(dir_.file("held")));

  Result<FileHandle> h = files_.open("C:\\MSGINFO.BBS", kModeReadWriteDenyNone);
  ASSERT_TRUE(h.ok());
  EXPECT_EQ(files_.lock(*h, 15, 1).code(), errc::kLockViolation);
  // Bytes 0 to 10 touch the held range in byte 10 alone and are refused. The ranges 0 to 9 and 20
  // to 24 below lie right against it on either side and are granted.
  EXPECT_EQ(files_.lock(*h, 0, 11).code(), errc::kLockViolation);
  EXPECT_TRUE(files_.lock(*h, 0, 10).ok());
  EXPECT_TRUE(files_.lock(*h, 20, 5).ok());

  close(creat(dir_.file("release").c_str(), 0644));
  // Waiting for the child to end is needed before the next lock: the marker only asks it to
  // finish, and until it has, the range may still be held.
  EXPECT_EQ(testing::waitChild(child), 0);
  EXPECT_TRUE(files_.lock(*h, 10, 10).ok());
  EXPECT_TRUE(files_.close(*h).ok());
}

TEST_F(PosixFilesTest, LocksBelongToTheHandleNotTheProcess) {
  dir_.write("msghdr.bbs", std::string(100, 'x'));
  Result<FileHandle> a = files_.open("C:\\MSGHDR.BBS", kModeReadWriteDenyNone);
  Result<FileHandle> b = files_.open("C:\\MSGHDR.BBS", kModeReadWriteDenyNone);
  Result<FileHandle> reader = files_.open("C:\\MSGHDR.BBS", kModeReadDenyNone);
  ASSERT_TRUE(a.ok() && b.ok() && reader.ok());
  ASSERT_TRUE(files_.lock(*a, 0, 1).ok());
  EXPECT_TRUE(files_.lock(*a, 0, 1).ok()) << "a handle never blocks itself";
  EXPECT_EQ(files_.lock(*b, 0, 1).code(), errc::kLockViolation);
  // A handle that can only read is held off too, and by the same code.
  EXPECT_EQ(files_.lock(*reader, 0, 1).code(), errc::kLockViolation);

  // A process-wide record lock would vanish here.
  Result<FileHandle> other = files_.open("C:\\MSGHDR.BBS", kModeReadDenyNone);
  ASSERT_TRUE(other.ok());
  // With classic POSIX record locks, closing any descriptor of a file drops all locks the process
  // has on it, so this close would free the byte held through `a`.
  EXPECT_TRUE(files_.close(*other).ok());
  EXPECT_EQ(files_.lock(*b, 0, 1).code(), errc::kLockViolation);

  EXPECT_TRUE(files_.unlock(*a, 0, 1).ok());
  EXPECT_TRUE(files_.lock(*b, 0, 1).ok());
  // The roles have changed: `b` holds the byte now and `a` is the one refused.
  EXPECT_EQ(files_.lock(*a, 0, 1).code(), errc::kLockViolation);
  for (FileHandle h : {*a, *b, *reader}) EXPECT_TRUE(files_.close(h).ok());
}

// ---- Unique names ----------------------------------------------------------

// Creates args[1] unique files in args[0], writing each one's own name.
KELTO_CHILD(make_unique_files) {
  PosixFiles files;
  int count = std::stoi(args[1]);
  for (int i = 0; i < count; ++i) {
    FileHandle h = kNoHandle;
    Result<std::string> path = files.createUnique(args[0], &h);
    if (!path.ok()) return 2;
    std::string name = path->substr(path->rfind('/') + 1);
    // Each file holds its own name, so a file handed to two creators would end up with contents
    // that do not match.
    if (!files.write(h, name.data(), static_cast<uint32_t>(name.size())).ok()) return 3;
    if (!files.close(h).ok()) return 4;
  }
  return 0;
}

TEST_F(PosixFilesTest, UniqueNamesStayExclusiveUnderAConcurrentCreator) {
  constexpr int kEach = 300;
  dir_.makeDirectory("tmp");
  // The child makes its files while the loop below makes as many in the same directory, so the two
  // compete for names.
  pid_t child = testing::spawnChild("make_unique_files", {dir_.file("tmp"), std::to_string(kEach)});
  std::set<std::string> mine;
  for (int i = 0; i < kEach; ++i) {
    FileHandle h = kNoHandle;
    Result<std::string> path = files_.createUnique(dir_.file("tmp"), &h);
    ASSERT_TRUE(path.ok()) << path.code();
    std::string name = path->substr(path->rfind('/') + 1);
    ASSERT_TRUE(files_.write(h, name.data(), static_cast<uint32_t>(name.size())).ok());
    ASSERT_TRUE(files_.close(h).ok());
    mine.insert(name);
  }
  // The files are counted only after the child has ended, and a status of 0 says that it made all
  // of its own.
  EXPECT_EQ(testing::waitChild(child), 0);
  // A set keeps equal names once, so a full size proves that this process was never given the same
  // name twice.
  EXPECT_EQ(mine.size(), static_cast<size_t>(kEach));

  FindState state;
  int total = 0;
  for (Status s = files_.findFirst(dir_.file("tmp/*.*"), 0, &state); s.ok();
       s = files_.findNext(&state)) {
    const std::string& name = state.current()->name;
    EXPECT_EQ(dir_.read("tmp/" + name), name) << "file written by both creators";
    EXPECT_EQ(name.size(), 8u);
    EXPECT_EQ(name.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz"), std::string::npos);
    ++total;
  }
  // Both creators made 300 files, so 600 must be there. A smaller number would mean that two of
  // them had shared a name.
  EXPECT_EQ(total, 2 * kEach);
}

TEST_F(PosixFilesTest, UniqueNameIsTheDirectoryPlusASeparatorAndTheNewName) {
  dir_.makeDirectory("tmp");
  // The directory comes back just as the caller wrote it, in its own case and with its own kind of
  // separator: a backslash is added after "C:\TMP", a slash after a host path, and nothing where
  // one already ends the text.
  struct Case {
    std::string directory;
    std::string prefix;
  } cases[] = {
      {"C:\\TMP", "C:\\TMP\\"},
      {"C:\\tmp\\", "C:\\tmp\\"},
      {dir_.file("tmp"), dir_.file("tmp") + "/"},
      {dir_.path(), dir_.path()},
  };
  for (const Case& c : cases) {
    FileHandle h = kNoHandle;
    Result<std::string> path = files_.createUnique(c.directory, &h);
    ASSERT_TRUE(path.ok()) << c.directory;
    EXPECT_THAT(*path, StartsWith(c.prefix));
    // The new name has eight characters whatever the directory.
    EXPECT_EQ(path->size(), c.prefix.size() + 8);
    EXPECT_TRUE(files_.write(h, "x", 1).ok()) << "handed back open";
    EXPECT_TRUE(files_.close(h).ok());
  }
  FileHandle h = kNoHandle;
  EXPECT_EQ(files_.createUnique("C:\\NONE", &h).code(), errc::kPathNotFound);

  // An empty directory means the current one: a bare name.
  std::string before = files_.currentDirectory();
  ASSERT_EQ(chdir(dir_.file("tmp").c_str()), 0);
  Result<std::string> bare = files_.createUnique("", &h);
  // The current directory belongs to the whole process, so it is put back before the result is
  // checked: a failed ASSERT leaves the test at once and would strand later tests in the scratch
  // directory.
  ASSERT_EQ(chdir(before.c_str()), 0);
  ASSERT_TRUE(bare.ok());
  EXPECT_EQ(bare->size(), 8u);
  EXPECT_TRUE(dir_.exists("tmp/" + *bare));
  EXPECT_TRUE(files_.close(h).ok());
}

// ---- Work files --------------------------------------------------------------

class WorkFileTest : public PosixFilesTest {
 protected:
  // A work file in C:\NET holding `bytes`; its path in *path.
  FileHandle workFile(const std::string& bytes, std::string* path = nullptr) {
    FileHandle h = kNoHandle;
    Result<std::string> made = files_.createWorkFile("C:\\NET", &h);
    // A failure is recorded and the helper goes on, so a test that cannot make its work file shows
    // this first and the consequences after it.
    EXPECT_TRUE(made.ok()) << made.code();
    if (path) *path = made.ok() ? *made : std::string();
    EXPECT_TRUE(files_.write(h, bytes.data(), static_cast<uint32_t>(bytes.size())).ok());
    return h;
  }
  std::vector<std::string> net() const {
    std::vector<std::string> names;
    // Reads the directory through the standard library, not through files_, so it shows what any
    // other program would see. The iterator has no fixed order, hence the sort below.
    for (const auto& entry : std::filesystem::directory_iterator(dir_.file("net")))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(WorkFileTest, UnnamedFileIsSeenOnlyOnceItIsPublished) {
  dir_.makeDirectory("net");
  // Starts with a value that cannot be the result, so the empty string checked below must have
  // come from the call.
  std::string path = "?";
  FileHandle h = workFile("report", &path);
  EXPECT_EQ(path, "");
  // The work file already holds its bytes here, and still the directory shows nothing.
  EXPECT_TRUE(net().empty());
  ASSERT_EQ(files_.publish(h, "C:\\NET\\2.msg").code(), 0);
  EXPECT_EQ(net(), std::vector<std::string>{"2.msg"});
  EXPECT_EQ(dir_.read("net/2.msg"), "report");
  EXPECT_EQ(files_.publish(h, "C:\\NET\\3.msg").code(), errc::kInvalidHandle) << "named once";
  EXPECT_TRUE(files_.close(h).ok());

  // Closed without a name, it is gone.
  h = workFile("draft");
  EXPECT_TRUE(files_.close(h).ok());
  EXPECT_EQ(net(), std::vector<std::string>{"2.msg"});
}

// A name is taken by an entry of any kind and any case: the file gets no
// name and can be published under the next one.
TEST_F(WorkFileTest, TakenNameInAnyFormIsRefused) {
  // Each row takes the name "7.msg" in its own way. The dangling link leads nowhere, so a check
  // that followed links would think the name free.
  struct Case {
    const char* what;
    void (*take)(const ScratchDir& dir);
  };
  const Case cases[] = {
      {"file", [](const ScratchDir& d) { d.write("net/7.msg", "theirs"); }},
      {"other case", [](const ScratchDir& d) { d.write("net/7.MSG", "theirs"); }},
      {"directory", [](const ScratchDir& d) { d.makeDirectory("net/7.Msg"); }},
      {"dangling link",
       [](const ScratchDir& d) { ASSERT_EQ(symlink("nowhere", d.file("net/7.msG").c_str()), 0); }},
  };
  for (bool unnamed : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (unnamed ? " unnamed" : " named"));
      std::filesystem::remove_all(dir_.file("net"));
      dir_.makeDirectory("net");
      c.take(dir_);
      // The setting has to be made before the work file, as it decides how the next one is
      // created.
      files_.setUnnamedWorkFiles(unnamed);
      FileHandle h = workFile("mine");
      // With named work files this list holds the work file too. The comparison after the publish
      // therefore shows both that nothing was added and that the work file was not lost.
      const std::vector<std::string> before = net();
      EXPECT_EQ(files_.publish(h, "C:\\NET\\7.msg").code(), errc::kFileExists);
      EXPECT_EQ(net(), before);
      // The same handle is used again after the refusal, which is what lets a caller go on to the
      // next number without writing the file anew.
      ASSERT_EQ(files_.publish(h, "C:\\NET\\8.msg").code(), 0);
      EXPECT_EQ(dir_.read("net/8.msg"), "mine");
      EXPECT_TRUE(files_.close(h).ok());
    }
  }
  // Names with more letters than are tried one by one are found in a listing.
  dir_.write("net/README.TXT", "theirs");
  FileHandle h = workFile("mine");
  // The name has nine letters and so 512 spellings, too many to ask for one at a time.
  EXPECT_EQ(files_.publish(h, "C:\\NET\\readme.txt").code(), errc::kFileExists);
  EXPECT_EQ(files_.publish(h, "C:\\NET\\NUL").code(), errc::kFileExists);
  EXPECT_EQ(files_.publish(h, "C:\\NONE\\1.msg").code(), errc::kPathNotFound);
  EXPECT_TRUE(files_.close(h).ok());
}

// Where unnamed files are not to be had, the work file carries a name that
// says whose it is; publishing renames it.
TEST_F(WorkFileTest, NamedWorkFileSaysItIsKeltosAndIsRenamed) {
  dir_.makeDirectory("net");
  files_.setUnnamedWorkFiles(false);
  std::string path;
  FileHandle h = workFile("report", &path);
  EXPECT_THAT(path, StartsWith("C:\\NET\\kelto-"));
  // Fixes the length, so exactly eight characters stand between "kelto-" and ".tmp".
  ASSERT_EQ(path.size(), std::string("C:\\NET\\kelto-12345678.tmp").size());
  EXPECT_EQ(path.substr(path.size() - 4), ".tmp");
  const std::string work = path.substr(std::string("C:\\NET\\").size());
  // Unlike an unnamed file, this one shows in the directory while it is being written.
  EXPECT_EQ(net(), std::vector<std::string>{work});
  ASSERT_EQ(files_.publish(h, "C:\\NET\\2.msg").code(), 0);
  // The work name has gone with the publish, so there is just one entry and nothing to clean up.
  EXPECT_EQ(net(), std::vector<std::string>{"2.msg"});
  EXPECT_EQ(dir_.read("net/2.msg"), "report");
  EXPECT_TRUE(files_.close(h).ok());
  EXPECT_EQ(files_.createWorkFile("C:\\NONE", &h).code(), errc::kPathNotFound);

  FileHandle plain = *files_.create("C:\\NET\\plain");
  // A handle from create already has its name and is no work file, so publish refuses it and the
  // file stays where it is.
  EXPECT_EQ(files_.publish(plain, "C:\\NET\\3.msg").code(), errc::kInvalidHandle);
  EXPECT_TRUE(files_.close(plain).ok());
}

TEST(ErrnoTableTest, EveryErrnoHasItsDosCode) {
  // Several errno values share one code: a full disk, an exceeded quota and a file grown too large
  // all give 101. The way back from a code to an errno is therefore not unique.
  struct Case {
    int err;
    uint16_t code;
  } cases[] = {
      {0, 0},       {ENOENT, 2},  {ENOTDIR, 3}, {ENAMETOOLONG, 3}, {EMFILE, 4},   {ENFILE, 4},
      {EACCES, 5},  {EPERM, 5},   {EISDIR, 5},  {EBADF, 6},        {ENOMEM, 8},   {EXDEV, 17},
      {EROFS, 19},  {EAGAIN, 33}, {EEXIST, 80}, {EINVAL, 87},      {ENOSPC, 101}, {EDQUOT, 101},
      {EFBIG, 101}, {EIO, 31},    {ENOSYS, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(dosErrorFromErrno(c.err), c.code) << "errno " << c.err;
}

}  // namespace
}  // namespace kelto
