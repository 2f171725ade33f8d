// Access to files shared with the BBS, tossers and mailers.
//
// Those files are used by other programs at the same moment, so every open of
// an existing file is deny-none, opens, block reads and block writes that are
// refused with 5 (access denied) are tried again at once (up to
// shareRetryCount tries in all), and byte-range locks wait up to
// shareRetryCount x lockRetryDelayMs (about 15 s) for a range another process
// holds. Nothing here stops the program or shows anything: every step returns
// a boolean or a 16-bit code (0 = success).
//
// A SharedFile plays the part of a DOS file variable: a path bound by
// assignFile, a handle while open, and the Files (and System, for the lock
// waits) it works through. Counts and offsets are always bytes. A SharedFile
// closes its handle when destroyed (without looking at the result); it can be
// moved but not copied.
//
// Typical use by a store:
//   SharedFile file(platform);
//   setOpenMode(ModeReadWriteDenyNone);
//   if (!assignFile(file, path) || !openShared(file)) return lastFileError();
//   if (lockRegionWaiting(file, 0, 1) != 0) ...
//   seekFile(file, offset); writeBlockShared(file, bytes, n);
//   unlockRegion(file, 0, 1); closeShared(file);
#ifndef KELTO_SHARED_SHARED_FILE_H_
#define KELTO_SHARED_SHARED_FILE_H_

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/status.h"
#include "shared/short_text.h"

namespace kelto {

// Tries for an open, block read, block write or region lock that is refused.
inline constexpr uint16_t shareRetryCount = 150;
// Milliseconds waited after each refused region lock.
inline constexpr uint16_t lockRetryDelayMs = 100;

// The open-mode bytes in use: read only / read and write, both deny-none.
inline constexpr uint8_t ModeReadDenyNone = 0x40;
inline constexpr uint8_t ModeReadWriteDenyNone = 0x42;

// Own result codes of the whole-file operations.
inline constexpr uint16_t kNoWorkBlock = 10;        // extendFile: no work block
inline constexpr uint16_t kFileMissingCode = 8888;  // readFileBlock: no such file

// The code of the last SharedFile step below (assignFile, openShared,
// createShared, createNewShared, readBlockShared, writeBlockShared, seekFile,
// closeShared, sharedFileSize); 0 = success. A caller whose step failed
// reads it here.
uint16_t lastFileError();
// Clears lastFileError (a pending error that nobody wants).
void clearFileError();

// The mode byte that openShared passes for an existing file. The caller sets
// it immediately before openShared; creating a file does not use it.
// Starts as ModeReadWriteDenyNone.
void setOpenMode(uint8_t mode);
uint8_t currentOpenMode();

class SharedFile {
 public:
  // Unbound: every step fails with 102 (file not assigned) until a
  // SharedFile bound to a Files is moved in.
  SharedFile() = default;
  // Lock waits sleep through `system`.
  SharedFile(Files& files, System& system) : files_(&files), system_(&system) {}
  explicit SharedFile(Platform& platform) : SharedFile(platform.files, platform.system) {}
  // Without a System, lockRegionWaiting retries without waiting.
  explicit SharedFile(Files& files) : files_(&files) {}
  ~SharedFile();

  SharedFile(SharedFile&& other) noexcept;
  SharedFile& operator=(SharedFile&& other) noexcept;
  SharedFile(const SharedFile&) = delete;
  SharedFile& operator=(const SharedFile&) = delete;

  const ShortText& path() const { return path_; }
  bool isOpen() const { return handle_ != kNoHandle; }
  FileHandle handle() const { return handle_; }
  Files* files() const { return files_; }
  System* system() const { return system_; }

 private:
  friend bool assignFile(SharedFile&, std::string_view);
  friend bool openShared(SharedFile&, uint16_t);
  friend bool createShared(SharedFile&);
  friend bool createNewShared(SharedFile&);
  friend bool closeShared(SharedFile&);

