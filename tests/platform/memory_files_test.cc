/*
 * Exercises an in-memory file system through handles and searches like those of a real one. Tests
 * seed it by assigning to the `contents` map, keyed by path, then act through calls and check by
 * reading back, by searching or by looking into the map. The fixture gives each test a fresh
 * MemoryFiles, so nothing carries over. Its two helpers turn a failure into text such as "<2>",
 * the DOS code in angle brackets, so one comparison covers both contents and failures. The
 * namedWorkFiles and specialFiles members are set directly and must be set before the calls they
 * are to affect.
 */
#include "platform/testing/memory_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelto::testing {
namespace {

// The helpers take the paths under test exactly as given, so a test can pass any spelling and
// compare the outcome in one line.
class MemoryFilesTest : public ::testing::Test {
 protected:
  std::string readAll(std::string_view path) {
    Result<FileHandle> handle = files_.open(path, kModeReadDenyNone);
    // A failed open becomes part of the returned text: a missing file reads as "<2>". Contents
    // that themselves looked like this could not be told apart.
    if (!handle.ok()) return "<" + std::to_string(handle.code()) + ">";
    std::string bytes(64, '\0');
    Result<uint32_t> got = files_.read(*handle, bytes.data(), 64);
    // The helper closes its own handle, which is why a test can count open handles after using it.
    EXPECT_TRUE(files_.close(*handle).ok());
    bytes.resize(got.ok() ? *got : 0);
    return bytes;
  }

  std::vector<std::string> find(std::string_view pattern, uint8_t mask) {
    FindState state;
    std::vector<std::string> names;
    Status found = files_.findFirst(pattern, mask, &state);
    // Only a failure of the first call is reported as a code. The loop below ends at any later
    // failure, which the tests take as the end of the list.
    if (!found.ok()) return {"<" + std::to_string(found.code()) + ">"};
    // findFirst already stands on the first match, so the name is taken before findNext moves on.
    for (; found.ok(); found = files_.findNext(&state)) names.push_back(state.current()->name);
    return names;
  }

