#include "platform/posix_files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace kelto {

uint16_t dosErrorFromErrno(int err) {
  switch (err) {
    case 0:
      return errc::kOk;
    case ENOENT:
      return errc::kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return errc::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return errc::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ENOTEMPTY:
    case EBUSY:
    case ETXTBSY:
      return errc::kAccessDenied;
    case EBADF:
      return errc::kInvalidHandle;
    case ENOMEM:
      return errc::kNotEnoughMemory;
    case ENODEV:
    case ENXIO:
      return errc::kInvalidDrive;
    case EXDEV:
      return errc::kNotSameDevice;
    case EROFS:
      return errc::kWriteProtected;
    case EAGAIN:
    case EDEADLK:
      return errc::kLockViolation;
    case ENOLCK:
      return errc::kSharingBufferExceeded;
    case EOPNOTSUPP:
    case ENOSYS:
      return errc::kInvalidFunction;
    case EEXIST:
      return errc::kFileExists;
    case EINVAL:
    case EOVERFLOW:
      return errc::kInvalidParameter;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return errc::kDiskFull;
    default:
      return errc::kGeneralFailure;
  }
}

namespace {

Status fromErrno() { return Status(dosErrorFromErrno(errno)); }

constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY;
constexpr mode_t kNewFileMode = 0666;  // narrowed by the umask

bool entryExists(const std::string& path) {
  struct stat st;
  return fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool isDirectory(const std::string& path) {
  struct stat st;
  return stat(path.empty() ? "." : path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The entry of `directory` whose name equals `name` ignoring case; empty
// when there is none. Several candidates: the first in byte order.
std::string findIgnoringCase(const std::string& directory, std::string_view name) {
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (!dir) return {};
  std::string best;
  while (struct dirent* entry = readdir(dir)) {
    std::string_view candidate = entry->d_name;
    if (candidate == "." || candidate == "..") continue;
    if (equalsIgnoringCase(candidate, name) && (best.empty() || candidate < best)) {
      best = std::string(candidate);
    }
  }
  closedir(dir);
  return best;
}

std::string joinHost(const std::string& directory, std::string_view name) {
  if (directory.empty()) return std::string(name);
  if (directory.back() == '/') return directory + std::string(name);
  return directory + "/" + std::string(name);
}

// Resolves every component of host path text case-blind where it does not
// exist as written. `allExist` tells whether each one was found.
std::string resolveHostText(const std::string& text, bool* allExist) {
  *allExist = true;
  std::string out = (!text.empty() && text[0] == '/') ? "/" : "";
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    std::string_view part(text.data() + start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    std::string candidate = joinHost(out, part);
    if (part == "." || part == ".." || !*allExist || entryExists(candidate)) {
      out = candidate;
      continue;
    }
    std::string match = findIgnoringCase(out, part);
    if (match.empty()) {
      *allExist = false;
      out = candidate;
    } else {
      out = joinHost(out, match);
    }
  }
  return out;
}

uint32_t packedDateTime(time_t when) {
  struct tm parts;
  if (!localtime_r(&when, &parts) || parts.tm_year < 80) return (1u << 5 | 1u) << 16;
  if (parts.tm_year > 207) parts.tm_year = 207;
  uint32_t date = static_cast<uint32_t>((parts.tm_year - 80) << 9 | (parts.tm_mon + 1) << 5 |
                                        parts.tm_mday);
  uint32_t time = static_cast<uint32_t>(parts.tm_hour << 11 | parts.tm_min << 5 |
                                        parts.tm_sec / 2);
  return date << 16 | time;
}

uint64_t nextRandom() {
  static uint64_t state = 0;
  if (state == 0) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    state = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 20) ^
            (static_cast<uint64_t>(getpid()) << 40) ^ 0x9E3779B97F4A7C15ull;
  }
  // splitmix64
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Eight lower-case letters and digits, like a DOS-made unique name.
std::string uniqueName() {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  uint64_t bits = nextRandom();
  std::string name(8, '0');
  for (char& c : name) {
    c = kDigits[bits % 36];
    bits /= 36;
  }
  return name;
}

// Creates `prefix` + a unique name + `suffix` in `hostDir` exclusively and
// returns the name; the descriptor goes to *handle (not yet adopted).
Result<std::string> createExclusive(const std::string& hostDir, std::string_view prefix,
                                    std::string_view suffix, FileHandle* handle) {
  for (int tries = 0; tries < 1000; ++tries) {
    std::string name = std::string(prefix) + uniqueName() + std::string(suffix);
    int fd;
    do {
      fd = ::open(joinHost(hostDir, name).c_str(), O_RDWR | O_CREAT | O_EXCL | kOpenFlags,
                  kNewFileMode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return fromErrno();
    }
    *handle = fd;
    return name;
  }
  return Status(errc::kAccessDenied);
}

// How a name in `directory` is written the caller's way: the directory text
// with a separator of its own kind where it needs one.
std::string namePrefix(std::string_view directory) {
  std::string prefix(directory);
  if (!prefix.empty() && prefix.back() != '\\' && prefix.back() != '/' && prefix.back() != ':') {
    bool hostStyle = prefix.find('/') != std::string::npos && prefix.find('\\') == std::string::npos;
    prefix += hostStyle ? '/' : '\\';
  }
  return prefix;
}

std::string procPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Every way of writing `name` with its ASCII letters in either case; empty
// when it has more than `maxLetters` letters.
std::vector<std::string> caseVariants(std::string_view name, int maxLetters) {
  auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  std::vector<size_t> letters;
  for (size_t i = 0; i < name.size(); ++i) {
    if (isLetter(name[i])) letters.push_back(i);
  }
  if (letters.size() > static_cast<size_t>(maxLetters)) return {};
  std::vector<std::string> variants;
  for (uint32_t mask = 0; mask < (1u << letters.size()); ++mask) {
    std::string variant(name);
    for (size_t bit = 0; bit < letters.size(); ++bit) {
      char& c = variant[letters[bit]];
      c = static_cast<char>((mask >> bit) & 1 ? (c & ~0x20) : (c | 0x20));
    }
    variants.push_back(std::move(variant));
  }
  return variants;
}

// True when `directory` holds an entry named `name` in any case, of any
// kind. With `self`, the entry that is that very file (the one just named,
// or the same entry seen through a file system that ignores case) does not
// count.
bool takenInAnyCase(const std::string& directory, std::string_view name, int maxLetters,
                    const struct stat* self) {
  auto isSelf = [self](const struct stat& st) {
    return self != nullptr && st.st_dev == self->st_dev && st.st_ino == self->st_ino;
  };
  std::vector<std::string> variants = caseVariants(name, maxLetters);
  if (!variants.empty()) {
    for (const std::string& variant : variants) {
      struct stat st;
      if (fstatat(AT_FDCWD, joinHost(directory, variant).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
          !isSelf(st)) {
        return true;
      }
    }
    return false;
  }
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (!dir) return false;
  bool taken = false;
  while (struct dirent* entry = readdir(dir)) {
    if (!equalsIgnoringCase(entry->d_name, name)) continue;
    struct stat st;
    if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && isSelf(st)) continue;
    taken = true;
    break;
  }
  closedir(dir);
  return taken;
}

// Renames without ever replacing the target: 80 when it exists.
Status moveWithoutReplacing(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return Status();
  }
  if (errno == EEXIST) return Status(errc::kFileExists);
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return fromErrno();

  Status linked = renameByLink(from, to);
  if (linked.code() == errc::kAccessDenied && entryExists(to)) return Status(errc::kFileExists);
  if (linked.code() != errc::kInvalidFunction) return linked;

  // Neither is available (a directory, or a file system without links):
  // test, then rename. Only here can another process slip in between.
  if (entryExists(to)) return Status(errc::kFileExists);
  if (::rename(from.c_str(), to.c_str()) != 0) return fromErrno();
  return Status();
}

}  // namespace

Status renameByLink(const std::string& from, const std::string& to) {
  if (link(from.c_str(), to.c_str()) == 0) {
    if (unlink(from.c_str()) != 0) {
      Status failed = fromErrno();
      unlink(to.c_str());
      return failed;
    }
    return Status();
  }
  if (errno == EEXIST) return Status(errc::kAccessDenied);
  if (errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK) {
    return Status(errc::kInvalidFunction);
  }
  return fromErrno();
}

struct PosixFiles::Resolved {
  std::string host;           // host path, case-resolved where it exists
  std::string parent;         // host path of the directory holding it
  bool parentExists = false;  // that directory exists
  bool isNul = false;         // the last component is the NUL device
};

PosixFiles::PosixFiles(DriveLookup drives) : drives_(std::move(drives)) {}

PosixFiles::~PosixFiles() {
  for (FileHandle fd : open_) ::close(fd);
}

Result<PosixFiles::Resolved> PosixFiles::resolvePath(std::string_view path) {
  Result<std::string> text = hostPathText(path, drives_);
  if (!text.ok()) return text.status();
  std::string full = *text;
  bool endsInSeparator = full.size() > 1 && full.back() == '/';
  while (full.size() > 1 && full.back() == '/') full.pop_back();
  size_t slash = full.rfind('/');
  std::string parentText = slash == std::string::npos ? std::string() : full.substr(0, slash + 1);
  std::string last = slash == std::string::npos ? full : full.substr(slash + 1);

  Resolved r;
  bool parentFound = true;
  r.parent = parentText.empty() ? std::string() : resolveHostText(parentText, &parentFound);
  if (parentText == "/") r.parent = "/";
  r.parentExists = parentFound && isDirectory(r.parent);
  if (!endsInSeparator && isNulDevice(last) && r.parentExists) {
    r.isNul = true;
    r.host = "/dev/null";
    return r;
  }
  if (last.empty() || last == "/") {
    r.host = full;
  } else if (!r.parentExists || last == "." || last == ".." ||
             entryExists(joinHost(r.parent, last))) {
    r.host = joinHost(r.parent, last);
  } else {
    std::string match = findIgnoringCase(r.parent, last);
    r.host = joinHost(r.parent, match.empty() ? last : match);
  }
  if (endsInSeparator) r.host += '/';
  return r;
}

Result<FileHandle> PosixFiles::adopt(int fd) {
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return Status(errc::kAccessDenied);
  }
  open_.insert(fd);
  return FileHandle(fd);
}

Result<FileHandle> PosixFiles::openResolved(std::string_view path, int flags, bool nulAllowed) {
  Result<Resolved> r = resolvePath(path);
  if (!r.ok()) return r.status();
  if (!r->parentExists) return Status(errc::kPathNotFound);
  if (r->isNul && !nulAllowed) return Status(errc::kFileExists);
  // A file without the owner's write bit is read-only, as the DOS attribute
  // is: opening it for writing fails with 5 for every user, root included,
  // before anything (a truncation) happens to it.
  if ((flags & O_ACCMODE) != O_RDONLY && !r->isNul) {
    struct stat st;
    if (::stat(r->host.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0) {
      return Status(errc::kAccessDenied);
    }
  }
  int fd;
  do {
    fd = ::open(r->host.c_str(), flags | kOpenFlags, kNewFileMode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return fromErrno();
  return adopt(fd);
}

Result<FileHandle> PosixFiles::open(std::string_view path, uint8_t mode) {
  int flags;
  switch (mode & 0x07) {
    case 0: flags = O_RDONLY; break;
    case 1: flags = O_WRONLY; break;
    case 2: flags = O_RDWR; break;
    default: return Status(errc::kInvalidAccess);
  }
  return openResolved(path, flags, true);
}

Result<FileHandle> PosixFiles::create(std::string_view path) {
  return openResolved(path, O_RDWR | O_CREAT | O_TRUNC, true);
}

Result<FileHandle> PosixFiles::createNew(std::string_view path) {
  return openResolved(path, O_RDWR | O_CREAT | O_EXCL, false);
}

Result<FileHandle> PosixFiles::openAppend(std::string_view path, bool* created) {
  // Exclusive creation first, so that `created` is exact even when another
  // process makes the file at the same moment.
  for (int tries = 0; tries < 8; ++tries) {
    Result<FileHandle> made = openResolved(path, O_RDWR | O_APPEND | O_CREAT | O_EXCL, true);
    if (made.ok()) {
      if (created) *created = true;
      return made;
    }
    if (made.code() != errc::kFileExists) return made;
    Result<FileHandle> opened = openResolved(path, O_RDWR | O_APPEND, true);
    if (opened.ok()) {
      if (created) *created = false;
      return opened;
    }
    if (opened.code() != errc::kFileNotFound) return opened;
  }
  return Status(errc::kAccessDenied);
}

// The host directory of a directory text (empty: the current directory);
// 3 when it does not exist.
Result<std::string> PosixFiles::workDirectory(std::string_view directory) {
  std::string hostDir = ".";
  if (!directory.empty()) {
    Result<std::string> text = hostPathText(directory, drives_);
    if (!text.ok()) return text.status();
    bool found = true;
    hostDir = resolveHostText(*text, &found);
    if (!found) return Status(errc::kPathNotFound);
    if (hostDir.empty()) hostDir = ".";
  }
  if (!isDirectory(hostDir)) return Status(errc::kPathNotFound);
  return hostDir;
}

Result<std::string> PosixFiles::createUnique(std::string_view directory, FileHandle* handle) {
  Result<std::string> hostDir = workDirectory(directory);
  if (!hostDir.ok()) return hostDir.status();
  FileHandle fd = kNoHandle;
  Result<std::string> name = createExclusive(*hostDir, "", "", &fd);
  if (!name.ok()) return name.status();
  open_.insert(fd);
  if (handle) *handle = fd;
  return namePrefix(directory) + *name;
}

Result<std::string> PosixFiles::createWorkFile(std::string_view directory, FileHandle* handle) {
  Result<std::string> hostDir = workDirectory(directory);
  if (!hostDir.ok()) return hostDir.status();
  if (unnamedAllowed_) {
    int fd;
    do {
      fd = ::open(hostDir->c_str(), O_TMPFILE | O_RDWR | kOpenFlags, kNewFileMode);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
      // An unnamed file is named through /proc/self/fd; where that is not
      // mounted it could never be published.
      if (::access(procPath(fd).c_str(), F_OK) == 0) {
        open_.insert(fd);
        unnamed_.insert(fd);
        *handle = fd;
        return std::string();
      }
      ::close(fd);
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      // Kernels and file systems without unnamed files answer with one of
      // those; anything else would stop a named file just the same.
      return fromErrno();
    }
  }
  Result<std::string> name =
      createExclusive(*hostDir, kWorkFilePrefix, kWorkFileSuffix, handle);
  if (!name.ok()) return name.status();
  open_.insert(*handle);
  workNames_[*handle] = joinHost(*hostDir, *name);
  return namePrefix(directory) + *name;
}

Status PosixFiles::close(FileHandle handle) {
  if (!known(handle)) return Status(errc::kInvalidHandle);
  open_.erase(handle);
  unnamed_.erase(handle);
  workNames_.erase(handle);
  // Linux releases the descriptor even when close reports EINTR.
  if (::close(handle) != 0 && errno != EINTR) return fromErrno();
  return Status();
}

Result<uint32_t> PosixFiles::read(FileHandle handle, void* buffer, uint32_t count) {
  if (!known(handle)) return Status(errc::kInvalidHandle);
  uint32_t done = 0;
  while (done < count) {
    ssize_t n = ::read(handle, static_cast<char*>(buffer) + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (done > 0) break;
      return fromErrno();
    }
    if (n == 0) break;
    done += static_cast<uint32_t>(n);
  }
  return done;
}

Result<uint32_t> PosixFiles::write(FileHandle handle, const void* buffer, uint32_t count) {
  if (!known(handle)) return Status(errc::kInvalidHandle);
  uint32_t done = 0;
  while (done < count) {
    ssize_t n = ::write(handle, static_cast<const char*>(buffer) + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (done > 0) break;  // a short count tells the caller the disk is full
      return fromErrno();
    }
    if (n == 0) break;
    done += static_cast<uint32_t>(n);
  }
  if (done == 0 && count > 0) return Status(errc::kDiskFull);
  return done;
}

Result<uint64_t> PosixFiles::seek(FileHandle handle, int64_t offset, SeekFrom from) {
  if (!known(handle)) return Status(errc::kInvalidHandle);
  int whence = from == SeekFrom::kStart ? SEEK_SET : from == SeekFrom::kCurrent ? SEEK_CUR : SEEK_END;
  off_t at = lseek(handle, static_cast<off_t>(offset), whence);
  if (at < 0) return fromErrno();
  return static_cast<uint64_t>(at);
}

Result<uint64_t> PosixFiles::size(FileHandle handle) {
  if (!known(handle)) return Status(errc::kInvalidHandle);
  struct stat st;
  if (fstat(handle, &st) != 0) return fromErrno();
  return static_cast<uint64_t>(st.st_size);
}

Status PosixFiles::truncate(FileHandle handle, uint64_t size) {
  if (!known(handle)) return Status(errc::kInvalidHandle);
  if (size > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) {
    return Status(errc::kInvalidParameter);
  }
  int rc;
  do {
    rc = ftruncate(handle, static_cast<off_t>(size));
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return fromErrno();
  return Status();
}

Status PosixFiles::rangeLock(FileHandle handle, uint64_t offset, uint64_t length, bool unlock) {
  if (!known(handle)) return Status(errc::kInvalidHandle);
  if (length == 0) return Status();
  constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<off_t>::max());
  if (offset > kMax) return Status(errc::kInvalidParameter);
  length = std::min(length, kMax - offset);
  if (length == 0) return Status();
  struct flock range = {};
  range.l_whence = SEEK_SET;
  range.l_start = static_cast<off_t>(offset);
  range.l_len = static_cast<off_t>(length);
  if (unlock) {
    range.l_type = F_UNLCK;
  } else {
    int access = fcntl(handle, F_GETFL) & O_ACCMODE;
    range.l_type = access == O_RDONLY ? F_RDLCK : F_WRLCK;
  }
  int rc;
  do {
    rc = fcntl(handle, F_OFD_SETLK, &range);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) return Status();
  if (errno == EAGAIN || errno == EACCES) return Status(errc::kLockViolation);
  return fromErrno();
}

Status PosixFiles::lock(FileHandle handle, uint64_t offset, uint64_t length) {
  return rangeLock(handle, offset, length, false);
}

Status PosixFiles::unlock(FileHandle handle, uint64_t offset, uint64_t length) {
  return rangeLock(handle, offset, length, true);
}

Status PosixFiles::commit(FileHandle handle) {
  if (!known(handle)) return Status(errc::kInvalidHandle);
  if (fsync(handle) != 0 && errno != EINVAL && errno != EROFS) return fromErrno();
  return Status();
}

Status PosixFiles::remove(std::string_view path) {
  Result<Resolved> r = resolvePath(path);
  if (!r.ok()) return r.status();
  if (!r->parentExists) return Status(errc::kPathNotFound);
  if (r->isNul) return Status(errc::kAccessDenied);
  if (unlink(r->host.c_str()) != 0) return fromErrno();
  return Status();
}

Status PosixFiles::rename(std::string_view from, std::string_view to) {
  Result<Resolved> source = resolvePath(from);
  if (!source.ok()) return source.status();
  Result<Resolved> target = resolvePath(to);
  if (!target.ok()) return target.status();
  if (!source->parentExists || !target->parentExists) return Status(errc::kPathNotFound);
  if (source->isNul || target->isNul) return Status(errc::kAccessDenied);
  Status moved = moveWithoutReplacing(source->host, target->host);
  return moved.code() == errc::kFileExists ? Status(errc::kAccessDenied) : moved;
}

Status PosixFiles::makeDirectory(std::string_view path) {
  Result<Resolved> r = resolvePath(path);
  if (!r.ok()) return r.status();
  if (!r->parentExists) return Status(errc::kPathNotFound);
  if (r->isNul) return Status(errc::kAccessDenied);
  if (mkdir(r->host.c_str(), 0777) != 0) {
    if (errno == EEXIST) return Status(errc::kAccessDenied);
    return fromErrno();
  }
  return Status();
}

Status PosixFiles::findFirst(std::string_view pattern, uint8_t attributeMask, FindState* state) {
  state->entries.clear();
  state->next = 0;
  Result<std::string> text = hostPathText(pattern, drives_);
  if (!text.ok()) return text.status();
  size_t slash = text->rfind('/');
  std::string dirText = slash == std::string::npos ? std::string() : text->substr(0, slash + 1);
  std::string name = slash == std::string::npos ? *text : text->substr(slash + 1);
  bool found = true;
  std::string dir = dirText.empty() ? std::string() : resolveHostText(dirText, &found);
  if (dirText == "/") dir = "/";
  if (!found || !isDirectory(dir)) return Status(errc::kPathNotFound);
  if (name.empty()) return Status(errc::kNoMoreFiles);

  if (!hasWildcards(name) && isNulDevice(name)) {
    state->entries.push_back(DirEntry{"NUL", 0, 0, packedDateTime(time(nullptr))});
  } else {
    DIR* handle = opendir(dir.empty() ? "." : dir.c_str());
    if (!handle) return fromErrno();
    constexpr uint8_t kSpecial = kAttrHidden | kAttrSystem | kAttrDirectory;
    while (struct dirent* entry = readdir(handle)) {
      std::string_view entryName = entry->d_name;
      if (entryName == "." || entryName == "..") continue;
      if (!matchesDosPattern(entryName, name)) continue;
      if (state->namesOnly && (entry->d_type == DT_REG || entry->d_type == DT_DIR)) {
        uint8_t attributes = entry->d_type == DT_DIR ? kAttrDirectory : kAttrArchive;
        if (entryName[0] == '.') attributes |= kAttrHidden;
        if ((attributes & kSpecial & ~attributeMask) != 0) continue;
        state->entries.push_back(DirEntry{std::string(entryName), attributes, 0, 0});
        continue;
      }
      struct stat st;
      if (fstatat(dirfd(handle), entry->d_name, &st, 0) != 0) continue;
      uint8_t attributes;
      if (S_ISDIR(st.st_mode)) {
        attributes = kAttrDirectory;
      } else if (S_ISREG(st.st_mode)) {
        attributes = kAttrArchive;
      } else {
        continue;
      }
      if (entryName[0] == '.') attributes |= kAttrHidden;
      if ((st.st_mode & S_IWUSR) == 0) attributes |= kAttrReadOnly;
      if ((attributes & kSpecial & ~attributeMask) != 0) continue;
      uint64_t bytes = static_cast<uint64_t>(st.st_size);
      state->entries.push_back(DirEntry{std::string(entryName), attributes,
                                        bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes),
                                        packedDateTime(st.st_mtime)});
    }
    closedir(handle);
    std::sort(state->entries.begin(), state->entries.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  }
  if (state->entries.empty()) return Status(errc::kNoMoreFiles);
  state->next = 1;
  return Status();
}

Status PosixFiles::findNext(FindState* state) {
  if (state->next == 0 || state->next >= state->entries.size()) {
    state->next = state->entries.size() + 1;
    return Status(errc::kNoMoreFiles);
  }
  ++state->next;
  return Status();
}

Result<std::string> PosixFiles::resolve(std::string_view path) {
  Result<Resolved> r = resolvePath(path);
  if (!r.ok()) return r.status();
  return r->host;
}

std::string PosixFiles::currentDirectory() {
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE || buffer.size() > (1u << 20)) return "./";
    buffer.resize(buffer.size() * 2);
  }
  std::string dir = buffer.data();
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}


Status PosixFiles::publish(FileHandle handle, std::string_view path) {
  const bool unnamed = unnamed_.count(handle) != 0;
  auto named = workNames_.find(handle);
  if (!known(handle) || (!unnamed && named == workNames_.end())) {
    return Status(errc::kInvalidHandle);
  }
  Result<std::string> text = hostPathText(path, drives_);
  if (!text.ok()) return text.status();
  const size_t slash = text->rfind('/');
  const std::string parentText = slash == std::string::npos ? std::string() : text->substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? *text : text->substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return Status(errc::kInvalidParameter);
  bool found = true;
  std::string parent = parentText.empty() ? std::string() : resolveHostText(parentText, &found);
  if (parentText == "/") parent = "/";
  if (!found || !isDirectory(parent)) return Status(errc::kPathNotFound);
  // NUL names the null device in every directory: it is always taken.
  if (isNulDevice(name) || takenInAnyCase(parent, name, kMaxCaseLetters, nullptr)) {
    return Status(errc::kFileExists);
  }
  const std::string target = joinHost(parent, name);
  if (unnamed) {
    if (linkat(AT_FDCWD, procPath(handle).c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      return errno == EEXIST ? Status(errc::kFileExists) : fromErrno();
    }
    unnamed_.erase(handle);
  } else {
    Status moved = moveWithoutReplacing(named->second, target);
    if (!moved.ok()) return moved;
    workNames_.erase(named);
  }
  struct stat self;
  if (fstat(handle, &self) == 0 && takenInAnyCase(parent, name, kMaxCaseLetters, &self)) {
    return giveNameBack(handle, parent, target);
  }
  return Status();
}

// A twin in another case appeared while the name was given: the file moves
// on to a work name of its own again, so that the caller can try another.
// When even that fails, the name stays given.
Status PosixFiles::giveNameBack(FileHandle handle, const std::string& parent,
                                const std::string& target) {
  for (int tries = 0; tries < 100; ++tries) {
    const std::string work =
        joinHost(parent, std::string(kWorkFilePrefix) + uniqueName() + std::string(kWorkFileSuffix));
    Status moved = moveWithoutReplacing(target, work);
    if (moved.ok()) {
      workNames_[handle] = work;
      return Status(errc::kFileExists);
    }
    if (moved.code() != errc::kFileExists) break;
  }
  return Status();
}

}  // namespace kelto