  Files* files_ = nullptr;
  System* system_ = nullptr;
  ShortText path_;
  bool assigned_ = false;
  FileHandle handle_ = kNoHandle;
};

// Binds the file to `path` (closing it first if it was open). Sets
// lastFileError (102 when the SharedFile has no Files, 3 for a path longer
// than 255 characters); true when 0.
bool assignFile(SharedFile& file, std::string_view path);

// Opens the existing file in the current open mode, retrying refusals (5).
// `recordSize` is accepted for the old calling form; counts are always bytes.
// Sets lastFileError; true when 0 (2 no such file, 3 no such directory,
// 5 still refused after all tries, 102 not assigned).
bool openShared(SharedFile& file, uint16_t recordSize = 1);

// Creates the file anew (or empties an existing one), open for read and
// write; the open mode is not used. Sets lastFileError; true when 0.
bool createShared(SharedFile& file);

// Creates the file only when there is none yet, open for read and write; an
// existing file is left alone (80). Sets lastFileError; true when 0.
bool createNewShared(SharedFile& file);

// Opens the assigned file read/write, deny-none, creating it when missing.
// The file is created exclusively: when another program makes it between the
// test and the creation, its file is opened rather than emptied. Sets
// lastFileError; true when 0.
bool openOrCreateShared(SharedFile& file, uint16_t recordSize);

// Closes the file. Sets lastFileError (103 when it was not open); true when 0.
bool closeShared(SharedFile& file);

// Block read of up to `count` bytes at the file position, retrying refusals.
// A short read at the end of the file is no error; `got` says how much came.
// Sets lastFileError; true when 0.
bool readBlockShared(SharedFile& file, void* buffer, uint16_t count, uint16_t& got);

// Block write of `count` bytes at the file position, retrying refusals.
// Writing fewer bytes than asked (disk full) is error 101. Sets
// lastFileError; true when 0.
bool writeBlockShared(SharedFile& file, const void* buffer, uint16_t count);

// Sets the file position. Sets lastFileError; true when 0.
bool seekFile(SharedFile& file, uint32_t offset);

// The file's current length. Sets lastFileError; on failure the result holds
// the code.
Result<uint32_t> sharedFileSize(SharedFile& file);

// One lock request on the byte range; 0 = locked (1, no locking support,
// counts as 0), 33 = held by another process, else the system's code.
uint16_t lockRegion(SharedFile& file, uint32_t offset, uint32_t length);
// One unlock request; same codes.
uint16_t unlockRegion(SharedFile& file, uint32_t offset, uint32_t length);
// lockRegion tried up to shareRetryCount times, waiting lockRetryDelayMs after
// each 33. 0 when locked, else the last code (33 when still held).
uint16_t lockRegionWaiting(SharedFile& file, uint32_t offset, uint32_t length);
// The same with `tries` tries in place of shareRetryCount, for a lock that
// must outwait every other one.
uint16_t lockRegionWaitingFor(SharedFile& file, uint32_t offset, uint32_t length, uint32_t tries);

// Makes the file's written data durable without closing it: 0 when the disk
// confirmed it (or the file is not open), else the system's code. A store
// never calls a save done that the disk did not confirm.
uint16_t commitFile(SharedFile& file);
// commitFile for every open file of `files` (a null entry stands for none),
// all of them started (see
// Files::startCommit) before the first is waited for, so that the disk
// writes them together: 0 when the disk confirmed each, else the code of the
// first that failed. Every file is committed whatever an earlier one gave.
uint16_t commitFiles(std::initializer_list<SharedFile*> files);

// --- Whole buffers, on an open handle ---

// Writes all `count` bytes at the handle's position; a write that stores
// fewer is a full disk (101). Otherwise the code of the failed write.
Status writeAll(Files& files, FileHandle handle, const void* bytes, size_t count);

// Reads from the handle's position until `bytes`, sized by the caller, is
// full or the file ends; `bytes` is then cut to what was read. The code of
// a failed read.
Status readInto(Files& files, FileHandle handle, std::string& bytes);

// --- Whole-file operations, by path ---

// True when the path names an ordinary or hidden file (not a directory, not
// a system file). Leaves no pending error behind.
bool fileExists(Files& files, std::string_view path);

// The size of the first entry (of any kind) the path names; -1 when none.
int32_t fileSizeOf(Files& files, std::string_view path);

// Reads exactly `count` bytes at `offset` (read-only, deny-none). 0 = read;
// 8888 when the file does not exist; 100 when the file ends before `count`
// bytes; otherwise the code of the first failing step.
uint16_t readFileBlock(Files& files, std::string_view path, void* buffer, uint16_t count,
                       uint32_t offset = 0);

// Writes `count` bytes at `offset`, creating the file when missing (read and
// write, deny-none; a file that another program creates at the same moment
// is opened, never emptied). A count of 0 only creates or opens the file. 0 =
// written, else the code of the first failing step.
uint16_t writeFileBlock(Files& files, std::string_view path, const void* buffer, uint16_t count,
                        uint32_t offset = 0);

// Makes the file at least `size` bytes long by appending zero bytes (in
// 8000-byte blocks), creating it when missing; never shortens it. 0 = done,
// 10 without a work block, else the code of the first failing step.
uint16_t extendFile(Files& files, std::string_view path, uint32_t size);

// Creates a file with a system-made name in `directory` (empty = the current
// directory) exclusively, closes it and returns its full path: the
// directory, a backslash where needed, and the name. The empty file stays
// there for the caller to open or overwrite; nobody else gets that name.
// Empty text on failure.
ShortText makeUniqueFileName(Files& files, std::string_view directory);

// Creates every missing directory along `path`; true when the directory
// exists afterwards.
bool makeDirectoryPath(Files& files, std::string_view path);

}  // namespace kelto

#endif  // KELTO_SHARED_SHARED_FILE_H_
