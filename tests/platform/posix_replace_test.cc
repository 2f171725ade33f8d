// The replacing rename and the write check of PosixFiles.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/posix_files.h"
#include "support/scratch_dir.h"

namespace kelto {
namespace {

using testing::ScratchDir;

// Only C is mapped, so D serves as the missing drive in the tests below.
class PosixReplaceTest : public ::testing::Test {
 protected:
  PosixReplaceTest()
      : files_([this](char drive) { return drive == 'C' ? dir_.path() : std::string(); }) {}

  // Declared before files_ so that it is destroyed after the object whose lookup uses it.
  ScratchDir dir_;
  PosixFiles files_;
};

// Where rename refuses an existing target, replace takes it over, and the source name disappears.
TEST_F(PosixReplaceTest, ReplaceTakesTheTargetsPlaceUnderItsOwnName) {
  dir_.write("KELTO/LANG.VIP", "old");
  dir_.write("KELTO/work", "new");
  // The target is found case-blind: the existing name keeps its case.
  ASSERT_TRUE(files_.replace("C:\\kelto\\work", "C:\\KELTO\\lang.vip").ok());
  EXPECT_EQ(dir_.read("KELTO/LANG.VIP"), "new");
  EXPECT_FALSE(dir_.exists("KELTO/work"));
  EXPECT_FALSE(dir_.exists("KELTO/lang.vip"));

  // Without a target it is an ordinary rename.
  dir_.write("KELTO/other", "x");
  ASSERT_TRUE(files_.replace("C:\\KELTO\\other", "C:\\KELTO\\made").ok());
  EXPECT_EQ(dir_.read("KELTO/made"), "x");

  // The target exists, so the code can only speak of the missing source.
  EXPECT_EQ(files_.replace("C:\\KELTO\\gone", "C:\\KELTO\\made").code(), errc::kFileNotFound);
  EXPECT_EQ(files_.replace("C:\\KELTO\\made", "C:\\NOWHERE\\made").code(), errc::kPathNotFound);
  EXPECT_EQ(files_.replace("C:\\KELTO\\made", "D:\\made").code(), errc::kPathNotFound);
}

TEST_F(PosixReplaceTest, WriteCheckWritesNothing) {
  dir_.makeDirectory("netmail");
  dir_.write("netmail/1.msg", "x");
  EXPECT_TRUE(files_.checkWritable("C:\\NETMAIL\\").ok());
  EXPECT_TRUE(files_.checkWritable("C:\\NETMAIL\\1.MSG").ok());
  // A trailing backslash adds no component: NOWHERE is itself the missing last name here, while in
  // the next line it is the missing parent of X.
  EXPECT_EQ(files_.checkWritable("C:\\NOWHERE\\").code(), errc::kFileNotFound);
  EXPECT_EQ(files_.checkWritable("C:\\NOWHERE\\X\\").code(), errc::kPathNotFound);
  EXPECT_EQ(files_.checkWritable("D:\\").code(), errc::kPathNotFound);
  EXPECT_EQ(dir_.read("netmail/1.msg"), "x");

  // Permissions bind everyone but root.
  ASSERT_EQ(::chmod(dir_.file("netmail").c_str(), 0555), 0);
  // The result is kept and the permissions are restored before it is checked, so the scratch
  // directory is writable again whatever the outcome.
  const Status locked = files_.checkWritable("C:\\NETMAIL\\");
  ::chmod(dir_.file("netmail").c_str(), 0755);
  if (::geteuid() != 0) {
    EXPECT_EQ(locked.code(), errc::kAccessDenied);
  }
}

}  // namespace
}  // namespace kelto
