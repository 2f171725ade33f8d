// Files on Linux: the DOS file services over POSIX calls.
//
// Path mapping (see dos_path.h and doc/platform.md): a drive X: maps to the
// directory in KELTO_DRIVE_X, backslashes are separators, and each path
// component that does not exist in its exact case is looked up
// case-insensitively in its directory (with several candidates, the one that
// sorts first byte-wise wins). A component found in neither way is used as
// given, so a new file gets exactly the case the caller asked for: callers
// pass lower-case names for files of Kelto's own making and the sysop's
// spelling for names the sysop typed. The name NUL (any case) in an existing
// directory is the null device.
//
// The path as written is tried first; a directory is read only for a name
// that is missing in its exact case, and a name of at most three letters is
// looked for by asking for each of its spellings instead. What a lookup
// found is remembered for the rest of the run, so a path is not walked again
// component by component:
// - only names that exist are remembered, never that one is missing;
// - a name found in another case stands only while the name as written is
//   still missing: each use asks after it (one lstat per such component),
//   so a file or directory made in the exact case since is the one used;
// - a remembered name that an operation finds gone (deleted, renamed) is
//   looked for again and the operation tried once more;
// - the last name of a path about to be created or renamed to is always
//   looked at anew, so that a file made in another case meanwhile is the one
//   used and no second spelling is made beside it.
//
// Listings: a directory that has been read is read again only once it has
// changed, by this run or by any other program. The run keeps what it read
// together with the directory's identity and its modification and change
// times; each later use stats the directory and takes the kept names while
// all four are as they were. That holds only where a change is certain to
// move the times on: the listing is kept only on a file system that stamps
// times finely (ext2/3/4, XFS, Btrfs, tmpfs, F2FS, with nanoseconds in the
// stamp) and only when the directory's last modification is older than
// the clock tick the listing began in; a later change in that same tick
// might carry the same stamp. Anything else is read anew at each use, as without a
// listing kept.
//
// Open modes: the access bits of the mode byte select O_RDONLY (0),
// O_WRONLY (1) or O_RDWR (2); other access values fail with 12. The sharing
// bits are not enforced: Linux has no share modes, and Kelto opens
// everything deny-none anyway.
//
// Locks are open-file-description locks (F_OFD_SETLK): exclusive (F_WRLCK)
// on a handle open for writing; on a read-only handle a shared lock
// (F_RDLCK), which still conflicts with every lock taken through a writable
// handle. A conflicting range fails at once with 33. Closing another handle
// of the same file leaves them in place. A lock of length 0 locks nothing.
//
// Attributes reported by findFirst/findNext: read-only = the owner has no
// write permission; hidden = the name begins with "."; system = never;
// directory = a directory; archive = every regular file. Other kinds of
// entry (sockets, devices, dangling links) are never found, nor are "." and
// "..".
//
// Disk full: a write that stores part of its bytes returns the short count;
// one that stores none fails with 101.
//
// Work files: an unnamed file (O_TMPFILE) where the file system offers one
// and /proc/self/fd reaches it, published by linkat; elsewhere a file named
// kelto-XXXXXXXX.tmp, published by a rename that never replaces. Before
// either, every other case of the target name is looked up with lstat (for
// names of up to kMaxCaseLetters letters, such as 12.msg; longer names are
// looked for in a listing of the directory), and again just after, so that
// a twin made at the same moment in another case gives the name back.
#ifndef KELTO_PLATFORM_POSIX_FILES_H_
#define KELTO_PLATFORM_POSIX_FILES_H_

#ifdef _WIN32
// On Windows the host's Files is Win32Files (win32/win32_files.h); what names
// the host's Files by this name, main() and the suite's tests, gets that one.
#include "platform/win32/win32_files.h"
namespace kelto {
using PosixFiles = Win32Files;
}  // namespace kelto
#else

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/dos_path.h"
#include "platform/platform.h"

namespace kelto {

// The one table from errno values to DOS codes: ENOENT 2, ENOTDIR 3,
// EMFILE 4, EACCES 5, EBADF 6, ENOMEM 8, EXDEV 17, EROFS 19, EAGAIN 33,
// EEXIST 80, EINVAL 87, ENOSPC 101, and so on; anything unknown is 31
// (general failure). 0 maps to 0.
uint16_t dosErrorFromErrno(int err);

// The rename used where the file system lacks RENAME_NOREPLACE: a hard link
// under the new name (which cannot replace an existing one: 5), then the old
// name removed. Host paths. Fails with 1 where hard links are not possible.
Status renameByLink(const std::string& from, const std::string& to);

class PosixFiles : public Files {
 public:
  explicit PosixFiles(DriveLookup drives = environmentDrives());
  ~PosixFiles() override;  // closes every handle still open
  PosixFiles(const PosixFiles&) = delete;
  PosixFiles& operator=(const PosixFiles&) = delete;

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
  void startCommit(FileHandle handle) override;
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

