/*
 * Wraps the platform's file calls in steps that take a SharedFile, leave their result code in one
 * variable common to all SharedFiles, and return whether that code is 0. A file goes through
 * assign, open or create, seek and transfer, then close; opening also depends on a common mode
 * byte set beforehand. Because the next step overwrites the code, it must be read or saved before
 * anything else runs, the closing step included. Locking and committing stand apart: they return
 * their code directly and leave the common one alone. The by-path operations at the end chain
 * these steps on a local SharedFile, whose destructor closes it on an early return.
 */
#include "shared/shared_file.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>

namespace kelto {
namespace {

uint16_t gLastFileError = 0;
// Shared by every SharedFile and kept until the next setOpenMode, so a mode set for one file also
// applies to a later open that sets none.
uint8_t gOpenMode = ModeReadWriteDenyNone;

// Lets a step record its code and return its boolean in one statement: 0 gives true, any other
// code false.
bool setError(uint16_t code) {
  gLastFileError = code;
  return code == 0;
}

// Runs `step` until it gives something other than 5, at most
// shareRetryCount times, without pausing.
template <typename Step>
uint16_t retryRefused(Step step) {
  // Starting at the refused code gets the loop into its first try. Any other result, success or
  // failure, ends it at once, so only 5 can use up all 150 tries.
  uint16_t result = errc::kAccessDenied;
  for (uint16_t tries = 0; tries < shareRetryCount && result == errc::kAccessDenied; ++tries)
    result = step();
  return result;
}

// The entry a successful find step made current; null when there is none.
const DirEntry* currentEntry(const FindState& state) {
  // `next` is the index after the current entry: with next = 1 the current one is entries[0]. The
  // range check keeps the subtraction from wrapping at 0 and the index inside the list.
  if (state.next == 0 || state.next > state.entries.size()) return nullptr;
  return &state.entries[state.next - 1];
}

// Code 1 means the file system has no locking, which is treated as a lock obtained so that work
// can go on there. All other codes pass through unchanged.
uint16_t lockCode(Status status) {
  return status.code() == errc::kInvalidFunction ? 0 : status.code();
}

}  // namespace

uint16_t lastFileError() { return gLastFileError; }
void clearFileError() { gLastFileError = 0; }
void setOpenMode(uint8_t mode) { gOpenMode = mode; }
uint8_t currentOpenMode() { return gOpenMode; }

// The close result is dropped and lastFileError is not touched. Code that must know whether the
// close succeeded calls closeShared first.
SharedFile::~SharedFile() {
  if (files_ != nullptr && handle_ != kNoHandle) files_->close(handle_).ignore();
}

SharedFile::SharedFile(SharedFile&& other) noexcept
    : files_(other.files_),
      system_(other.system_),
      path_(std::move(other.path_)),
      assigned_(other.assigned_),
      handle_(other.handle_) {
  // Without this both objects would hold the same handle, and the source's destructor would close
  // it under the new owner. The source keeps its Files, so assignFile can bind it again.
  other.handle_ = kNoHandle;
  other.assigned_ = false;
}

SharedFile& SharedFile::operator=(SharedFile&& other) noexcept {
  // Moving a file onto itself would otherwise close its handle and then lose it.
  if (this != &other) {
    // The handle held so far has no other owner, so it is closed before being overwritten.
    if (files_ != nullptr && handle_ != kNoHandle) files_->close(handle_).ignore();
    files_ = other.files_;
    system_ = other.system_;
    path_ = std::move(other.path_);
    assigned_ = other.assigned_;
    handle_ = other.handle_;
    other.handle_ = kNoHandle;
    other.assigned_ = false;
  }
  return *this;
}

bool assignFile(SharedFile& file, std::string_view path) {
  if (file.files_ == nullptr) return setError(errc::kFileNotAssigned);
  if (file.handle_ != kNoHandle) {
    file.files_->close(file.handle_).ignore();
    file.handle_ = kNoHandle;
  }
  // A longer path would be cut and could name another file.
  if (path.size() > ShortText::kMaxLength) {
    // path_ still holds the earlier path here. Clearing the flag makes a later open fail with 102
    // instead of opening that earlier file.
    file.assigned_ = false;
    return setError(errc::kPathNotFound);
  }
  file.path_ = ShortText(path);
  file.assigned_ = true;
  return setError(0);
}

bool openShared(SharedFile& file, uint16_t /*recordSize*/) {
  if (file.files_ == nullptr || !file.assigned_) return setError(errc::kFileNotAssigned);
  // A file that is still open is closed first, since the new handle would replace the only record
  // of the old one. If the open then fails, the file is left closed.
  if (file.handle_ != kNoHandle) {
    file.files_->close(file.handle_).ignore();
    file.handle_ = kNoHandle;
  }
  const uint8_t mode = gOpenMode;
  uint16_t code = retryRefused([&]() -> uint16_t {
    Result<FileHandle> opened = file.files_->open(file.path_.view(), mode);
    if (opened.ok()) file.handle_ = *opened;
    return opened.code();
  });
  return setError(code);
}

bool createShared(SharedFile& file) {
  if (file.files_ == nullptr || !file.assigned_) return setError(errc::kFileNotAssigned);
  if (file.handle_ != kNoHandle) {
    file.files_->close(file.handle_).ignore();
    file.handle_ = kNoHandle;
  }
  Result<FileHandle> created = file.files_->create(file.path_.view());
  if (created.ok()) file.handle_ = *created;
  return setError(created.code());
}

bool createNewShared(SharedFile& file) {
  if (file.files_ == nullptr || !file.assigned_) return setError(errc::kFileNotAssigned);
  if (file.handle_ != kNoHandle) {
    file.files_->close(file.handle_).ignore();
    file.handle_ = kNoHandle;
  }
  Result<FileHandle> created = file.files_->createNew(file.path_.view());
  if (created.ok()) file.handle_ = *created;
  return setError(created.code());
}

bool closeShared(SharedFile& file) {
  if (file.files_ == nullptr || file.handle_ == kNoHandle) return setError(errc::kFileNotOpen);
  Status status = file.files_->close(file.handle_);
  // A failed close still gives up the handle: nothing more can be done with it.
  file.handle_ = kNoHandle;
  return setError(status.code());
}

bool readBlockShared(SharedFile& file, void* buffer, uint16_t count, uint16_t& got) {
  // Set before any check, so that a caller finds 0 and not an old count when the step fails.
  got = 0;
  if (file.files() == nullptr || !file.isOpen()) return setError(errc::kFileNotOpen);
  uint16_t code = retryRefused([&]() -> uint16_t {
    Result<uint32_t> read = file.files()->read(file.handle(), buffer, count);
    if (read.ok()) got = static_cast<uint16_t>(std::min<uint32_t>(*read, count));
    return read.code();
  });
  return setError(code);
}

bool writeBlockShared(SharedFile& file, const void* buffer, uint16_t count) {
  if (file.files() == nullptr || !file.isOpen()) return setError(errc::kFileNotOpen);
  uint16_t code = retryRefused([&]() -> uint16_t {
    Result<uint32_t> written = file.files()->write(file.handle(), buffer, count);
    if (!written.ok()) return written.code();
    // A short write becomes 101, which is not the refused code, so retryRefused does not write the
    // block a second time.
    return *written < count ? errc::kDiskFull : errc::kOk;
  });
  return setError(code);
}

bool seekFile(SharedFile& file, uint32_t offset) {
  if (file.files() == nullptr || !file.isOpen()) return setError(errc::kFileNotOpen);
  return setError(file.files()->seek(file.handle(), offset, SeekFrom::kStart).code());
}

Result<uint32_t> sharedFileSize(SharedFile& file) {
  if (file.files() == nullptr || !file.isOpen()) {
    setError(errc::kFileNotOpen);
    return Status(errc::kFileNotOpen);
  }
  Result<uint64_t> size = file.files()->size(file.handle());
  setError(size.code());
  if (!size.ok()) return size.status();
  // Offsets here are 32 bits wide, so a larger size is capped, not wrapped: a 5 GiB file reports
  // 4294967295.
  return static_cast<uint32_t>(std::min<uint64_t>(*size, 0xFFFFFFFFu));
}

uint16_t lockRegion(SharedFile& file, uint32_t offset, uint32_t length) {
  if (file.files() == nullptr || !file.isOpen()) return errc::kInvalidHandle;
  return lockCode(file.files()->lock(file.handle(), offset, length));
}

uint16_t unlockRegion(SharedFile& file, uint32_t offset, uint32_t length) {
  if (file.files() == nullptr || !file.isOpen()) return errc::kInvalidHandle;
  return lockCode(file.files()->unlock(file.handle(), offset, length));
}

uint16_t lockRegionWaiting(SharedFile& file, uint32_t offset, uint32_t length) {
  return lockRegionWaitingFor(file, offset, length, shareRetryCount);
}

uint16_t lockRegionWaitingFor(SharedFile& file, uint32_t offset, uint32_t length, uint32_t tries) {
  // Starting at 33 means that with `tries` = 0 no request is made and the range is reported as
  // held. Any code but 33 ends the loop, since waiting only helps against another holder.
  uint16_t result = errc::kLockViolation;
  for (uint32_t tried = 0; tried < tries && result == errc::kLockViolation; ++tried) {
    result = lockRegion(file, offset, length);
    if (result == errc::kLockViolation && file.system() != nullptr)
      file.system()->sleepMs(lockRetryDelayMs);
  }
  return result;
}

uint16_t commitFile(SharedFile& file) {
  if (file.files() == nullptr || !file.isOpen()) return 0;
  return file.files()->commit(file.handle()).code();
}

uint16_t commitFiles(std::initializer_list<SharedFile*> files) {
  // The first pass only starts the commits. Waiting here would make the files go to disk one after
  // another.
  for (SharedFile* file : files) {
    if (file != nullptr && file->files() != nullptr && file->isOpen()) {
      file->files()->startCommit(file->handle());
    }
  }
  uint16_t failure = 0;
  for (SharedFile* file : files) {
    const uint16_t code = file != nullptr ? commitFile(*file) : 0;
    // Keeps the first failure while the loop goes on: codes 0, 5, 101 give 5, and the third file
    // is still committed.
    if (failure == 0) failure = code;
  }
  return failure;
}

// --- Whole buffers ---

Status writeAll(Files& files, FileHandle handle, const void* bytes, size_t count) {
  const char* from = static_cast<const char*>(bytes);
  while (count > 0) {
    // Caps one write at 1 GiB so that the count fits the 32-bit parameter: 2.5 GiB goes out as 1,
    // 1 and 0.5 GiB.
    const uint32_t part = static_cast<uint32_t>(std::min<size_t>(count, size_t{1} << 30));
    const Result<uint32_t> wrote = files.write(handle, from, part);
    if (!wrote.ok()) return wrote.status();
    if (*wrote != part) return Status(errc::kDiskFull);
    from += part;
    count -= part;
  }
  return Status();
}

Status readInto(Files& files, FileHandle handle, std::string& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    const Result<uint32_t> got =
        files.read(handle, bytes.data() + at,
                   static_cast<uint32_t>(std::min<size_t>(bytes.size() - at, size_t{1} << 30)));
    if (!got.ok()) return got.status();
    // A read may give less than asked before the end, so only a read of 0 bytes counts as the end
    // of the file.
    if (*got == 0) break;
    at += *got;
  }
  bytes.resize(at);
  return Status();
}

