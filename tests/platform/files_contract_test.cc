// What every Files of a real system promises, run against the one this
// build has: PosixFiles on Linux, Win32Files on Windows (under wine in CI).
// Only what both must do alike is here; what one system alone does is in
// its own tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#ifdef _WIN32
#include "platform/win32/win32_files.h"
#else
#include "platform/posix_files.h"
#endif

namespace kelto {
namespace {

#ifdef _WIN32
using HostFiles = Win32Files;
#else
using HostFiles = PosixFiles;
#endif

namespace fs = std::filesystem;

// Each test gets an empty scratch directory and its own HostFiles. The put and get helpers go
// through standard streams rather than through files_, so what the code under test writes is
// checked by an independent reader, and what it reads was not laid down by itself.
class FilesContractTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The counter outlives the fixture objects, so two tests of one process never share a
    // directory, even when a test is repeated under the same name.
    static int serial = 0;
    root_ = fs::temp_directory_path() /
            ("kelto-contract-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + std::to_string(++serial) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The same seed, serial and test name can come up again in a later run, so whatever an
    // interrupted run left under this name has to go before the directory is made.
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override {
    // The overload with an error code does not throw when something cannot be removed, so a
    // cleanup problem does not fail a test that has passed.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // The path of `name` in the scratch directory, as Kelto would pass it.
  std::string path(const std::string& name) const { return (root_ / name).string(); }
  void put(const std::string& name, const std::string& bytes) const {
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before the next call looks at it. Binary mode keeps line ends as given on Windows.
    std::ofstream(root_ / name, std::ios::binary) << bytes;
  }
  std::string get(const std::string& name) const {
    std::ifstream in(root_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  FileHandle openOk(const std::string& name, uint8_t mode = kModeReadWriteDenyNone) {
    // A helper that returns a value cannot use the ASSERT macros, so a failed open is recorded and
    // kNoHandle handed back. The test then runs on, and its later calls work with that handle.
    Result<FileHandle> opened = files_.open(path(name), mode);
    EXPECT_TRUE(opened.ok()) << name << ": " << opened.code();
    return opened.ok() ? *opened : kNoHandle;
  }
  std::string readAll(FileHandle handle) {
    // The seek makes the result independent of where earlier reads or writes left the handle. It
    // also moves the handle's position, which a test that goes on writing must allow for.
    EXPECT_TRUE(files_.seek(handle, 0, SeekFrom::kStart).ok());
    std::string bytes(64, '\0');
    // At most 64 bytes come back, so this suits only the short contents used here; a longer file
    // would be cut without a failure.
    Result<uint32_t> got = files_.read(handle, bytes.data(), 64);
    EXPECT_TRUE(got.ok()) << got.code();
    bytes.resize(got.ok() ? *got : 0);
    return bytes;
  }

  fs::path root_;
  HostFiles files_;
};

TEST_F(FilesContractTest, LocksConflictBetweenHandlesAndBehaveAsRangesOnOne) {
  put("MSGINFO.BBS", std::string(100, 'x'));
  FileHandle mine = openOk("MSGINFO.BBS");
  FileHandle other = openOk("MSGINFO.BBS");
  // Bytes 0 to 49 are now held through `mine`. Both handles belong to one process, so the refusals
  // below show that a lock belongs to a handle and not to the process.
  ASSERT_TRUE(files_.lock(mine, 0, 50).ok());
  // Another handle is refused at once, anywhere in the range.
  EXPECT_EQ(files_.lock(other, 0, 1).code(), errc::kLockViolation);
  // Bytes 49 to 58 meet the held range in byte 49 alone, which is enough to refuse the whole
  // request. The next one starts at 50, the first byte past the range, and is granted.
  EXPECT_EQ(files_.lock(other, 49, 10).code(), errc::kLockViolation);
  EXPECT_TRUE(files_.lock(other, 50, 10).ok());
  // The holder never conflicts with itself: a range it partly holds
  // already is taken whole.
  EXPECT_TRUE(files_.lock(mine, 0, 50).ok());
  // Bytes 20 to 49, and then 40 to 44, lie wholly inside what is held already.
  EXPECT_TRUE(files_.lock(mine, 20, 30).ok());
  EXPECT_TRUE(files_.lock(mine, 40, 5).ok());
  // Unlocking part of what is held frees that part alone.
  ASSERT_TRUE(files_.unlock(mine, 10, 10).ok());
  // Bytes 10 to 19 were locked twice through `mine`, by the two calls for 0 to 49, yet one unlock
  // has freed them: locks on a handle do not nest or count.
  EXPECT_TRUE(files_.lock(other, 10, 10).ok());
  // The unlock has split the held range in two, 0 to 9 and 20 to 49. This line and the next probe
  // the piece on each side of the gap.
  EXPECT_EQ(files_.lock(other, 0, 10).code(), errc::kLockViolation);
  EXPECT_EQ(files_.lock(other, 20, 1).code(), errc::kLockViolation);
  // Bytes past the end lock as any others (one per node and log in a
  // one-byte lock file).
  EXPECT_TRUE(files_.lock(mine, 4096 + 7, 1).ok());
  // The file has 100 bytes, so byte 4103 lies far past its end. It conflicts like any other, while
  // its neighbour 4104 is free.
  EXPECT_EQ(files_.lock(other, 4096 + 7, 1).code(), errc::kLockViolation);
  EXPECT_TRUE(files_.lock(other, 4096 + 8, 1).ok());
  // Unlocking what is not held is no error; closing lets go of the rest.
  EXPECT_TRUE(files_.unlock(mine, 80, 10).ok());
  EXPECT_TRUE(files_.unlock(other, 10, 10).ok());
  // Up to here `mine` still holds 0 to 9, 20 to 49 and 4103. The lock of 0 to 49 that follows
  // succeeds only if the close has released the first two of them.
  ASSERT_TRUE(files_.close(mine).ok());
  EXPECT_TRUE(files_.lock(other, 0, 50).ok());
  EXPECT_TRUE(files_.close(other).ok());
}

TEST_F(FilesContractTest, PublishNeverReplacesAndRenameNeitherButReplaceDoes) {
  put("Existing.Msg", "theirs");
  FileHandle work = kNoHandle;
  // The work file is made in the directory it will be published in. The handle stands for it from
  // here on, so the test does not need the returned path.
  Result<std::string> made = files_.createWorkFile(root_.string(), &work);
  ASSERT_TRUE(made.ok()) << made.code();
  // The content is written before the publish, so the name appears with the file already complete.
  ASSERT_TRUE(files_.write(work, "ours", 4).ok());
  // A name taken in any case of its letters refuses the publish, and
  // what is there stays as it was.
  EXPECT_EQ(files_.publish(work, path("EXISTING.MSG")).code(), errc::kFileExists);
  EXPECT_EQ(get("Existing.Msg"), "theirs");
  ASSERT_TRUE(files_.publish(work, path("2.msg")).ok());
  // The publish above succeeded, so the work file has its name. A second publish is refused
  // although the handle is still open and can still be closed normally.
  EXPECT_EQ(files_.publish(work, path("3.msg")).code(), errc::kInvalidHandle);
  ASSERT_TRUE(files_.close(work).ok());
  EXPECT_EQ(get("2.msg"), "ours");

  // The taken name is matched ignoring case, as in publish, but the code differs: rename answers
  // kAccessDenied where publish answers kFileExists. A caller that tries the next free name has to
  // test for the code of the call it uses.
  EXPECT_EQ(files_.rename(path("2.msg"), path("existing.msg")).code(), errc::kAccessDenied);
  EXPECT_EQ(get("Existing.Msg"), "theirs");
  // Replace is the one move of the three that accepts a taken target. The source name disappears
  // with it, so "ours" is left under a single name.
  ASSERT_TRUE(files_.replace(path("2.msg"), path("Existing.Msg")).ok());
  EXPECT_EQ(get("Existing.Msg"), "ours");
  EXPECT_FALSE(fs::exists(root_ / "2.msg"));
}

TEST_F(FilesContractTest, NamesAreFoundWhateverTheirCase) {
  fs::create_directories(root_ / "MsgBase");
  put("MsgBase/MsgHdr.Bbs", "header");
  // Both components differ in case from what is stored, the directory as well as the file.
  FileHandle handle = openOk("MSGBASE/msghdr.BBS", kModeReadDenyNone);
  EXPECT_EQ(readAll(handle), "header");
  EXPECT_TRUE(files_.close(handle).ok());
  FindState found;
  ASSERT_TRUE(files_.findFirst(path("msgbase/*.bbs"), 0, &found).ok());
  // The entries are all there after findFirst; findNext only moves on through them.
  ASSERT_EQ(found.entries.size(), 1u);
  EXPECT_EQ(found.entries[0].name, "MsgHdr.Bbs");  // as stored
  EXPECT_EQ(found.entries[0].size, 6u);
  // The single match was already current after findFirst, so the first findNext runs off the end.
  EXPECT_EQ(files_.findNext(&found).code(), errc::kNoMoreFiles);
}

TEST_F(FilesContractTest, OpensShareTheFileAndAReplaceLeavesOpenHandlesTheirFile) {
  put("reported.dat", "old!");
  FileHandle reader = openOk("reported.dat", kModeReadDenyNone);
  FileHandle writer = openOk("reported.dat");
  ASSERT_TRUE(files_.seek(writer, 0, SeekFrom::kStart).ok());
  ASSERT_TRUE(files_.write(writer, "OLD!", 4).ok());
  // The reader was opened before the write and is not opened again, so the writer's bytes have to
  // reach it without a commit or close.
  EXPECT_EQ(readAll(reader), "OLD!");
  ASSERT_TRUE(files_.close(writer).ok());
  // Another node holds the file open while it is replaced.
  put("reported.new", "new!");
  ASSERT_TRUE(files_.replace(path("reported.new"), path("reported.dat")).ok());
  EXPECT_EQ(get("reported.dat"), "new!");
  // The reader stays with the file it opened, which no longer has a name. It sees "OLD!", the
  // writer's change, and not the "old!" that was there at its open.
  EXPECT_EQ(readAll(reader), "OLD!");
  EXPECT_TRUE(files_.close(reader).ok());
}

// A file changed in place is the file of that name alone: never one that
// a link leads to, nor one that another name shares.
TEST_F(FilesContractTest, InPlaceOpensOnlyAFileOfOneName) {
  put("reported.dat", "old!");
  Result<FileHandle> own = files_.openInPlace(path("REPORTED.DAT"));
  ASSERT_TRUE(own.ok()) << own.code();
  // The handle starts at offset 0 and the write goes over the old bytes. Had it started at the
  // end, the file would read "old!new!".
  ASSERT_TRUE(files_.write(*own, "new!", 4).ok());
  ASSERT_TRUE(files_.close(*own).ok());
  EXPECT_EQ(get("reported.dat"), "new!");

  put("other.dat", "other");
  fs::create_hard_link(root_ / "other.dat", root_ / "hard.dat");
  EXPECT_EQ(files_.openInPlace(path("hard.dat")).code(), errc::kAccessDenied);
  // A hard link makes two equal names for one file, so the name that was there first is refused
  // just like the later one.
  EXPECT_EQ(files_.openInPlace(path("other.dat")).code(), errc::kAccessDenied);
  std::error_code linked;
  // Making a symbolic link can need a privilege on Windows. The error code records that instead of
  // throwing, and the check is then left out.
  fs::create_symlink(root_ / "reported.dat", root_ / "link.dat", linked);
  if (!linked) {
    EXPECT_EQ(files_.openInPlace(path("link.dat")).code(), errc::kAccessDenied);
  }
  fs::create_directory(root_ / "folder");
  EXPECT_EQ(files_.openInPlace(path("folder")).code(), errc::kAccessDenied);
  EXPECT_EQ(files_.openInPlace(path("missing.dat")).code(), errc::kFileNotFound);
  // The refused opens have left the file with two names as it was.
  EXPECT_EQ(get("other.dat"), "other");
}

// The activity log that every node appends to, and the names made for a
// new one.
TEST_F(FilesContractTest, AppendsOfEveryNodeLandAtTheEndWholeAndUniqueNamesNeverMeet) {
  bool created = false;
  Result<FileHandle> first = files_.openAppend(path("KELTO.LOG"), &created);
  ASSERT_TRUE(first.ok()) << first.code();
  EXPECT_TRUE(created);
  Result<FileHandle> second = files_.openAppend(path("kelto.log"), &created);
  ASSERT_TRUE(second.ok()) << second.code();
  // The variable still holds true from the first open, so this also shows that openAppend stores
  // false when it finds the file, here in another case.
  EXPECT_FALSE(created);
  ASSERT_TRUE(files_.write(*first, "one\r\n", 5).ok());
  ASSERT_TRUE(files_.write(*second, "two\r\n", 5).ok());
  // After its first write this handle stood at offset 5. The other handle has since made the file
  // 10 bytes long, and "three" still has to land at 10 and not over "two".
  ASSERT_TRUE(files_.write(*first, "three\r\n", 7).ok());
  EXPECT_TRUE(files_.commit(*first).ok());
  FileHandle reader = openOk("KELTO.LOG", kModeReadDenyNone);
  EXPECT_TRUE(files_.commit(reader).ok());  // nothing to make durable
  EXPECT_EQ(readAll(reader), "one\r\ntwo\r\nthree\r\n");
  for (FileHandle handle : {*first, *second, reader}) EXPECT_TRUE(files_.close(handle).ok());

  FileHandle one = kNoHandle, two = kNoHandle;
  Result<std::string> made = files_.createUnique(root_.string(), &one);
  Result<std::string> other = files_.createUnique(root_.string(), &two);
  ASSERT_TRUE(made.ok() && other.ok()) << made.code() << " " << other.code();
  EXPECT_NE(*made, *other);
  // A search with rfind from position 0 can only match at the very start, so this tests that the
  // path begins with the directory.
  EXPECT_EQ(made->rfind(root_.string(), 0), 0u) << *made;
  ASSERT_TRUE(files_.write(one, "1", 1).ok());
  ASSERT_TRUE(files_.write(two, "2", 1).ok());
  for (FileHandle handle : {one, two}) EXPECT_TRUE(files_.close(handle).ok());
  // The returned path works as it stands in the other calls: here as the source of a rename, below
  // for remove.
  EXPECT_TRUE(files_.rename(*made, path("NEW.LOG")).ok());
  EXPECT_EQ(get("NEW.LOG"), "1");
  EXPECT_TRUE(files_.remove(*other).ok());
}

TEST_F(FilesContractTest, LongPathsWork) {
  fs::path deep = root_;
  std::string relative;
  for (int level = 0; level < 6; ++level) {
    const std::string name = "level" + std::to_string(level) + std::string(50, 'd');
    deep /= name;
    relative += name + "/";
    // One level is made per call because makeDirectory does not make missing parents. Each level
    // has 56 characters and a slash, so six levels come to 342 before the file name is added.
    ASSERT_TRUE(files_.makeDirectory(path(relative)).ok()) << level;
  }
  const std::string file = path(relative + "LASTREAD.BBS");
  // Guards the purpose of the test: shorter directory names would let it pass without ever going
  // beyond the classic Windows limit of 260 characters.
  ASSERT_GT(file.size(), 300u);
  Result<FileHandle> made = files_.create(file);
  ASSERT_TRUE(made.ok()) << made.code();
  ASSERT_TRUE(files_.write(*made, "deep", 4).ok());
  ASSERT_TRUE(files_.commit(*made).ok());
  EXPECT_EQ(readAll(*made), "deep");
  EXPECT_TRUE(files_.close(*made).ok());
  EXPECT_TRUE(files_.remove(file).ok());
}

TEST_F(FilesContractTest, FailuresGiveTheirDosCodes) {
  put("USERS.BBS", "u");
  fs::create_directories(root_ / "dir");
  FindState state;
  FileHandle unused = kNoHandle;
  char byte = 0;
  // Every call in the table runs while the array is being built, in the order written, since the
  // elements of a braced list are evaluated from left to right. The loop only compares codes. A
  // call added here that succeeds would change the directory for the calls after it.
  const struct {
    const char* what;
    uint16_t code;
    uint16_t expected;
  } cases[] = {
      {"open a missing file", files_.open(path("none.bbs"), kModeReadDenyNone).code(),
       errc::kFileNotFound},
      {"open in a missing directory", files_.open(path("none/x.bbs"), kModeReadDenyNone).code(),
       errc::kPathNotFound},
      {"open with a bad access mode", files_.open(path("USERS.BBS"), 0x43).code(),
       errc::kInvalidAccess},
      {"open a directory", files_.open(path("dir"), kModeReadDenyNone).code(), errc::kAccessDenied},
      {"create new over a file", files_.createNew(path("users.bbs")).code(), errc::kFileExists},
      {"make an existing directory", files_.makeDirectory(path("DIR")).code(), errc::kAccessDenied},
      {"make a directory in a missing one", files_.makeDirectory(path("none/sub")).code(),
       errc::kPathNotFound},
      {"remove a missing file", files_.remove(path("none.bbs")).code(), errc::kFileNotFound},
      {"rename a missing file", files_.rename(path("none.bbs"), path("x.bbs")).code(),
       errc::kFileNotFound},
      {"search without a match", files_.findFirst(path("*.jhr"), 0, &state).code(),
       errc::kNoMoreFiles},
      {"search a missing directory", files_.findFirst(path("none/*.*"), 0, &state).code(),
       errc::kPathNotFound},
      {"work file in a missing directory", files_.createWorkFile(path("none"), &unused).code(),
       errc::kPathNotFound},
      {"read an unknown handle", files_.read(12345, &byte, 1).code(), errc::kInvalidHandle},
      {"lock an unknown handle", files_.lock(12345, 0, 1).code(), errc::kInvalidHandle},
      {"unmapped drive", files_.open("Q:\\RA\\RA.LOG", kModeReadDenyNone).code(),
       errc::kPathNotFound},
  };
  for (const auto& c : cases) EXPECT_EQ(c.code, c.expected) << c.what;
}

}  // namespace
}  // namespace kelto