  // Names of up to this many letters are looked up case by case.
  static constexpr int kMaxCaseLetters = 4;
  // False: work files are always named, as on a file system without
  // unnamed files (for tests of that path). True by default.
  void setUnnamedWorkFiles(bool allowed) { unnamedAllowed_ = allowed; }

  // How many times this object has read a directory's entries (searches
  // and case-blind lookups), for tests and benchmarks.
  size_t directoryListings() const { return listings_; }

 private:
  struct Resolved;
  // The entries of a directory as read once, and the directory then.
  struct Listing {
    dev_t device = 0;
    ino_t inode = 0;
    struct timespec modified = {};
    struct timespec changed = {};
    std::vector<std::pair<std::string, unsigned char>> entries;  // name, d_type
  };
  // The entries of host directory `dir` (empty: the current directory) as
  // they are now: the kept listing while it stands, else a fresh read (kept
  // where it can be trusted later). Null when the directory cannot be read,
  // with errno telling why. The pointer serves until the next call.
  const Listing* listingOf(const std::string& dir);
  // The kept listing of `dir` when it still stands, without reading the
  // directory; null otherwise.
  const Listing* keptListing(const std::string& dir);
  // Whether the file system of `fd` stamps times finely enough for a
  // listing to be kept (asked once per device).
  bool finelyStamped(int fd, const struct stat& st);
  // The entry of `dir` that equals `name` ignoring case (the first in byte
  // order of several); empty when there is none. The caller has already
  // tried `name` as it stands.
  std::string findIgnoringCase(const std::string& dir, std::string_view name);
  // True when `dir` holds an entry named `name` in any case, of any kind.
  // With `self`, the entry that is that very file (the one just named, or
  // the same entry seen through a file system that ignores case) does not
  // count.
  bool takenInAnyCase(const std::string& dir, std::string_view name, const struct stat* self);
  // Fills `state` with the entries of host directory `dir` that match the
  // DOS pattern `name` (sorted by name unless namesOnly); 3 when `dir` is
  // not a directory.
  Status searchDirectory(const std::string& dir, const std::string& name, uint8_t attributeMask,
                         FindState* state);
  // A name that exists, as found: its host path, and the host paths of the
  // components as written that were missing where another case was taken
  // (none when every component exists as written).
  struct Known {
    std::string host;
    std::vector<std::string> chosenOver;
  };
  // `lookNow`: the last component is looked at on the disk, not taken from
  // what the run found before (for names about to be created).
  // `missingAsWritten`: the path as written was just found missing (an open
  // of it failed), so it is not asked after again.
  Result<Resolved> resolvePath(std::string_view path, bool lookNow, bool missingAsWritten = false);
  // Host path text (no trailing "/") to the entry it names.
  // Whether the run found host path text `text` under another case.
  bool foundInAnotherCase(const std::string& text) const;
  Resolved lookUp(const std::string& text, bool lookNow, bool missingAsWritten = false);
  // True while none of `spellings` exists.
  static bool stillMissing(const std::vector<std::string>& spellings);
  // Forgets what was found at or below a host path that has just gone.
  void forgetUnder(const std::string& host);
  // rename (never replacing the target) or replace.
  Status move(std::string_view from, std::string_view to, bool replacing);
  Result<FileHandle> openResolved(std::string_view path, int flags, bool nulAllowed);
  // Opens an existing file by its path as written, when the run has not
  // found it before: the descriptor (not yet adopted), or -1 when the path
  // has to be looked up (a name that needs a look, or, with *missing set,
  // one missing as written).
  Result<int> openAsWritten(std::string_view path, int flags, bool* missing);
  // Takes an open descriptor as a handle: a directory is refused with 5,
  // anything else but a regular file (or, with `nul`, the NUL device) with
  // kNotRegularFile.
  Result<FileHandle> adopt(int fd, bool checkReadOnly, bool nul = false);
  bool known(FileHandle handle) const { return open_.count(handle) != 0; }
  Status rangeLock(FileHandle handle, uint64_t offset, uint64_t length, bool unlock);

  Result<std::string> workDirectory(std::string_view directory);
  // The host path of an existing directory named by host path text, found
  // case-blind; 3 when there is none.
  Result<std::string> existingDirectory(std::string text);
  Status giveNameBack(FileHandle handle, const std::string& parent, const std::string& target);

  DriveLookup drives_;
  std::unordered_set<FileHandle> open_;
  bool unnamedAllowed_ = true;
  // Work files waiting for their name: unnamed ones, and named ones by the
  // host path of their work name.
  std::unordered_set<FileHandle> unnamed_;
  std::unordered_map<FileHandle, std::string> workNames_;
  // Host path text (drive mapped, "/" separators) to what it was found as.
  std::unordered_map<std::string, Known> known_;
  // Host directory path (as given to listingOf) to its kept listing.
  std::unordered_map<std::string, Listing> listed_;
  Listing unkept_;  // the last listing that could not be kept
  std::unordered_map<dev_t, bool> fineDevices_;
  size_t listings_ = 0;
};

}  // namespace kelto

#endif  // _WIN32
#endif  // KELTO_PLATFORM_POSIX_FILES_H_