// --- Whole-file operations ---

bool fileExists(Files& files, std::string_view path) {
  // Read-only, hidden and archive: ordinary and hidden files only.
  constexpr uint8_t kMask = kAttrReadOnly | kAttrHidden | kAttrArchive;
  FindState state;
  if (!files.findFirst(path, kMask, &state).ok()) return false;
  // The search may still hand out directories or system entries on a
  // platform that lists them: only a plain or hidden file counts.
  for (;;) {
    const DirEntry* entry = currentEntry(state);
    if (entry == nullptr) return false;
    if ((entry->attributes & (kAttrDirectory | kAttrSystem | kAttrVolume)) == 0) return true;
    if (!files.findNext(&state).ok()) return false;
  }
}

// Takes the size from the directory search, so the file is not opened and lastFileError stays as
// it was.
int32_t fileSizeOf(Files& files, std::string_view path) {
  constexpr uint8_t kEveryEntry = 0x3F;
  FindState state;
  if (!files.findFirst(path, kEveryEntry, &state).ok()) return -1;
  const DirEntry* entry = currentEntry(state);
  return entry == nullptr ? -1 : static_cast<int32_t>(entry->size);
}

uint16_t readFileBlock(Files& files, std::string_view path, void* buffer, uint16_t count,
                       uint32_t offset) {
  if (!fileExists(files, path)) return kFileMissingCode;
  SharedFile file(files);
  if (!assignFile(file, path)) return lastFileError();
  setOpenMode(ModeReadDenyNone);
  if (!openShared(file, 1)) return lastFileError();
  uint16_t got = 0;
  if (!seekFile(file, offset) || !readBlockShared(file, buffer, count, got)) {
    // closeShared records its own result, so the failing step's code is saved first and put back
    // afterwards.
    uint16_t code = lastFileError();
    closeShared(file);
    gLastFileError = code;
    return code;
  }
  if (got < count) {
    // Fewer bytes than asked: the caller wanted exactly `count`.
    closeShared(file);
    // Recorded after the close, which would otherwise replace it.
    gLastFileError = errc::kReadPastEnd;
    return errc::kReadPastEnd;
  }
  closeShared(file);
  return lastFileError();
}