  MemoryFiles files_;
};

TEST_F(MemoryFilesTest, EverySpellingOfAPathNamesOneFileAndTheExactCaseWins) {
  files_.contents["C:\\RA\\RA.LOG"] = "log";
  files_.contents["C:\\MAIL\\7.MSG"] = "upper";
  files_.contents["C:\\MAIL\\7.msg"] = "lower";
  EXPECT_EQ(readAll("c:/ra/./RA.LOG"), "log");
  // A leading "/c/" names drive C, so this reaches the same map entry as the spellings with a
  // colon.
  EXPECT_EQ(readAll("/c/RA/ra.log"), "log");
  // The ".." removes TEMP from the path as text. No such directory was made here, and the open
  // succeeds all the same.
  EXPECT_EQ(readAll("C:\\TEMP\\..\\RA\\RA.LOG"), "log");
  EXPECT_EQ(readAll("C:\\MAIL\\7.msg"), "lower");
  // Neither stored name has this exact case. "7.MSG" wins because "M" comes before "m" in byte
  // order, whatever order the two were added in.
  EXPECT_EQ(readAll("C:\\MAIL\\7.Msg"), "upper") << "ignoring case: the first in byte order";
  EXPECT_EQ(files_.createNew("c:\\ra\\ra.log").code(), errc::kFileExists);
  EXPECT_EQ(files_.open("1:\\RA.LOG", kModeReadDenyNone).code(), errc::kInvalidDrive);
  // The explicit length of 14 takes in the NUL and the X behind the 12 characters of the real
  // path. The path is refused, not cut at the NUL, which would have opened the log.
  EXPECT_EQ(files_.open(std::string_view("C:\\RA\\RA.LOG\0X", 14), kModeReadDenyNone).code(),
            errc::kPathNotFound);
}

TEST_F(MemoryFilesTest, DirectoriesExistOnlyWhenMadeOrHoldingAFile) {
  files_.contents["C:\\RA\\RA.LOG"] = "log";
  EXPECT_EQ(files_.open("C:\\RA\\VIP.CTL", kModeReadDenyNone).code(), errc::kFileNotFound);
  // Nothing is stored under C:\MAIL, so the directory itself is missing and the code is
  // kPathNotFound. In C:\RA, which exists through its log, a missing name gives kFileNotFound.
  EXPECT_EQ(files_.open("C:\\MAIL\\1.MSG", kModeReadDenyNone).code(), errc::kPathNotFound);
  EXPECT_EQ(files_.create("C:\\MAIL\\1.MSG").code(), errc::kPathNotFound);
  EXPECT_EQ(files_.open("C:\\RA", kModeReadDenyNone).code(), errc::kAccessDenied);
  // The parent is missing too, and makeDirectory does not make it on the way.
  EXPECT_EQ(files_.makeDirectory("C:\\MAIL\\OUT").code(), errc::kPathNotFound);
  ASSERT_TRUE(files_.makeDirectory("C:\\MAIL").ok());
  EXPECT_EQ(files_.makeDirectory("c:\\mail").code(), errc::kAccessDenied);
  Result<FileHandle> made = files_.create("C:\\MAIL\\1.MSG");
  ASSERT_TRUE(made.ok());
  EXPECT_TRUE(files_.close(*made).ok());

  ASSERT_TRUE(files_.remove("C:\\RA\\RA.LOG").ok());
  EXPECT_EQ(files_.open("C:\\RA\\RA.LOG", kModeReadDenyNone).code(), errc::kFileNotFound)
      << "the directory stays when its last file goes";
  // remove is for files: a directory is refused even though it is empty by now.
  EXPECT_EQ(files_.remove("C:\\RA").code(), errc::kAccessDenied);
}

TEST_F(MemoryFilesTest, HandlesFollowARenamedFileAndOutliveARemovedOne) {
  files_.contents["C:\\A.TMP"] = "abc";
  files_.contents["C:\\B.TMP"] = "taken";
  Result<FileHandle> handle = files_.open("C:\\A.TMP", kModeReadWriteDenyNone);
  ASSERT_TRUE(handle.ok());
  // The failed renames come first, while "A.TMP" still has its name, and the open handle must be
  // undisturbed by them.
  EXPECT_EQ(files_.rename("C:\\A.TMP", "c:\\b.tmp").code(), errc::kAccessDenied);
  EXPECT_EQ(files_.rename("C:\\NONE.TMP", "C:\\C.TMP").code(), errc::kFileNotFound);
  ASSERT_TRUE(files_.rename("C:\\A.TMP", "C:\\1.MSG").ok());
  // The handle was opened under the old name. Its end is at 3, so the "d" makes "abcd", and
  // reading by the new name proves that both reach one file.
  ASSERT_TRUE(files_.seek(*handle, 0, SeekFrom::kEnd).ok());
  ASSERT_TRUE(files_.write(*handle, "d", 1).ok());
  EXPECT_EQ(readAll("C:\\1.MSG"), "abcd");

  ASSERT_TRUE(files_.remove("C:\\1.MSG").ok());
  EXPECT_EQ(files_.open("C:\\1.MSG", kModeReadDenyNone).code(), errc::kFileNotFound);
  char bytes[8] = {};
  ASSERT_TRUE(files_.seek(*handle, 0, SeekFrom::kStart).ok());
  // The name is gone, yet all four bytes are still read: the contents live until the last handle
  // closes, not until the name is removed.
  Result<uint32_t> got = files_.read(*handle, bytes, sizeof bytes);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(std::string(bytes, *got), "abcd");
  EXPECT_TRUE(files_.close(*handle).ok());
  // Checks that nothing leaked, neither the handle closed above nor those the readAll helper
  // opened.
  EXPECT_EQ(files_.openHandles(), 0u);
}

TEST_F(MemoryFilesTest, ReplaceSwapsInTheNewFileWithinOneDrive) {
  files_.contents["C:\\KELTO\\LANG.VIP"] = "old";
  files_.contents["C:\\KELTO\\~mf00001"] = "new";
  files_.contents["D:\\~mf00002"] = "far";
  Result<FileHandle> reader = files_.open("C:\\KELTO\\LANG.VIP", kModeReadDenyNone);
  ASSERT_TRUE(reader.ok());
  // A replace works within one drive, so a work file has to be made on the drive of its target.
  // The failed attempt leaves LANG.VIP as it was for the next step.
  EXPECT_EQ(files_.replace("D:\\~mf00002", "C:\\KELTO\\LANG.VIP").code(), errc::kNotSameDevice);
  ASSERT_TRUE(files_.replace("C:\\KELTO\\~mf00001", "c:\\kelto\\lang.vip").ok());
  EXPECT_EQ(readAll("C:\\KELTO\\LANG.VIP"), "new");
  // The source has moved and left no copy: its old name now gives code 2, file not found.
  EXPECT_EQ(readAll("C:\\KELTO\\~mf00001"), "<2>");
  char bytes[8] = {};
  Result<uint32_t> got = files_.read(*reader, bytes, sizeof bytes);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(std::string(bytes, *got), "old") << "an open reader keeps the file it opened";
  EXPECT_TRUE(files_.close(*reader).ok());

  EXPECT_TRUE(files_.checkWritable("C:\\KELTO").ok());
  EXPECT_TRUE(files_.checkWritable("C:\\KELTO\\lang.vip").ok());
  // checkWritable accepts an existing directory or file but does not vouch for a name still to be
  // made. The code tells whether only the file is missing or, as on the next line, its directory.
  EXPECT_EQ(files_.checkWritable("C:\\KELTO\\KELTO.LOG").code(), errc::kFileNotFound);
  EXPECT_EQ(files_.checkWritable("C:\\NONE\\KELTO.LOG").code(), errc::kPathNotFound);
}

TEST_F(MemoryFilesTest, SearchesMatchWildcardsAndListDirectoriesOnlyWhenAsked) {
  files_.contents["C:\\MAIL\\2.msg"] = "";
  files_.contents["C:\\MAIL\\1.MSG"] = "";
  files_.contents["C:\\MAIL\\.5.msg"] = "";
  files_.contents["C:\\MAIL\\NOTES.TXT"] = "";
  files_.contents["C:\\MAIL\\3.MSG\\INSIDE"] = "";
  ASSERT_TRUE(files_.makeDirectory("C:\\MAIL\\4.MSG").ok());
  // With mask 0 the name starting with a dot counts as hidden and is left out, and so are the two
  // directories with matching names.
  EXPECT_EQ(find("C:\\MAIL\\*.MSG", 0), (std::vector<std::string>{"1.MSG", "2.msg"}));
  // "3.MSG" was never made: it is a directory because a file is stored below it. The order is that
  // of the bytes, so the dot comes before the digits.
  EXPECT_EQ(find("c:\\mail\\*.msg", kAttrDirectory | kAttrHidden),
            (std::vector<std::string>{".5.msg", "1.MSG", "2.msg", "3.MSG", "4.MSG"}));
  // The device is found in any existing directory and is reported as "NUL", however the pattern
  // spells it.
  EXPECT_EQ(find("C:\\MAIL\\nul", 0), (std::vector<std::string>{"NUL"}));
  EXPECT_EQ(find("C:\\MAIL\\*.ZIP", 0), (std::vector<std::string>{"<18>"}));
  EXPECT_EQ(find("C:\\NONE\\*.MSG", 0), (std::vector<std::string>{"<3>"}));
}

TEST_F(MemoryFilesTest, AppendsGoToTheEndAndUniqueFilesAreCountedUntilRenamed) {
  ASSERT_TRUE(files_.makeDirectory("/opt").ok());
  bool created = false;
  Result<FileHandle> log = files_.openAppend("/opt/kelto.log", &created);
  ASSERT_TRUE(log.ok());
  EXPECT_TRUE(created);
  ASSERT_TRUE(files_.write(*log, "one ", 4).ok());
  ASSERT_TRUE(files_.seek(*log, 0, SeekFrom::kStart).ok());
  // Despite the seek to the start, "two" lands at offset 4. A handle from openAppend writes at the
  // end whatever its position.
  ASSERT_TRUE(files_.write(*log, "two", 3).ok());
  EXPECT_TRUE(files_.close(*log).ok());
  EXPECT_EQ(readAll("/OPT/KELTO.LOG"), "one two");

  FileHandle work = kNoHandle;
  Result<std::string> path = files_.createUnique("/opt", &work);
  ASSERT_TRUE(path.ok());
  EXPECT_EQ(*path, "/opt/~mf00001");
  EXPECT_TRUE(files_.close(work).ok());
  // Closing the file does not settle it: it counts as left over until the rename gives it a final
  // name, so a test can use this list to spot a forgotten one.
  EXPECT_EQ(files_.workFilesLeft(), std::vector<std::string>{"/opt/~mf00001"});
  ASSERT_TRUE(files_.rename(*path, "/opt/lang.vip").ok());
  EXPECT_TRUE(files_.workFilesLeft().empty());
  EXPECT_EQ(files_.createUnique("/none", &work).code(), errc::kPathNotFound);
}

// Work files in memory are unnamed until published; publish never replaces.
TEST_F(MemoryFilesTest, WorkFilesAreFiledByPublish) {
  MemoryFiles& files = files_;
  files.contents["N\\1.msg"] = "theirs";
  FileHandle h = kNoHandle;
  Result<std::string> made = files.createWorkFile("N\\", &h);
  ASSERT_TRUE(made.ok());
  // The empty path says that the work file has no name. Callers have to use the handle, since no
  // path leads to the file.
  EXPECT_EQ(*made, "");
  ASSERT_TRUE(files.write(h, "mine", 4).ok());
  // Only the seeded file is in the map, although the work file has been written to.
  EXPECT_EQ(files.contents.size(), 1u);
  EXPECT_EQ(files.publish(h, "N\\1.msg").code(), errc::kFileExists);
  ASSERT_TRUE(files.publish(h, "N\\2.msg").ok());
  // Publishing does not end the handle: the "!" goes into the file already published and makes
  // "mine!".
  ASSERT_TRUE(files.write(h, "!", 1).ok());
  EXPECT_TRUE(files.close(h).ok());
  EXPECT_EQ(files.contents["N\\1.msg"], "theirs");
  EXPECT_EQ(files.contents["N\\2.msg"], "mine!");
  EXPECT_EQ(files.publish(h, "N\\3.msg").code(), errc::kInvalidHandle);
}

TEST_F(MemoryFilesTest, WorkFilesNeedTheirDirectoryAndCanBeNamedAsWithoutUnnamedFiles) {
  files_.contents["C:\\MAIL\\1.MSG"] = "taken";
  FileHandle work = kNoHandle;
  ASSERT_TRUE(files_.createWorkFile("C:\\MAIL", &work).ok());
  ASSERT_TRUE(files_.write(work, "lost", 4).ok());
  // The refused publish leaves the work file without a name, and closing the handle then discards
  // "lost".
  EXPECT_EQ(files_.publish(work, "c:\\mail\\1.msg").code(), errc::kFileExists);
  EXPECT_TRUE(files_.close(work).ok());
  EXPECT_EQ(find("C:\\MAIL\\*.*", 0), std::vector<std::string>{"1.MSG"})
      << "an unnamed work file goes with its handle";
  EXPECT_EQ(files_.createWorkFile("C:\\NONE", &work).code(), errc::kPathNotFound);

  // From here on work files carry a name from the start, as on a system that cannot make unnamed
  // ones.
  files_.namedWorkFiles = true;
  Result<std::string> path = files_.createWorkFile("C:\\MAIL", &work);
  ASSERT_TRUE(path.ok());
  EXPECT_EQ(*path, "C:\\MAIL\\kelto-00000001.tmp");
  EXPECT_EQ(files_.workFilesLeft(), std::vector<std::string>{*path});
  // Publishing takes the work name away, so nothing remains that would have to be cleaned up.
  ASSERT_TRUE(files_.publish(work, "C:\\MAIL\\2.msg").ok());
  EXPECT_TRUE(files_.workFilesLeft().empty());
  EXPECT_TRUE(files_.close(work).ok());
}

TEST_F(MemoryFilesTest, TheNulDeviceSwallowsWritesAndReadsNothing) {
  files_.contents["C:\\RA\\RA.LOG"] = "log";
  Result<FileHandle> device = files_.create("C:\\RA\\nul");
  ASSERT_TRUE(device.ok());
  ASSERT_TRUE(files_.write(*device, "gone", 4).ok());
  EXPECT_TRUE(files_.close(*device).ok());
  // The four bytes written through the other handle were dropped, so the read comes back empty but
  // without a failure.
  EXPECT_EQ(readAll("C:\\RA\\NUL"), "");
  // The device counts as present in each existing directory, so createNew can never make a file of
  // that name there.
  EXPECT_EQ(files_.createNew("C:\\RA\\NUL").code(), errc::kFileExists);
  // The directory is still checked first: in a missing one there is no device either.
  EXPECT_EQ(files_.open("C:\\NONE\\NUL", kModeReadDenyNone).code(), errc::kPathNotFound);
}

TEST_F(MemoryFilesTest, SpecialFilesAreRefusedAtOnceAndNeverListed) {
  files_.contents["C:\\RA\\RA.LOG"] = "log";
  files_.specialFiles.insert("C:\\RA\\fifo");
  EXPECT_EQ(readAll("C:\\RA\\FIFO"), "<" + std::to_string(errc::kNotRegularFile) + ">");
  EXPECT_EQ(files_.create("C:\\RA\\FIFO").code(), errc::kNotRegularFile);
  EXPECT_EQ(files_.openAppend("C:\\RA\\FIFO", nullptr).code(), errc::kNotRegularFile);
  // createNew asks only whether the name is taken, so its code is kFileExists and not the one for
  // the kind of file.
  EXPECT_EQ(files_.createNew("C:\\RA\\FIFO").code(), errc::kFileExists);
  EXPECT_EQ(find("C:\\RA\\*.*", 0x37), std::vector<std::string>{"RA.LOG"});
}

}  // namespace
}  // namespace kelto::testing
