// What Win32Files does that only Windows asks for: mandatory locks met by
// reads and writes, the host's drive letters beside mapped ones, both
// separators, the Win32 error table.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/locked_ranges.h"
#include "platform/win32/win32_files.h"

namespace kelto {
namespace {

namespace fs = std::filesystem;

// Runs Win32Files against real files in a temporary folder named after the running test, so tests
// of this fixture do not share files. SetUp puts ten known bytes in MSGTXT.BBS, which tests read
// to see what a transfer moved or left alone. Locks are simulated by swapping the transfer
// function, and drive letters by passing a mapping function. The error table test needs no files
// and so stands outside the fixture.
class Win32FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("kelto-win32-" +
             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what a run that ended before TearDown may have left under the same name.
    fs::remove_all(root_);
    fs::create_directories(root_);
    std::ofstream(root_ / "MSGTXT.BBS", std::ios::binary) << "0123456789";
  }
  void TearDown() override {
    // With an error_code, a failed removal does not throw out of TearDown.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  fs::path root_;
};

// A transfer that meets another program's lock `refusals` times (as
// Windows answers: ERROR_LOCK_VIOLATION), then goes to the system.
Win32Files::Transfer lockedFor(int refusals, int* attempts) {
  // The lambda keeps the pointer itself, so the caller's counter must outlive the transfer's use.
  return [refusals, attempts](void* os, bool writing, void* buffer, uint32_t count,
                              uint32_t* moved) -> unsigned long {
    // Counts each attempt, refused or not. With refusals = 2, the attempts that find 0 and 1 are
    // refused, and the one that finds 2 reaches the system.
    if ((*attempts)++ < refusals) return ERROR_LOCK_VIOLATION;
    DWORD done = 0;
    BOOL ok = writing ? WriteFile(os, buffer, count, &done, nullptr)
                      : ReadFile(os, buffer, count, &done, nullptr);
    *moved = done;
    return ok ? ERROR_SUCCESS : GetLastError();
  };
}

TEST_F(Win32FilesTest, TransfersMeetingAnotherProgramsLockWaitThenReport33) {
  std::vector<uint32_t> waits;
  // The wait function only notes the milliseconds asked for, so the test checks the delays without
  // sleeping through them.
  Win32Files files(windowsDrives(), [&](uint32_t ms) { waits.push_back(ms); });
  Result<FileHandle> handle = files.open((root_ / "MSGTXT.BBS").string(), kModeReadWriteDenyNone);
  ASSERT_TRUE(handle.ok()) << handle.code();

  int attempts = 0;
  files.setTransferForTesting(lockedFor(2, &attempts));
  char bytes[4] = {};
  Result<uint32_t> got = files.read(*handle, bytes, 4);
  ASSERT_TRUE(got.ok()) << got.code();
  EXPECT_EQ(std::string(bytes, *got), "0123");
  // Two refusals mean two waits of the same length; the third attempt succeeds and adds none.
  EXPECT_EQ(waits, std::vector<uint32_t>(2, kLockedTransferDelayMs));

  // A lock held past the whole wait: the write is reported with 33 and
  // nothing is written.
  waits.clear();
  // The counter still holds the read's attempts; from zero, it counts only those of the write.
  attempts = 0;
  // 1000 has to be no less than kLockedTransferTries, or the write would get through before the
  // tries ran out.
  files.setTransferForTesting(lockedFor(1000, &attempts));
  Result<uint32_t> wrote = files.write(*handle, "XXXX", 4);
  EXPECT_EQ(wrote.code(), errc::kLockViolation);
  EXPECT_EQ(attempts, static_cast<int>(kLockedTransferTries));
  EXPECT_TRUE(files.close(*handle).ok());
  std::ifstream in(root_ / "MSGTXT.BBS", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "0123456789");
}

TEST_F(Win32FilesTest, DrivesAreTheHostsOwnUnlessMappedAndBothSeparatorsWork) {
  const std::string root = root_.string();
  // Only an upper-case 'M' is mapped, so "m:MSGTXT.BBS" opens in the scratch folder only if the
  // letter is upper-cased before this is asked. Any other letter gets its own root, such as "C:/".
  Win32Files files([&](char drive) -> std::string {
    if (drive == 'M') return root;
    return std::string{drive, ':', '/'};
  });
  for (const std::string& name :
       {std::string("M:\\MSGTXT.BBS"), std::string("M:/msgtxt.bbs"), std::string("m:MSGTXT.BBS"),
        root + "\\MSGTXT.BBS", root + "/MSGTXT.BBS"}) {
    Result<FileHandle> handle = files.open(name, kModeReadDenyNone);
    ASSERT_TRUE(handle.ok()) << name << ": " << handle.code();
    EXPECT_TRUE(files.close(*handle).ok());
  }
  // The drive the scratch directory is on, by its own letter.
  ASSERT_GE(root.size(), 2u);
  // A temporary folder without a drive letter, such as a network share, stops the test here.
  ASSERT_EQ(root[1], ':');
  Result<FileHandle> own =
      files.open(root.substr(0, 2) + root.substr(2) + "\\MSGTXT.BBS", kModeReadDenyNone);
  ASSERT_TRUE(own.ok()) << own.code();
  EXPECT_TRUE(files.close(*own).ok());
  // Nothing creates the RA folder, so resolving a name must work without the file or its folder
  // existing.
  Result<std::string> shown = files.resolve("M:\\RA\\RA.LOG");
  ASSERT_TRUE(shown.ok());
  EXPECT_EQ(*shown, (root_ / "RA" / "RA.LOG").string());
}

// The move over a file another node holds open takes a second way
// (ReplaceFileW), which is given relative paths as well.
TEST_F(Win32FilesTest, AFileHeldOpenIsReplacedByRelativePathsToo) {
  // Old and new contents differ but have the same length, so four bytes are enough to tell which
  // file a read reached.
  std::ofstream(root_ / "reported.dat", std::ios::binary) << "old!";
  std::ofstream(root_ / "reported.new", std::ios::binary) << "new!";
  const fs::path before = fs::current_path();
  // The current directory belongs to the whole process, and the bare file names below depend on
  // it.
  fs::current_path(root_);
  Win32Files files;
  Result<FileHandle> holder = files.open("reported.dat", kModeReadDenyNone);
  ASSERT_TRUE(holder.ok()) << holder.code();
  const Status replaced = files.replace("reported.new", "reported.dat");
  char bytes[4] = {};
  Result<uint32_t> got = files.read(*holder, bytes, 4);
  EXPECT_TRUE(files.close(*holder).ok());
  // Goes back before the results of the replace and the read are checked: a failing ASSERT leaves
  // the test at once, and Windows does not remove a directory that is still a process's current
  // one.
  fs::current_path(before);
  EXPECT_TRUE(replaced.ok()) << replaced.code();
  ASSERT_TRUE(got.ok());
  // The handle opened before the replace still reads the old contents, while opening the name
  // again gives the new ones.
  EXPECT_EQ(std::string(bytes, *got), "old!");
  std::ifstream in(root_ / "reported.dat", std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "new!");
  EXPECT_FALSE(fs::exists(root_ / "reported.new"));
}

// Several Win32 codes may share one DOS code: ERROR_FILE_EXISTS and ERROR_ALREADY_EXISTS both
// become kFileExists, so the Win32 code cannot be recovered from the result.
TEST(Win32ErrorTableTest, Win32CodesBecomeDosCodes) {
  const struct {
    unsigned long win32;
    uint16_t dos;
  } cases[] = {
      {ERROR_SUCCESS, 0},
      {ERROR_FILE_NOT_FOUND, errc::kFileNotFound},
      {ERROR_PATH_NOT_FOUND, errc::kPathNotFound},
      {ERROR_FILENAME_EXCED_RANGE, errc::kPathNotFound},
      {ERROR_ACCESS_DENIED, errc::kAccessDenied},
      {ERROR_SHARING_VIOLATION, errc::kSharingViolation},
      {ERROR_LOCK_VIOLATION, errc::kLockViolation},
      {ERROR_FILE_EXISTS, errc::kFileExists},
      {ERROR_ALREADY_EXISTS, errc::kFileExists},
      {ERROR_DISK_FULL, errc::kDiskFull},
      {ERROR_HANDLE_DISK_FULL, errc::kDiskFull},
      {ERROR_NOT_SAME_DEVICE, errc::kNotSameDevice},
      {ERROR_WRITE_PROTECT, errc::kWriteProtected},
      {ERROR_CRC, errc::kGeneralFailure},
  };
  // EXPECT lets the loop go on after a mismatch, and the Win32 code printed tells which row
  // failed.
  for (const auto& c : cases) EXPECT_EQ(dosErrorFromWin32(c.win32), c.dos) << c.win32;
}

}  // namespace
}  // namespace kelto