bool openOrCreateShared(SharedFile& file, uint16_t recordSize) {
  setOpenMode(ModeReadWriteDenyNone);
  // The file must already be bound to a Files, which is used here before any step checks for it.
  if (fileExists(*file.files(), file.path().view())) return openShared(file, recordSize);
  if (createNewShared(file)) return true;
  // Only 80 shows that another program created the file since the test above; then its file is
  // opened. Any other code is a real failure.
  if (lastFileError() != errc::kFileExists) return false;
  setOpenMode(ModeReadWriteDenyNone);
  return openShared(file, recordSize);
}

namespace {

bool openOrCreate(SharedFile& file, std::string_view path) {
  // The && matters: a path that assignFile refuses is never tested, opened or created.
  return assignFile(file, path) && openOrCreateShared(file, 1);
}

// Closes after a failed step, keeping that step's code.
uint16_t failAndClose(SharedFile& file) {
  // Read before the close for the reason above; when assigning or opening failed there is nothing
  // to close and the code is simply returned.
  uint16_t code = lastFileError();
  if (file.isOpen()) closeShared(file);
  setError(code);
  return code;
}

}  // namespace

uint16_t writeFileBlock(Files& files, std::string_view path, const void* buffer, uint16_t count,
                        uint32_t offset) {
  SharedFile file(files);
  if (!openOrCreate(file, path)) return failAndClose(file);
  if (!seekFile(file, offset)) return failAndClose(file);
  if (count > 0 && !writeBlockShared(file, buffer, count)) return failAndClose(file);
  closeShared(file);
  return lastFileError();
}

