/*
 * Carries out file operations on Win32 and answers with DOS error codes. A caller's path goes
 * through systemPath to become a wide system path, is split to check its directory and to catch
 * the NUL device, and then reaches the Win32 call. Opened files live in a table keyed by handle
 * numbers, which reading, seeking, locking and closing look up first. Each entry also remembers
 * the ranges it has locked and, for a work file, the name that publish will move. Failures are
 * translated by dosErrorFromWin32, and several methods choose their next step by the translated
 * code.
 */
#include "platform/win32/win32_files.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "platform/locked_ranges.h"
#include "platform/win32/win32_text.h"

namespace kelto {

// Many system errors fold into one DOS code, and callers branch on the result: openAppend retries
// on "exists" and "not found", and move tries a second way on "access denied". Moving a case to
// another code therefore changes their behaviour too. The transfer loops also count on kOk being
// 0. An error without a case becomes a general failure.
uint16_t dosErrorFromWin32(unsigned long error) {
  switch (error) {
    case ERROR_SUCCESS: return errc::kOk;
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED: return errc::kInvalidFunction;
    case ERROR_FILE_NOT_FOUND: return errc::kFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY: return errc::kPathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES: return errc::kTooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_DIR_NOT_EMPTY:
    case ERROR_CURRENT_DIRECTORY: return errc::kAccessDenied;
    case ERROR_INVALID_HANDLE: return errc::kInvalidHandle;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return errc::kNotEnoughMemory;
    case ERROR_INVALID_ACCESS: return errc::kInvalidAccess;
    case ERROR_INVALID_DRIVE:
    case ERROR_NOT_READY: return errc::kInvalidDrive;
    case ERROR_NOT_SAME_DEVICE: return errc::kNotSameDevice;
    case ERROR_NO_MORE_FILES: return errc::kNoMoreFiles;
    case ERROR_WRITE_PROTECT: return errc::kWriteProtected;
    case ERROR_SHARING_VIOLATION: return errc::kSharingViolation;
    case ERROR_LOCK_VIOLATION: return errc::kLockViolation;
    case ERROR_SHARING_BUFFER_EXCEEDED: return errc::kSharingBufferExceeded;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return errc::kFileExists;
    case ERROR_INVALID_PARAMETER:
    case ERROR_NEGATIVE_SEEK: return errc::kInvalidParameter;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL: return errc::kDiskFull;
    default: return errc::kGeneralFailure;
  }
}

namespace {

// Call it straight after the failing function, since any later system call may overwrite the
// thread's last error.
Status lastError() { return Status(dosErrorFromWin32(GetLastError())); }

// Sharing delete access is what lets publish move a work file while its handle is still open, and
// lets others rename or delete a file held here.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Paths longer than this are given in the \\?\ form.
constexpr size_t kLongPath = 240;

// The end of the range a lock can name.
constexpr uint64_t kMaxOffset = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// A path given to the system whole: absolute and in the \\?\ form when it
// is long (that form takes no "/", "." or ".." and no relative path).
// `path` made absolute; empty when the system cannot tell.
std::wstring absolute(const std::wstring& path) {
  // The first call returns the size with the closing null, the second the length without it. A
  // length that is not smaller than the size means the result outgrew the buffer between the
  // calls, so it is treated as a failure.
  DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return {};
  std::wstring full(needed, L'\0');
  DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return {};
  full.resize(length);
  return full;
}

std::wstring systemForm(std::wstring path) {
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  // A short path stays as it is, even when relative, and one that has the prefix already must not
  // get it twice.
  if (path.size() <= kLongPath || path.rfind(L"\\\\?\\", 0) == 0) return path;
  const std::wstring full = absolute(path);
  if (full.empty()) return path;
  // A network path swaps its two leading backslashes for the UNC prefix: \\host\share\x becomes
  // \\?\UNC\host\share\x.
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// The directory part of a system path and its last name (separators at the
// end are no part of it: "C:\\RA\\" names RA).
void splitPath(std::wstring path, std::wstring* parent, std::wstring* name) {
  while (path.size() > 1 && isSeparator(path.back()) && path[path.size() - 2] != L':') {
    path.pop_back();
  }
  size_t cut = path.size();
  while (cut > 0 && !isSeparator(path[cut - 1]) && path[cut - 1] != L':') --cut;
  *name = path.substr(cut);
  size_t end = cut;
  while (end > 1 && isSeparator(path[end - 1]) && path[end - 2] != L':') --end;
  *parent = path.substr(0, end);
}

// An empty path stands for the current directory, matching the empty parent that splitPath gives
// for a bare name.
DWORD attributesOf(const std::wstring& path) {
  return GetFileAttributesW(path.empty() ? L"." : path.c_str());
}

bool isDirectory(const std::wstring& path) {
  DWORD attributes = attributesOf(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string uniqueName() {
  static uint64_t state = 0;
  // Zero marks a state that has not been seeded. The process id is mixed in so that two processes
  // reading the same counter value start from different seeds.
  if (state == 0) {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    state = static_cast<uint64_t>(counter.QuadPart) ^
            (static_cast<uint64_t>(GetCurrentProcessId()) << 40) ^ 0x9E3779B97F4A7C15ull;
  }
  return uniqueDosName(state);
}

std::wstring join(const std::wstring& directory, const std::wstring& name) {
  if (directory.empty()) return name;
  // After a bare drive colon nothing is inserted: C: joined with X must give C:X, since C:\X would
  // name a file in the root instead.
  if (isSeparator(directory.back()) || directory.back() == L':') return directory + name;
  return directory + L"\\" + name;
}

uint32_t packedDateTime(const FILETIME& written) {
  FILETIME local;
  WORD date = 0, time = 0;
  if (!FileTimeToLocalFileTime(&written, &local) || !FileTimeToDosDateTime(&local, &date, &time)) {
    // A time that DOS cannot hold becomes 1 January 1980 at midnight: month 1 in bits 5 to 8, day
    // 1 in the low bits, and year 0 counted from 1980. The date takes the upper 16 bits of the
    // result and the time the lower.
    return (1u << 5 | 1u) << 16;
  }
  return static_cast<uint32_t>(date) << 16 | time;
}

// Splits the offset into two 32-bit halves: 5 GiB becomes a high half of 1 and a low half of
// 0x40000000.
OVERLAPPED at(uint64_t offset) {
  OVERLAPPED where = {};
  where.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  where.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return where;
}

DWORD lockRange(HANDLE os, bool exclusive, uint64_t offset, uint64_t length) {
  OVERLAPPED where = at(offset);
  // A refused lock comes back at once instead of holding the caller. Shared locks allow other
  // shared holders of the same bytes; an exclusive one allows none.
  DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
  if (LockFileEx(os, flags, 0, static_cast<DWORD>(length & 0xFFFFFFFFu),
                 static_cast<DWORD>(length >> 32), &where)) {
    return ERROR_SUCCESS;
  }
  return GetLastError();
}

// The offset and length must be those of one earlier lockRange call, because Windows does not
// release part of a lock.
void unlockRange(HANDLE os, uint64_t offset, uint64_t length) {
  OVERLAPPED where = at(offset);
  UnlockFileEx(os, 0, static_cast<DWORD>(length & 0xFFFFFFFFu), static_cast<DWORD>(length >> 32),
               &where);
}

// With no OVERLAPPED the transfer starts at the handle's own file position and advances it, which
// is the position seek sets. The count moved is stored on failure too, so the end of input shows
// up as success with 0 bytes.
unsigned long systemTransfer(void* os, bool writing, void* buffer, uint32_t count,
                             uint32_t* moved) {
  DWORD done = 0;
  BOOL ok = writing ? WriteFile(os, buffer, count, &done, nullptr)
                    : ReadFile(os, buffer, count, &done, nullptr);
  *moved = done;
  if (ok) return ERROR_SUCCESS;
  DWORD error = GetLastError();
  // The end of a pipe is the end of the input, not a failure.
  if (!writing && (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE)) return ERROR_SUCCESS;
  return error;
}

}  // namespace

// A directory mapped to the letter in the environment wins; without one, C gives "C:/".
DriveLookup windowsDrives() {
  return [mapped = environmentDrives()](char drive) -> std::string {
    std::string root = mapped(drive);
    return root.empty() ? std::string{drive, ':', '/'} : root;
  };
}

Win32Files::Win32Files(DriveLookup drives, std::function<void(uint32_t)> wait)
    : drives_(std::move(drives)), wait_(std::move(wait)), transfer_(systemTransfer) {
  // Calling an empty std::function would throw, so a missing wait is replaced by a real sleep.
  if (!wait_) wait_ = [](uint32_t ms) { Sleep(ms); };
}

// Closing a handle also ends its locks. A work file that was never published keeps its work name
// on disk, since nothing is deleted here.
Win32Files::~Win32Files() {
  for (auto& [handle, file] : open_) CloseHandle(file.os);
}

Result<std::wstring> Win32Files::systemPath(std::string_view path) {
  Result<std::string> text = hostPathText(path, drives_);
  if (!text.ok()) return text.status();
  return systemForm(wideFromBytes(*text));
}

// The pointer leads into the table, so it must not be used after close has erased the entry.
Win32Files::Open* Win32Files::find(FileHandle handle) {
  auto it = open_.find(handle);
  return it == open_.end() ? nullptr : &it->second;
}

// Takes over the system handle: from here on close or the destructor closes it. Numbers count
// upwards, so the number of a closed file is not handed out again for the next one.
FileHandle Win32Files::adopt(void* os, bool writable, bool readOnly) {
  FileHandle handle = nextHandle_++;
  Open& file = open_[handle];
  file.os = os;
  file.writable = writable;
  file.readOnly = readOnly;
  return handle;
}

Result<FileHandle> Win32Files::openWith(std::string_view path, unsigned long access,
                                        unsigned long disposition, bool nulAllowed,
                                        unsigned long flags) {
  Result<std::wstring> full = systemPath(path);
  if (!full.ok()) return full.status();
  std::wstring parent, name;
  splitPath(*full, &parent, &name);
  if (name.empty()) return Status(errc::kPathNotFound);
  const bool nul = isNulDevice(utf8FromWide(name));
  // Callers that need a real file of their own pass false; for them NUL counts as a name that is
  // already taken.
  if (nul && !nulAllowed) return Status(errc::kFileExists);
  if (!parent.empty() && !isDirectory(parent)) return Status(errc::kPathNotFound);
  HANDLE os = CreateFileW(full->c_str(), access, kShareAll, nullptr, disposition,
                          flags != 0 ? flags : FILE_ATTRIBUTE_NORMAL, nullptr);
  if (os == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    // A directory of that name answers "access denied", as on DOS.
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
      return Status(errc::kFileExists);
    return Status(dosErrorFromWin32(error));
  }
  // Only files on a disk are used: a pipe or a device would hold the run or
  // read as an endless file. NUL is the one device taken.
  if (!nul && GetFileType(os) != FILE_TYPE_DISK) {
    CloseHandle(os);
    return Status(errc::kNotRegularFile);
  }
  // Both bits are tested because append access is asked for without GENERIC_WRITE. The result
  // decides whether locks are exclusive and whether commit has anything to flush.
  const bool writing = (access & (GENERIC_WRITE | FILE_APPEND_DATA)) != 0;
  return adopt(os, writing, !writing);
}

Result<FileHandle> Win32Files::open(std::string_view path, uint8_t mode) {
  DWORD access;
  // Only the low three bits choose the access, so 0x42 opens for reading and writing just as 2
  // does. Sharing bits above them have no effect, since openWith shares everything.
  switch (mode & 0x07) {
    case 0: access = GENERIC_READ; break;
    case 1: access = GENERIC_WRITE; break;
    case 2: access = GENERIC_READ | GENERIC_WRITE; break;
    default: return Status(errc::kInvalidAccess);
  }
  return openWith(path, access, OPEN_EXISTING, true);
}

Result<FileHandle> Win32Files::openInPlace(std::string_view path) {
  // The name itself is opened, never what a reparse point (a symbolic link
  // or junction) leads to; such a name, or a file of several names, is
  // refused.
  Result<FileHandle> opened = openWith(path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, false,
                                       FILE_FLAG_OPEN_REPARSE_POINT);
  if (!opened.ok()) return opened;
  BY_HANDLE_FILE_INFORMATION info;
  Open* file = find(*opened);
  // The checks use the open handle, not the path, so they describe the very file that will be
  // written even if the name is changed meanwhile. A link count above 1 means that another name
  // would see the changes as well.
  if (file == nullptr || !GetFileInformationByHandle(file->os, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || info.nNumberOfLinks != 1) {
    close(*opened).ignore();
    return Status(errc::kAccessDenied);
  }
  return opened;
}

Result<FileHandle> Win32Files::create(std::string_view path) {
  return openWith(path, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS, true);
}

Result<FileHandle> Win32Files::createNew(std::string_view path) {
  return openWith(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, false);
}

Result<FileHandle> Win32Files::openAppend(std::string_view path, bool* created) {
  // Append-only access: the system puts every write at the end, in one step
  // even with other writers.
  constexpr DWORD kAppend = GENERIC_READ | FILE_APPEND_DATA | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;
  // Creating comes first because only a CREATE_NEW that succeeds proves the file is new, which is
  // what created reports. If the name exists when creating but is gone when opening, another
  // program deleted it in between and the round starts again. After eight such rounds the answer
  // is access denied.
  for (int tries = 0; tries < 8; ++tries) {
    Result<FileHandle> made = openWith(path, kAppend, CREATE_NEW, true);
    if (made.ok()) {
      if (created) *created = true;
      return made;
    }
    if (made.code() != errc::kFileExists) return made;
    Result<FileHandle> opened = openWith(path, kAppend, OPEN_EXISTING, true);
    if (opened.ok()) {
      if (created) *created = false;
      return opened;
    }
    if (opened.code() != errc::kFileNotFound) return opened;
  }
  return Status(errc::kAccessDenied);
}

Result<std::wstring> Win32Files::existingDirectory(std::string_view directory) {
  if (directory.empty()) return std::wstring(L".");
  Result<std::wstring> full = systemPath(directory);
  if (!full.ok()) return full.status();
  if (!isDirectory(*full)) return Status(errc::kPathNotFound);
  return *full;
}

Result<std::string> Win32Files::createExclusive(std::string_view directory, std::string_view prefix,
                                                std::string_view suffix, FileHandle* handle,
                                                std::wstring* made) {
  Result<std::wstring> dir = existingDirectory(directory);
  if (!dir.ok()) return dir.status();
  // CREATE_NEW tests for the name and makes the file in one step, so two programs that pick the
  // same name cannot both get it. Only a name clash leads to another try; any other error, such as
  // a full disk, would repeat and is returned at once.
  for (int tries = 0; tries < 1000; ++tries) {
    const std::string name = std::string(prefix) + uniqueName() + std::string(suffix);
    const std::wstring path = join(*dir, wideFromBytes(name));
    HANDLE os = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (os == INVALID_HANDLE_VALUE) {
      DWORD error = GetLastError();
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
      return Status(dosErrorFromWin32(error));
    }
    *handle = adopt(os, true, false);
    if (made) *made = path;
    // The caller gets the name in terms of the directory as it was given, while made receives the
    // system path that later Win32 calls need.
    return namePrefix(directory) + name;
  }
  return Status(errc::kAccessDenied);
}

Result<std::string> Win32Files::createUnique(std::string_view directory, FileHandle* handle) {
  // createExclusive writes through its handle pointer without a test, so a local takes the value
  // and the caller may pass null.
  FileHandle made = kNoHandle;
  Result<std::string> path = createExclusive(directory, "", "", &made, nullptr);
  if (path.ok() && handle) *handle = made;
  return path;
}

Result<std::string> Win32Files::createWorkFile(std::string_view directory, FileHandle* handle) {
  std::wstring made;
  Result<std::string> path =
      createExclusive(directory, kWorkFilePrefix, kWorkFileSuffix, handle, &made);
  // The stored name is what marks the handle as a work file; publish refuses a handle without it.
  // The caller's handle pointer must not be null here.
  if (path.ok()) open_[*handle].workName = made;
  return path;
}

Status Win32Files::publish(FileHandle handle, std::string_view path) {
  Open* file = find(handle);
  // A plain file, or a work file that has been published already, has no work name and is refused
  // as if the handle were wrong.
  if (!file || file->workName.empty()) return Status(errc::kInvalidHandle);
  Result<std::wstring> target = systemPath(path);
  if (!target.ok()) return target.status();
  std::wstring parent, name;
  splitPath(*target, &parent, &name);
  if (name.empty() || name == L"." || name == L"..") return Status(errc::kInvalidParameter);
  if (!parent.empty() && !isDirectory(parent)) return Status(errc::kPathNotFound);
  if (isNulDevice(utf8FromWide(name))) return Status(errc::kFileExists);
  // Without MOVEFILE_REPLACE_EXISTING the move fails when the name exists
  // in any case, of any kind; the file system decides, so a name made at the
  // same moment cannot slip in between.
  if (!MoveFileExW(file->workName.c_str(), target->c_str(), 0)) return lastError();
  // Cleared only after the move has succeeded: a failed publish can be tried again with another
  // target, and a second one after success is refused. The handle stays open and now refers to the
  // file under its new name.
  file->workName.clear();
  return Status();
}

Status Win32Files::close(FileHandle handle) {
  Open* file = find(handle);
  if (!file) return Status(errc::kInvalidHandle);
  // The system handle is copied first because erase destroys the entry that file points to. The
  // number is gone even when CloseHandle then fails.
  HANDLE os = file->os;
  open_.erase(handle);
  if (!CloseHandle(os)) return lastError();
  return Status();
}

uint16_t Win32Files::transferOnce(Open& file, bool writing, void* buffer, uint32_t count,
                                  uint32_t* moved) {
  // The attempt is a function so that waitOutLockedRange can run it, with wait_ for its pauses.
  // Each run starts its count from zero, so nothing from an earlier run is added in.
  return waitOutLockedRange(
      [&]() -> uint16_t {
        *moved = 0;
        return dosErrorFromWin32(transfer_(file.os, writing, buffer, count, moved));
      },
      wait_);
}

Result<uint32_t> Win32Files::read(FileHandle handle, void* buffer, uint32_t count) {
  Open* file = find(handle);
  if (!file) return Status(errc::kInvalidHandle);
  uint32_t done = 0;
  while (done < count) {
    uint32_t moved = 0;
    uint16_t code =
        transferOnce(*file, false, static_cast<char*>(buffer) + done, count - done, &moved);
    // An error after some bytes have arrived is held back and the short count is returned, so the
    // caller does not lose those bytes. If 100 of 300 bytes came in before the failure, the result
    // is 100; an error with nothing read is returned as such.
    if (code != 0) {
      if (done > 0) break;
      return Status(code);
    }
    if (moved == 0) break;
    done += moved;
  }
  return done;
}

Result<uint32_t> Win32Files::write(FileHandle handle, const void* buffer, uint32_t count) {
  Open* file = find(handle);
  if (!file) return Status(errc::kInvalidHandle);
  uint32_t done = 0;
  while (done < count) {
    uint32_t moved = 0;
    uint16_t code = transferOnce(*file, true,
                                 const_cast<char*>(static_cast<const char*>(buffer)) + done,
                                 count - done, &moved);
    if (code != 0) {
      if (done > 0) break;  // a short count tells the caller the disk is full
      return Status(code);
    }
    if (moved == 0) break;
    done += moved;
  }
  // A transfer that succeeds but moves nothing would look like a finished write of 0 bytes, so it
  // is reported as a full disk. A request for 0 bytes skips the loop and returns 0; it does not
  // cut the file at the current position.
  if (done == 0 && count > 0) return Status(errc::kDiskFull);
  return done;
}

Result<uint64_t> Win32Files::seek(FileHandle handle, int64_t offset, SeekFrom from) {
  Open* file = find(handle);
  if (!file) return Status(errc::kInvalidHandle);
  DWORD method = from == SeekFrom::kStart     ? FILE_BEGIN
                 : from == SeekFrom::kCurrent ? FILE_CURRENT
                                              : FILE_END;
  LARGE_INTEGER distance, position;
  distance.QuadPart = offset;
  // A move to before the start fails and leaves the position alone, giving "invalid parameter". A
  // position beyond the end is accepted, and the file does not grow until something is written
  // there.
  if (!SetFilePointerEx(file->os, distance, &position, method)) return lastError();
  return static_cast<uint64_t>(position.QuadPart);
}

Result<uint64_t> Win32Files::size(FileHandle handle) {
  Open* file = find(handle);
  if (!file) return Status(errc::kInvalidHandle);
  LARGE_INTEGER bytes;
  if (!GetFileSizeEx(file->os, &bytes)) {
    // The NUL device has no size.
    if (GetFileType(file->os) == FILE_TYPE_CHAR) return uint64_t{0};
    return lastError();
  }
  return static_cast<uint64_t>(bytes.QuadPart);
}

Status Win32Files::truncate(FileHandle handle, uint64_t size) {
  Open* file = find(handle);
  if (!file) return Status(errc::kInvalidHandle);
  // The system takes a signed size, so a larger value would turn negative in the cast.
  if (size > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    return Status(errc::kInvalidParameter);
  }
  // Setting the end through this call leaves the file position where it is, unlike SetEndOfFile,
  // which cuts at the position. A size beyond the present end makes the file longer.
  FILE_END_OF_FILE_INFO end = {};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  if (!SetFileInformationByHandle(file->os, FileEndOfFileInfo, &end, sizeof end))
    return lastError();
  return Status();
}

Status Win32Files::lock(FileHandle handle, uint64_t offset, uint64_t length) {
  Open* file = find(handle);
  if (!file) return Status(errc::kInvalidHandle);
  if (offset > kMaxOffset) return Status(errc::kInvalidParameter);
  // Cuts the range at the largest offset, so that offset + length cannot overflow here or in later
  // calls. A range cut down to nothing counts as locked.
  length = std::min(length, kMaxOffset - offset);
  if (length == 0) return Status();
  // The gaps between the ranges this handle holds already are locked, each
  // as a lock of its own; when one is refused, those taken here are let go.
  std::sort(file->locks.begin(), file->locks.end(),
            [](const Range& a, const Range& b) { return a.offset < b.offset; });
  std::vector<Range> gaps;
  uint64_t from = offset;
  const uint64_t end = offset + length;
  // Works only on sorted ranges: from is the first byte not yet known to be covered. If bytes
  // 100-199 are held and 50-249 are asked for, the gaps are 50-99 and 200-249. Without this the
  // handle would collide with its own exclusive lock.
  for (const Range& held : file->locks) {
    if (held.offset + held.length <= from) continue;
    if (held.offset >= end) break;
    if (held.offset > from) gaps.push_back(Range{from, held.offset - from});
    from = std::max(from, held.offset + held.length);
  }
  if (from < end) gaps.push_back(Range{from, end - from});
  for (size_t i = 0; i < gaps.size(); ++i) {
    DWORD error = lockRange(file->os, file->writable, gaps[i].offset, gaps[i].length);
    if (error != ERROR_SUCCESS) {
      for (size_t j = 0; j < i; ++j) unlockRange(file->os, gaps[j].offset, gaps[j].length);
      // The error table has no case for a pending lock, so without this it would come out as a
      // general failure instead of a lock violation.
      if (error == ERROR_IO_PENDING) error = ERROR_LOCK_VIOLATION;
      return Status(dosErrorFromWin32(error));
    }
  }
  // Recorded only once every gap is locked, so a refused call leaves the list as it was.
  // Neighbouring ranges are not merged, because each must later be released exactly as it was
  // taken.
  file->locks.insert(file->locks.end(), gaps.begin(), gaps.end());
  return Status();
}

Status Win32Files::unlock(FileHandle handle, uint64_t offset, uint64_t length) {
  Open* file = find(handle);
  if (!file) return Status(errc::kInvalidHandle);
  if (offset > kMaxOffset) return Status(errc::kInvalidParameter);
  length = std::min(length, kMaxOffset - offset);
  if (length == 0) return Status();
  const uint64_t end = offset + length;
  // A held range that reaches into the one unlocked is let go whole, and
  // what lies outside it is taken again: Windows releases a lock only as a
  // whole. This handle held those bytes until now, so taking them again
  // fails only where another program has slipped in at that very moment;
  // then they stay free.
  std::vector<Range> kept;
  for (const Range& held : file->locks) {
    const uint64_t heldEnd = held.offset + held.length;
    if (heldEnd <= offset || held.offset >= end) {
      kept.push_back(held);
      continue;
    }
    unlockRange(file->os, held.offset, held.length);
    // If bytes 0-99 are held and 40-59 are unlocked, the two rests are 0-39 and 60-99. An edge
    // that does not stick out gets length 0 and is skipped.
    for (Range rest : {Range{held.offset, offset > held.offset ? offset - held.offset : 0},
                       Range{end, heldEnd > end ? heldEnd - end : 0}}) {
      if (rest.length == 0) continue;
      if (lockRange(file->os, file->writable, rest.offset, rest.length) == ERROR_SUCCESS) {
        kept.push_back(rest);
      }
    }
  }
  // A rest that could not be locked again is missing from the new list, so a later unlock will not
  // try to release it.
  file->locks = std::move(kept);
  return Status();
}

Status Win32Files::commit(FileHandle handle) {
  Open* file = find(handle);
  if (!file) return Status(errc::kInvalidHandle);
  // Nothing was written through a read-only handle, and the NUL device
  // keeps nothing.
  if (file->readOnly || GetFileType(file->os) != FILE_TYPE_DISK) return Status();
  if (!FlushFileBuffers(file->os)) return lastError();
  return Status();
}

Status Win32Files::remove(std::string_view path) {
  Result<std::wstring> full = systemPath(path);
  if (!full.ok()) return full.status();
  std::wstring parent, name;
  splitPath(*full, &parent, &name);
  // Only the last name is tested, so NUL behind a directory is refused as well.
  if (isNulDevice(utf8FromWide(name))) return Status(errc::kAccessDenied);
  if (!DeleteFileW(full->c_str())) return lastError();
  return Status();
}

Status Win32Files::rename(std::string_view from, std::string_view to) {
  return move(from, to, false);
}

Status Win32Files::replace(std::string_view from, std::string_view to) {
  return move(from, to, true);
}

Status Win32Files::move(std::string_view from, std::string_view to, bool replacing) {
  Result<std::wstring> source = systemPath(from);
  if (!source.ok()) return source.status();
  Result<std::wstring> target = systemPath(to);
  if (!target.ok()) return target.status();
  std::wstring sourceParent, sourceName, targetParent, targetName;
  splitPath(*source, &sourceParent, &sourceName);
  splitPath(*target, &targetParent, &targetName);
  // Both directories are checked before anything moves, so a missing one gives "path not found"
  // whichever side it is on.
  if ((!sourceParent.empty() && !isDirectory(sourceParent)) ||
      (!targetParent.empty() && !isDirectory(targetParent))) {
    return Status(errc::kPathNotFound);
  }
  if (isNulDevice(utf8FromWide(sourceName)) || isNulDevice(utf8FromWide(targetName))) {
    return Status(errc::kAccessDenied);
  }
  if (MoveFileExW(source->c_str(), target->c_str(), replacing ? MOVEFILE_REPLACE_EXISTING : 0)) {
    return Status();
  }
  Status failed = lastError();
  // A target that another program holds open (sharing delete, as every
  // open here does) refuses a move over it; ReplaceFileW takes its place in
  // one step all the same, and the holder keeps reading the old file. It is
  // given absolute paths, which some of its versions need.
  if (replacing && failed.code() == errc::kAccessDenied) {
    // absolute gives an empty string when the system cannot answer; the path as it stands is then
    // used instead.
    const std::wstring replaced = absolute(*target), replacement = absolute(*source);
    if (ReplaceFileW(replaced.empty() ? target->c_str() : replaced.c_str(),
                     replacement.empty() ? source->c_str() : replacement.c_str(), nullptr,
                     REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
      return Status();
    }
    // Without a backup name, a replacement that could not be moved in
    // leaves the old file gone and the new one under its own name: it is
    // moved in now, so that the name is never left empty.
    if (GetLastError() == ERROR_UNABLE_TO_MOVE_REPLACEMENT &&
        MoveFileExW(source->c_str(), target->c_str(), MOVEFILE_REPLACE_EXISTING)) {
      return Status();
    }
  }
  // A rename never replaces: an existing target refuses it with 5.
  if (!replacing && failed.code() == errc::kFileExists) return Status(errc::kAccessDenied);
  // When the second way fails too, the caller still gets the error of the first move, which was
  // saved before the later calls could overwrite it.
  return failed;
}

Status Win32Files::checkWritable(std::string_view path) {
  Result<std::wstring> full = systemPath(path);
  if (!full.ok()) return full.status();
  std::wstring parent, name;
  splitPath(*full, &parent, &name);
  if (!parent.empty() && !isDirectory(parent)) return Status(errc::kPathNotFound);
  if (isNulDevice(utf8FromWide(name))) return Status();
  DWORD attributes = attributesOf(*full);
  if (attributes == INVALID_FILE_ATTRIBUTES) return lastError();
  // Directories pass without a test, and the read-only attribute is not looked at for them.
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return Status();
  if (attributes & FILE_ATTRIBUTE_READONLY) return Status(errc::kAccessDenied);
  // Opening for writing without changing anything tells what the
  // permissions say.
  HANDLE os = CreateFileW(full->c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
  if (os == INVALID_HANDLE_VALUE) return lastError();
  CloseHandle(os);
  return Status();
}

Status Win32Files::makeDirectory(std::string_view path) {
  Result<std::wstring> full = systemPath(path);
  if (!full.ok()) return full.status();
  std::wstring parent, name;
  splitPath(*full, &parent, &name);
  if (!parent.empty() && !isDirectory(parent)) return Status(errc::kPathNotFound);
  if (isNulDevice(utf8FromWide(name))) return Status(errc::kAccessDenied);
  if (!CreateDirectoryW(full->c_str(), nullptr)) {
    Status failed = lastError();
    // An existing name, whether file or directory, is answered with "access denied" here, while
    // createNew reports the same case as "file exists".
    return failed.code() == errc::kFileExists ? Status(errc::kAccessDenied) : failed;
  }
  return Status();
}

Status Win32Files::findFirst(std::string_view pattern, uint8_t attributeMask, FindState* state) {
  // Emptied before anything can fail, so a failed search does not leave matches of an earlier one
  // behind.
  state->entries.clear();
  state->next = 0;
  Result<std::wstring> full = systemPath(pattern);
  if (!full.ok()) return full.status();
  // A directory alone, with nothing to look for in it.
  if (isSeparator(full->back())) {
    return Status(isDirectory(*full) ? errc::kNoMoreFiles : errc::kPathNotFound);
  }
  std::wstring dir, wideName;
  splitPath(*full, &dir, &wideName);
  if (!dir.empty() && !isDirectory(dir)) return Status(errc::kPathNotFound);
  if (dir.empty() && !isDirectory(L".")) return Status(errc::kPathNotFound);
  if (wideName.empty()) return Status(errc::kNoMoreFiles);
  const std::string name = utf8FromWide(wideName);
  if (isNulDevice(name)) {
    SYSTEMTIME now;
    GetSystemTime(&now);
    FILETIME stamp;
    SystemTimeToFileTime(&now, &stamp);
    // NUL is answered without reading a directory: one entry of size 0, stamped with the present
    // time, whatever the attribute mask says.
    state->entries.push_back(DirEntry{"NUL", 0, 0, packedDateTime(stamp)});
    state->next = 1;
    return Status();
  }
  // Every entry is read and matched by Kelto's own 8.3 rules: the system's
  // own matching differs between versions (and under wine "*." matches
  // every name).
  WIN32_FIND_DATAW found;
  // The whole directory is read now and kept in state, so later steps do not depend on a system
  // search handle staying open. The basic information level leaves out the short alternate names;
  // matching uses the main name.
  HANDLE search = FindFirstFileExW(join(dir, L"*").c_str(), FindExInfoBasic, &found,
                                   FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES)
      return Status(errc::kNoMoreFiles);
    return Status(dosErrorFromWin32(error));
  }
  ++listings_;
  constexpr uint8_t kSpecial = kAttrHidden | kAttrSystem | kAttrDirectory;
  do {
    const std::string entryName = utf8FromWide(found.cFileName);
    if (entryName == "." || entryName == ".." || !matchesDosPattern(entryName, name)) continue;
    const DWORD kind = found.dwFileAttributes;
    // Links and junctions are left out whatever the mask asks for.
    if (kind & (FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
    uint8_t attributes = (kind & FILE_ATTRIBUTE_DIRECTORY) ? kAttrDirectory : kAttrArchive;
    if (kind & FILE_ATTRIBUTE_HIDDEN) attributes |= kAttrHidden;
    if (kind & FILE_ATTRIBUTE_SYSTEM) attributes |= kAttrSystem;
    if (kind & FILE_ATTRIBUTE_READONLY) attributes |= kAttrReadOnly;
    // Each special attribute an entry has must be allowed by the mask: with mask 0 a hidden file
    // is skipped, and a hidden directory needs both bits. Read-only and archive are not among
    // them, so a read-only file is found with mask 0.
    if ((attributes & kSpecial & ~attributeMask) != 0) continue;
    // The size is put together from two halves and capped at the largest 32-bit value: a 5 GiB
    // file is listed as 4294967295 bytes instead of wrapping to 1 GiB.
    const uint64_t bytes = static_cast<uint64_t>(found.nFileSizeHigh) << 32 | found.nFileSizeLow;
    state->entries.push_back(DirEntry{
        entryName, attributes, bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes),
        packedDateTime(found.ftLastWriteTime)});
  } while (FindNextFileW(search, &found));
  FindClose(search);
  // The file system's own order is not fixed, so names are sorted to give the same sequence on any
  // disk; with namesOnly set the order is left as read.
  if (!state->namesOnly) {
    std::sort(state->entries.begin(), state->entries.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  }
  if (state->entries.empty()) return Status(errc::kNoMoreFiles);
  // Entry 0 is the answer to this call, so the search goes on from entry 1.
  state->next = 1;
  return Status();
}

Status Win32Files::findNext(FindState* state) { return advanceFind(state); }

Result<std::string> Win32Files::resolve(std::string_view path) {
  Result<std::string> text = hostPathText(path, drives_);
  if (!text.ok()) return text.status();
  std::string host = *text;
  std::replace(host.begin(), host.end(), '/', '\\');
  return host;
}

std::string Win32Files::currentDirectory() {
  DWORD needed = GetCurrentDirectoryW(0, nullptr);
  if (needed == 0) return ".\\";
  std::wstring dir(needed, L'\0');
  DWORD length = GetCurrentDirectoryW(needed, dir.data());
  // The first call counts the closing null and the second does not: for C:\RA they give 6 and 5,
  // and the resize drops the extra character.
  dir.resize(length);
  std::string text = utf8FromWide(dir);
  if (text.empty() || (text.back() != '\\' && text.back() != '/')) text += '\\';
  return text;
}

}  // namespace kelto
