// File services that count calls and fail on demand, over real ones.
//
//   PosixFiles real(drives);
//   FaultyFiles files(real);
//   files.failCall(FileOp::kWrite, "MSGHDR.BBS", 3, errc::kDiskFull);
//                                    // the 3rd write to MSGHDR.BBS fails
//   files.failCalls(FileOp::kLock, "MSGINFO.BBS", 5, errc::kLockViolation);
//                                    // the next 5 locks fail, then they work
//   files.failCalls(FileOp::kOpen, "LASTREAD.BBS", 2, errc::kAccessDenied);
//   files.diskFullAfter("MSGTXT.BBS", 1000);  // only 1000 more bytes fit
//   files.failFrom(12, errc::kDiskFull);  // the 12th call from now and every
//                                         // later one fail: the process died
//   ... run the code under test ...
//   EXPECT_EQ(files.calls(FileOp::kLock, "MSGINFO.BBS"), 6);
//
// Names are file names without their directory, compared ignoring case; an
// empty name stands for every file. Calls on a handle count under the name
// the handle was opened with (publish gives a work file its new name);
// rename and replace count under the source name, publish under the new
// name, findNext under the pattern's last component, createUnique and
// createWorkFile under no name (their rules take an empty name), and calls
// on an unnamed work file under no name either.
//
// With recordCalls(true), every call is also kept in order (journal()), for
// tests of the order of locks, writes and commits.
//
// A rule counts the matching calls made after it was added; a call that a
// rule fails is not passed on (the file is not touched), except close, which
// still closes the handle below and then reports the code. With several
// rules on one call, the first one added decides.
//
// Disk full: once the byte budget of a name is used up, a write that fits
// only in part stores that part and returns the short count; one that fits
// not at all fails with 101 (as PosixFiles does on a full disk).
#ifndef KELTO_PLATFORM_TESTING_FAULTY_FILES_H_
#define KELTO_PLATFORM_TESTING_FAULTY_FILES_H_

#include <climits>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/testing/files_wrapper.h"

namespace kelto::testing {

enum class FileOp {
  kOpen,
  kCreate,
  kCreateNew,
  kOpenAppend,
  kCreateUnique,
  kClose,
  kRead,
  kWrite,
  kSeek,
  kSize,
  kTruncate,
  kLock,
  kUnlock,
  kCommit,
  kRemove,
  kRename,
  kMakeDirectory,
  kFindFirst,
  kFindNext,
  kCreateWorkFile,
  kPublish,
  kReplace,
  kCheckWritable,
};

// One call as the journal keeps it.
struct FileCall {
  FileOp op;
  std::string name;  // as in the rules: lower case, without the directory
};

class FaultyFiles : public FilesWrapper {
 public:
  explicit FaultyFiles(Files& target) : FilesWrapper(target) {}

  // The `nth` matching call from now on (1 = the next) fails with `code`.
  void failCall(FileOp op, std::string_view name, int nth, uint16_t code);
  // The next `count` matching calls fail with `code`.
  void failCalls(FileOp op, std::string_view name, int count, uint16_t code);
  // Every matching call from now on fails with `code`.
  void failAlways(FileOp op, std::string_view name, uint16_t code);
  // Writes to `name` may store `bytes` more bytes in all; then the disk is
  // full for that name.
  void diskFullAfter(std::string_view name, uint64_t bytes);
  // The `nth` call from now on (1 = the next), of any kind on any file, and
  // every call after it fail with `code`: nothing reaches the files any more,
  // as when the process is killed at that call. Closes still close.
  void failFrom(int nth, uint16_t code);
  // Drops every rule and budget (the counts stay).
  void clearFaults();

  // Keeps every call from now on in journal() (off: stops keeping them).
  void recordCalls(bool on) { recording_ = on; }
  const std::vector<FileCall>& journal() const { return journal_; }

  // Calls of `op` so far, on `name` (empty: on every file), failed ones too.
  int calls(FileOp op, std::string_view name = {}) const;
  // Bytes actually written to `name` so far.
  uint64_t bytesWritten(std::string_view name) const;

  Result<FileHandle> open(std::string_view path, uint8_t mode) override;
  // Counted and failed as an open.
  Result<FileHandle> openInPlace(std::string_view path) override;
  Result<FileHandle> create(std::string_view path) override;
  Result<FileHandle> createNew(std::string_view path) override;
  Result<FileHandle> openAppend(std::string_view path, bool* created) override;
  Result<std::string> createUnique(std::string_view directory, FileHandle* handle) override;
  Status close(FileHandle handle) override;
  Result<uint32_t> read(FileHandle handle, void* buffer, uint32_t count) override;
  Result<uint32_t> write(FileHandle handle, const void* buffer, uint32_t count) override;
  Result<uint64_t> seek(FileHandle handle, int64_t offset, SeekFrom from) override;
  Result<uint64_t> size(FileHandle handle) override;
  Status truncate(FileHandle handle, uint64_t size) override;
  Status lock(FileHandle handle, uint64_t offset, uint64_t length) override;
  Status unlock(FileHandle handle, uint64_t offset, uint64_t length) override;
  Status commit(FileHandle handle) override;
  Status remove(std::string_view path) override;
  Status rename(std::string_view from, std::string_view to) override;
  Status replace(std::string_view from, std::string_view to) override;
  Status checkWritable(std::string_view path) override;
  Status makeDirectory(std::string_view path) override;
  Status findFirst(std::string_view pattern, uint8_t attributeMask, FindState* state) override;
  Status findNext(FindState* state) override;
  Result<std::string> createWorkFile(std::string_view directory, FileHandle* handle) override;
  Status publish(FileHandle handle, std::string_view path) override;

 private:
  struct Rule {
    FileOp op;
    std::string name;  // lower case; empty = any
    int first;         // 1-based range of matching calls that fail
    int last;
    uint16_t code;
    int seen = 0;
  };

  // Counts the call and returns the code a rule imposes on it (0 = none).
  uint16_t check(FileOp op, const std::string& name);
  std::string nameOf(FileHandle handle) const;
  void remember(FileHandle handle, std::string_view path);

  std::vector<Rule> rules_;
  std::map<std::pair<FileOp, std::string>, int> calls_;
  std::map<FileOp, int> totals_;
  std::map<std::string, uint64_t> budgets_;
  std::map<std::string, uint64_t> written_;
  std::map<FileHandle, std::string> handleNames_;
  std::map<const FindState*, std::string> searchNames_;
  int failFrom_ = 0;  // 0: no such rule
  int sinceFailFrom_ = 0;
  uint16_t failFromCode_ = 0;
  bool recording_ = false;
  std::vector<FileCall> journal_;
};

// The last component of a path (after \, / or :; a trailing separator
// ignored), in lower case.
std::string fileKey(std::string_view path);

}  // namespace kelto::testing

#endif  // KELTO_PLATFORM_TESTING_FAULTY_FILES_H_
