// Files on Windows: the DOS file services over the Win32 calls.
//
// Paths: a drive X: is the host's own drive X:, unless KELTO_DRIVE_X maps it
// to another host directory as on Linux; `\` and `/` are both separators; a
// path of more than 240 characters is made absolute and given in the `\\?\`
// form, so names deeper than 260 characters work. The file system ignores
// case itself, and NUL is the system's own null device. Path text is UTF-8
// where it is valid UTF-8, else code page 437.
//
// Every open shares read, write and delete with every other opener
// (FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE), as DOS programs
// opening deny-none do, and so that a file another node holds open can still
// be replaced.
//
// Locks: LockFileEx, exclusive on a handle open for writing, shared on a
// read-only one, failing at once with 33 for a range held through another
// handle. Windows locks do not merge and are released only range for range,
// so each handle keeps a table of the locks it holds: locking a range the
// handle partly holds already locks only the gaps, and unlocking part of a
// held range releases the lock and takes the rest again, as the
// open-file-description locks of Linux behave. Unlocking a range that is not
// held is no error.
//
// Windows enforces locks: a read or write that meets a range another handle
// holds is refused with 33; it is waited out as locked_ranges.h says.
//
// Work files: Windows has no unnamed files, so each is made exclusively as
// kelto-XXXXXXXX.tmp and published with MoveFileExW, which never replaces.
#ifndef KELTO_PLATFORM_WIN32_WIN32_FILES_H_
#define KELTO_PLATFORM_WIN32_WIN32_FILES_H_

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_path.h"
#include "platform/platform.h"

namespace kelto {

// A Win32 error code as the DOS code of the same failure: most are the same
// numbers (2, 3, 5, 32, 33, 80, ...); ERROR_ALREADY_EXISTS is 80, a full
// disk 101, a name too long or invalid 3; anything unknown 31.
uint16_t dosErrorFromWin32(unsigned long error);

// The drives of the running program on Windows: KELTO_DRIVE_X when set,
// else the host's own drive X:.
DriveLookup windowsDrives();

class Win32Files : public Files {
 public:
  // `wait` sleeps between the tries of a transfer that meets another
  // program's lock (default: Sleep).
  explicit Win32Files(DriveLookup drives = windowsDrives(),
                      std::function<void(uint32_t)> wait = {});
  ~Win32Files() override;  // closes every handle still open
  Win32Files(const Win32Files&) = delete;
  Win32Files& operator=(const Win32Files&) = delete;

  Result<FileHandle> open(std::string_view path, uint8_t mode) override;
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
  Result<std::string> resolve(std::string_view path) override;
  std::string currentDirectory() override;
  Result<std::string> createWorkFile(std::string_view directory, FileHandle* handle) override;
  Status publish(FileHandle handle, std::string_view path) override;

  // As PosixFiles has them, for the tests shared with it: work files are
  // always named here, and each search reads its directory once.
  static constexpr int kMaxCaseLetters = 4;
  void setUnnamedWorkFiles(bool) {}
  size_t directoryListings() const { return listings_; }

  // The transfer one read or write makes on the system, for tests that play
  // another program's lock (fault injection: wine does not enforce locks).
  // It answers a Win32 error code (0 = done) and the bytes moved.
  using Transfer = std::function<unsigned long(void* osHandle, bool writing, void* buffer,
                                               uint32_t count, uint32_t* moved)>;
  void setTransferForTesting(Transfer transfer) { transfer_ = std::move(transfer); }

 private:
  struct Range {
    uint64_t offset;
    uint64_t length;
  };
  struct Open {
    void* os = nullptr;        // the HANDLE
    bool writable = false;     // exclusive locks; shared ones otherwise
    bool readOnly = false;     // opened without write access (commit is a no-op)
    std::vector<Range> locks;  // each one LockFileEx, disjoint
    std::wstring workName;     // a work file waiting for its name
  };

  Result<std::wstring> systemPath(std::string_view path);
  // `flags`: CreateFileW's flags and attributes (0: FILE_ATTRIBUTE_NORMAL).
  Result<FileHandle> openWith(std::string_view path, unsigned long access,
                              unsigned long disposition, bool nulAllowed, unsigned long flags = 0);
  FileHandle adopt(void* os, bool writable, bool readOnly);
  Open* find(FileHandle handle);
  Result<std::wstring> existingDirectory(std::string_view directory);
  Result<std::string> createExclusive(std::string_view directory, std::string_view prefix,
                                      std::string_view suffix, FileHandle* handle,
                                      std::wstring* made);
  Status move(std::string_view from, std::string_view to, bool replacing);
  uint16_t transferOnce(Open& file, bool writing, void* buffer, uint32_t count, uint32_t* moved);

  DriveLookup drives_;
  std::function<void(uint32_t)> wait_;
  Transfer transfer_;
  std::map<FileHandle, Open> open_;
  FileHandle nextHandle_ = 5;
  size_t listings_ = 0;
};

}  // namespace kelto

#endif  // KELTO_PLATFORM_WIN32_WIN32_FILES_H_