uint16_t extendFile(Files& files, std::string_view path, uint32_t size) {
  constexpr uint32_t kBlock = 8000;
  std::unique_ptr<uint8_t[]> zeros(new (std::nothrow) uint8_t[kBlock]());
  if (!zeros) return kNoWorkBlock;
  SharedFile file(files);
  if (!openOrCreate(file, path)) return failAndClose(file);
  Result<uint32_t> current = sharedFileSize(file);
  if (!current.ok()) return failAndClose(file);
  uint32_t length = *current;
  if (!seekFile(file, length)) return failAndClose(file);
  // Testing size > kBlock first keeps size - kBlock from wrapping below 0. For size 20000 and an
  // empty file the limit is 12000: blocks are written at 0 and 8000, and the loop stops at 16000.
  while (size > kBlock && length < size - kBlock) {
    if (!writeBlockShared(file, zeros.get(), kBlock)) return failAndClose(file);
    length += kBlock;
  }
  // At most one block is left, 4000 bytes in that example, so the count fits 16 bits. A file
  // already long enough skips both writes.
  if (length < size) {
    if (!writeBlockShared(file, zeros.get(), static_cast<uint16_t>(size - length)))
      return failAndClose(file);
  }
  closeShared(file);
  return lastFileError();
}

ShortText makeUniqueFileName(Files& files, std::string_view directory) {
  // The directory is used whole: cut, it could name another directory.
  std::string dir(directory);
  // An empty directory stays empty, because a lone backslash would name the root instead of the
  // current directory.
  if (!dir.empty() && dir.back() != '\\' && dir.back() != '/') dir += '\\';
  FileHandle handle = kNoHandle;
  Result<std::string> made = files.createUnique(dir, &handle);
  if (!made.ok()) return ShortText();
  if (!files.close(handle).ok()) {
    files.remove(*made).ignore();
    return ShortText();
  }
  // The file stays: it holds the name for the caller, who opens or
  // overwrites it. A name that does not fit a ShortText is of no use.
  if (made->size() > ShortText::kMaxLength) {
    files.remove(*made).ignore();
    return ShortText();
  }
  return ShortText(*made);
}

bool makeDirectoryPath(Files& files, std::string_view path) {
  // Worked on whole: a path cut to a text's length would create directories
  // of cut names.
  std::string dir(path);
  if (dir.empty()) return false;
  if (dir.back() != '\\' && dir.back() != '/') dir += '\\';
  // Relies on the DOS convention that the device name NUL is found in any directory that exists,
  // and in none that does not.
  auto exists = [&]() { return fileExists(files, dir + "NUL"); };
  if (exists()) return true;
  std::string_view text = dir;
  // Makes a directory at each separator, outermost first. "C:\BBS\LOGS\" skips the one after the
  // colon, then makes "C:\BBS" and "C:\BBS\LOGS". Starting at 1 passes over a leading separator,
  // and a doubled one is skipped. Failures are ignored because the outer directories often exist
  // already; the final test decides.
  for (size_t i = 1; i < text.size(); ++i) {
    bool separator = text[i] == '\\' || text[i] == '/';
    if (separator && text[i - 1] != ':' && text[i - 1] != '\\' && text[i - 1] != '/')
      files.makeDirectory(text.substr(0, i)).ignore();
  }
  return exists();
}

}  // namespace kelto
