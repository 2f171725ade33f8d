#include "platform/posix_files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace kelto {

uint16_t dosErrorFromErrno(int err) {
  switch (err) {
    case 0: return errc::kOk;
    case ENOENT: return errc::kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return errc::kPathNotFound;
    case EMFILE:
    case ENFILE: return errc::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ENOTEMPTY:
    case EBUSY:
    case ETXTBSY: return errc::kAccessDenied;
    case EBADF: return errc::kInvalidHandle;
    case ENOMEM: return errc::kNotEnoughMemory;
    case ENODEV:
    case ENXIO: return errc::kInvalidDrive;
    case EXDEV: return errc::kNotSameDevice;
    case EROFS: return errc::kWriteProtected;
    case EAGAIN:
    case EDEADLK: return errc::kLockViolation;
    case ENOLCK: return errc::kSharingBufferExceeded;
    case EOPNOTSUPP:
    case ENOSYS: return errc::kInvalidFunction;
    case EEXIST: return errc::kFileExists;
    case EINVAL:
    case EOVERFLOW: return errc::kInvalidParameter;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return errc::kDiskFull;
    default: return errc::kGeneralFailure;
  }
}

namespace {

Status fromErrno() { return Status(dosErrorFromErrno(errno)); }

constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY;
constexpr mode_t kNewFileMode = 0666;  // narrowed by the umask

bool entryExists(const std::string& path) {
  struct stat st;
  return fstatat(AT_FDCWD, path.empty() ? "." : path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool isDirectory(const std::string& path) {
  struct stat st;
  return stat(path.empty() ? "." : path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string joinHost(const std::string& directory, std::string_view name) {
  if (directory.empty()) return std::string(name);
  if (directory.back() == '/') return directory + std::string(name);
  return directory + "/" + std::string(name);
}

// The directory part of host path text and its last name ("/a/b" gives "/a"
// and "b"; "b" gives "" and "b"; "/b" gives "/" and "b").
void splitHost(const std::string& text, std::string* parent, std::string* name) {
  size_t slash = text.rfind('/');
  if (slash == std::string::npos) {
    parent->clear();
    *name = text;
    return;
  }
  *name = text.substr(slash + 1);
  size_t end = slash;
  while (end > 0 && text[end - 1] == '/') --end;
  *parent = end == 0 ? std::string("/") : text.substr(0, end);
}

size_t asciiLetters(std::string_view name) {
  size_t count = 0;
  for (char c : name) count += ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) ? 1 : 0;
  return count;
}

// Every spelling of `name` in other cases of its ASCII letters, `name`
// itself included.
std::vector<std::string> caseVariants(std::string_view name) {
  std::vector<size_t> letters;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) letters.push_back(i);
  }
  std::vector<std::string> variants;
  for (size_t mask = 0; mask < (size_t{1} << letters.size()); ++mask) {
    std::string variant(name);
    for (size_t bit = 0; bit < letters.size(); ++bit) {
      char& c = variant[letters[bit]];
      const bool upper = (mask >> bit) & 1;
      if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    variants.push_back(std::move(variant));
  }
  return variants;
}

// A name of at most this many ASCII letters is looked for in its other
// cases by asking for each spelling (at most 2^3 = 8): fewer calls than
// reading a directory of any size, and far fewer than reading a netmail
// directory of thousands of messages.
constexpr size_t kMostProbedLetters = 3;

// The names of `spellings` that exist in `directory`, with what stat (lstat
// when not `follow`: a link is an entry of its own) tells of each, in the
// order given. False when two of them are one file, as on a file system that
// ignores case itself: then only a listing tells the stored name.
bool existingSpellings(const std::string& directory, const std::vector<std::string>& spellings,
                       bool follow, std::vector<std::pair<std::string, struct stat>>* found) {
  for (const std::string& spelling : spellings) {
    struct stat st;
    const std::string path = joinHost(directory, spelling);
    if ((follow ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) != 0) continue;
    for (const auto& [name, before] : *found) {
      if (before.st_dev == st.st_dev && before.st_ino == st.st_ino) return false;
    }
    found->emplace_back(spelling, st);
  }
  return true;
}

uint32_t packedDateTime(time_t when) {
  struct tm parts;
  if (!localtime_r(&when, &parts) || parts.tm_year < 80) return (1u << 5 | 1u) << 16;
  if (parts.tm_year > 207) parts.tm_year = 207;
  uint32_t date =
      static_cast<uint32_t>((parts.tm_year - 80) << 9 | (parts.tm_mon + 1) << 5 | parts.tm_mday);
  uint32_t time = static_cast<uint32_t>(parts.tm_hour << 11 | parts.tm_min << 5 | parts.tm_sec / 2);
  return date << 16 | time;
}

// Eight lower-case letters and digits, like a DOS-made unique name.
std::string uniqueName() {
  static uint64_t state = 0;
  if (state == 0) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    state = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 20) ^
            (static_cast<uint64_t>(getpid()) << 40) ^ 0x9E3779B97F4A7C15ull;
  }
  return uniqueDosName(state);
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

std::string procPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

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
  bool exists = false;        // an entry of that name is there
  bool parentExists = false;  // the directory that holds it exists
  bool isNul = false;         // the last component is the NUL device
  bool remembered = false;    // found earlier in the run and not looked at
                              // now: an operation that finds it gone asks
                              // again (retryable)
};

PosixFiles::PosixFiles(DriveLookup drives) : drives_(std::move(drives)) {}

namespace {

bool sameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool before(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

}  // namespace

bool PosixFiles::finelyStamped(int fd, const struct stat& st) {
  // A stamp without nanoseconds comes from a file system that keeps whole
  // seconds (or a time set by hand): two changes may share it.
  if (st.st_mtim.tv_nsec == 0 || st.st_ctim.tv_nsec == 0) return false;
  auto known = fineDevices_.find(st.st_dev);
  if (known != fineDevices_.end()) return known->second;
  struct statfs fs;
  bool fine = false;
  if (fstatfs(fd, &fs) == 0) {
    switch (static_cast<unsigned long>(fs.f_type)) {
      case EXT4_SUPER_MAGIC:  // ext2 and ext3 too
      case XFS_SUPER_MAGIC:
      case BTRFS_SUPER_MAGIC:
      case TMPFS_MAGIC:
      case F2FS_SUPER_MAGIC: fine = true; break;
      default: break;
    }
  }
  fineDevices_[st.st_dev] = fine;
  return fine;
}

const PosixFiles::Listing* PosixFiles::keptListing(const std::string& dir) {
  const std::string path = dir.empty() ? std::string(".") : dir;
  auto kept = listed_.find(path);
  if (kept == listed_.end()) return nullptr;
  struct stat st;
  const Listing& listing = kept->second;
  if (stat(path.c_str(), &st) == 0 && st.st_dev == listing.device && st.st_ino == listing.inode &&
      sameTime(st.st_mtim, listing.modified) && sameTime(st.st_ctim, listing.changed)) {
    return &listing;
  }
  listed_.erase(kept);
  return nullptr;
}

const PosixFiles::Listing* PosixFiles::listingOf(const std::string& dir) {
  if (const Listing* kept = keptListing(dir)) return kept;
  const std::string path = dir.empty() ? std::string(".") : dir;
  // The tick the listing begins in: a change stamped in it or later may be
  // followed by another with the same stamp.
  struct timespec began = {};
  clock_gettime(CLOCK_REALTIME_COARSE, &began);
  DIR* handle = opendir(path.c_str());
  if (!handle) return nullptr;
  ++listings_;
  Listing fresh;
  struct stat st;
  // Every change of an entry stamps the directory's modification time (and
  // its change time with it); a change of the times alone moves the change
  // time, which the later uses compare too.
  const bool statted = fstat(dirfd(handle), &st) == 0;
  const bool keep = statted && before(st.st_mtim, began) && finelyStamped(dirfd(handle), st);
  // Room for about as many names as the directory's size holds: a netmail
  // directory of thousands is not copied again and again as it grows.
  if (statted && st.st_size > 0) fresh.entries.reserve(static_cast<size_t>(st.st_size) / 24);
  while (struct dirent* entry = readdir(handle)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    fresh.entries.emplace_back(std::string(name), entry->d_type);
  }
  closedir(handle);
  if (!keep) {
    unkept_ = std::move(fresh);
    return &unkept_;
  }
  fresh.device = st.st_dev;
  fresh.inode = st.st_ino;
  fresh.modified = st.st_mtim;
  fresh.changed = st.st_ctim;
  return &(listed_[path] = std::move(fresh));
}

std::string PosixFiles::findIgnoringCase(const std::string& dir, std::string_view name) {
  if (asciiLetters(name) <= kMostProbedLetters) {
    std::vector<std::string> others = caseVariants(name);
    std::erase(others, std::string(name));
    std::vector<std::pair<std::string, struct stat>> found;
    if (existingSpellings(dir, others, false, &found)) {
      std::string best;
      for (const auto& [spelling, st] : found) {
        if (best.empty() || spelling < best) best = spelling;
      }
      return best;
    }
  }
  const Listing* listing = listingOf(dir);
  if (listing == nullptr) return {};
  std::string best;
  for (const auto& [candidate, type] : listing->entries) {
    if (equalsIgnoringCase(candidate, name) && (best.empty() || candidate < best)) best = candidate;
  }
  return best;
}

bool PosixFiles::takenInAnyCase(const std::string& dir, std::string_view name,
                                const struct stat* self) {
  auto isSelf = [&dir, self](const std::string& spelling, bool missingIsSelf) {
    struct stat st;
    if (fstatat(AT_FDCWD, joinHost(dir, spelling).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      return missingIsSelf;
    }
    return self != nullptr && st.st_dev == self->st_dev && st.st_ino == self->st_ino;
  };
  // The names of the directory as the run last read them, while it has not
  // changed since, answer at once: a netmail directory of thousands was
  // read for its numbers just before its next message is named.
  const Listing* listing = keptListing(dir);
  if (listing == nullptr && asciiLetters(name) <= static_cast<size_t>(kMaxCaseLetters)) {
    for (const std::string& variant : caseVariants(name)) {
      if (!isSelf(variant, true)) return true;
    }
    return false;
  }
  if (listing == nullptr) listing = listingOf(dir);
  if (listing == nullptr) return false;
  for (const auto& [entry, type] : listing->entries) {
    if (equalsIgnoringCase(entry, name) && !isSelf(entry, false)) return true;
  }
  return false;
}

PosixFiles::~PosixFiles() {
  for (FileHandle fd : open_) ::close(fd);
}

bool PosixFiles::foundInAnotherCase(const std::string& text) const {
  auto known = known_.find(text);
  return known != known_.end() && known->second.host != text;
}

bool PosixFiles::stillMissing(const std::vector<std::string>& spellings) {
  for (const std::string& spelling : spellings) {
    if (entryExists(spelling)) return false;
  }
  return true;
}

void PosixFiles::forgetUnder(const std::string& host) {
  for (auto it = known_.begin(); it != known_.end();) {
    const std::string& known = it->second.host;
    const bool under = known == host ||
                       (known.size() > host.size() && known.compare(0, host.size(), host) == 0 &&
                        known[host.size()] == '/');
    it = under ? known_.erase(it) : std::next(it);
  }
}

PosixFiles::Resolved PosixFiles::lookUp(const std::string& text, bool lookNow,
                                        bool missingAsWritten) {
  if (text.empty() || text == "/") return Resolved{text, true, true};
  if (!lookNow) {
    auto it = known_.find(text);
    if (it != known_.end()) {
      if (stillMissing(it->second.chosenOver))
        return Resolved{it->second.host, true, true, false, true};
      known_.erase(it);
    }
  }
  std::string parentText, name;
  splitHost(text, &parentText, &name);
  // The name as it stands comes first: only a name missing in its exact case
  // is looked for in other cases. Under a directory the run found in
  // another case it cannot stand as written, unless that directory has come
  // in its own case since, which the look at the directory tells.
  const bool parentElsewhere = foundInAnotherCase(parentText);
  if (!parentElsewhere && !missingAsWritten && entryExists(text)) {
    known_[text] = Known{text, {}};
    return Resolved{text, true, true};
  }
  Resolved parent = lookUp(parentText, false);
  if (!parent.exists) return Resolved{joinHost(parent.host, name), false, false};
  const std::string& dir = parent.host;
  std::vector<std::string> chosenOver;
  if (auto known = known_.find(parentText); known != known_.end())
    chosenOver = known->second.chosenOver;
  std::string exact = joinHost(dir, name);
  if (dir != parentText || name == "." || name == ".." || parentElsewhere) {
    // The directory has another case on the disk: the name as it stands
    // comes first there too.
    if (entryExists(exact)) {
      known_[text] = Known{exact, chosenOver};
      return Resolved{exact, true, true};
    }
    if (name == "." || name == "..") return Resolved{exact, false, isDirectory(dir)};
  }
  if (!isDirectory(dir)) {
    // A remembered directory that has gone since: look again from the top.
    if (parent.remembered) {
      known_.clear();
      return lookUp(text, lookNow);
    }
    return Resolved{exact, false, false};
  }
  std::string match = findIgnoringCase(dir, name);
  if (match.empty()) return Resolved{exact, false, true};
  // Another spelling stands for the name while the name as written stays
  // missing; it is asked after at each use.
  chosenOver.push_back(std::move(exact));
  Known found{joinHost(dir, match), std::move(chosenOver)};
  Resolved result{found.host, true, true};
  known_[text] = std::move(found);
  return result;
}

Result<PosixFiles::Resolved> PosixFiles::resolvePath(std::string_view path, bool lookNow,
                                                     bool missingAsWritten) {
  Result<std::string> text = hostPathText(path, drives_);
  if (!text.ok()) return text.status();
  std::string full = *text;
  bool endsInSeparator = full.size() > 1 && full.back() == '/';
  while (full.size() > 1 && full.back() == '/') full.pop_back();
  std::string parentText, last;
  splitHost(full, &parentText, &last);

  if (!endsInSeparator && isNulDevice(last)) {
    Resolved parent = lookUp(parentText, false);
    if (parent.exists && isDirectory(parent.host)) return Resolved{"/dev/null", true, true, true};
  }
  Resolved r = lookUp(full, lookNow, missingAsWritten && !endsInSeparator);
  if (endsInSeparator) r.host += '/';
  return r;
}

Result<FileHandle> PosixFiles::adopt(int fd, bool checkReadOnly, bool nul) {
  struct stat st;
  if (fstat(fd, &st) != 0) {
    const Status failed = fromErrno();
    ::close(fd);
    return failed;
  }
  // Only regular files are used (a link is followed to what it names): a
  // FIFO would hold the run until some writer came, a device would read as
  // an endless or empty file. The NUL device is the one exception.
  if (!nul && !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Status(S_ISDIR(st.st_mode) ? errc::kAccessDenied : errc::kNotRegularFile);
  }
  // A file without the owner's write bit is read-only, as the DOS
  // attribute is: opening it for writing fails with 5 for every user, root
  // included.
  if (checkReadOnly && S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0) {
    ::close(fd);
    return Status(errc::kAccessDenied);
  }
  // The open was made without waiting (O_NONBLOCK). A regular file's reads
  // and writes never wait whatever the flag says; the null device's flag
  // is cleared all the same.
  if (nul) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK) != 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  open_.insert(fd);
  return FileHandle(fd);
}

Result<FileHandle> PosixFiles::openResolved(std::string_view path, int flags, bool nulAllowed) {
  // A name about to be made is looked at now, never taken from what the run
  // found before: a file of it in another case may have come since, and that
  // is the one to use.
  const bool creating = (flags & O_CREAT) != 0;
  const bool writing = (flags & O_ACCMODE) != O_RDONLY;
  // An existing file is opened as written first, without a look before:
  // the open itself tells whether it is there.
  bool missingAsWritten = false;
  if (!creating) {
    Result<int> opened = openAsWritten(path, flags, &missingAsWritten);
    if (!opened.ok()) return opened.status();
    if (*opened >= 0) return adopt(*opened, writing);
  }
  for (int pass = 0;; ++pass) {
    Result<Resolved> r = resolvePath(path, creating, missingAsWritten && pass == 0);
    if (!r.ok()) return r.status();
    if (!r->parentExists) return Status(errc::kPathNotFound);
    if (r->isNul && !nulAllowed) return Status(errc::kFileExists);
    if (!r->exists && !creating) return Status(errc::kFileNotFound);
    // A read-only file is refused before the open can truncate it.
    if (creating && writing && r->exists && !r->isNul) {
      struct stat st;
      if (::stat(r->host.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0) {
        return Status(errc::kAccessDenied);
      }
    }
    int fd;
    do {
      // Without waiting: a FIFO opened blocking would hold the open until a
      // writer came; adopt refuses it.
      fd = ::open(r->host.c_str(), flags | kOpenFlags | O_NONBLOCK, kNewFileMode);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) return adopt(fd, writing && !creating && !r->isNul, r->isNul);
    // A FIFO with no reader refuses a non-blocking open for writing.
    if (errno == ENXIO) return Status(errc::kNotRegularFile);
    // Gone since the run found it (deleted, or renamed into another case):
    // look for it again, once.
    if (pass == 0 && r->remembered && (errno == ENOENT || errno == ENOTDIR)) {
      known_.clear();
      continue;
    }
    return fromErrno();
  }
}

Result<int> PosixFiles::openAsWritten(std::string_view path, int flags, bool* missing) {
  Result<std::string> text = hostPathText(path, drives_);
  if (!text.ok()) return text.status();
  const std::string& host = *text;
  const size_t slash = host.rfind('/');
  const std::string_view name =
      std::string_view(host).substr(slash == std::string::npos ? 0 : slash + 1);
  if (name.empty() || name == "." || name == ".." || isNulDevice(name) || known_.count(host) != 0) {
    return -1;
  }
  // Under a directory the run found in another case the path cannot stand
  // as written (unless that directory has come in its own case since, which
  // the look-up tells): the open of it is not tried.
  if (slash != std::string::npos && foundInAnotherCase(host.substr(0, slash))) return -1;
  int fd;
  do {
    fd = ::open(host.c_str(), flags | kOpenFlags | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) {
    known_[host] = Known{host, {}};
    return fd;
  }
  if (errno == ENOENT || errno == ENOTDIR) {
    *missing = true;
    return -1;
  }
  if (errno == ENXIO) return Status(errc::kNotRegularFile);
  return fromErrno();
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

Result<FileHandle> PosixFiles::openInPlace(std::string_view path) {
  // O_NOFOLLOW: a symbolic link of the name fails the open with ELOOP,
  // which errno still holds when the open is the step that failed.
  Result<FileHandle> opened = openResolved(path, O_RDWR | O_NOFOLLOW, false);
  if (!opened.ok()) {
    if (opened.code() == errc::kPathNotFound && errno == ELOOP) return Status(errc::kAccessDenied);
    return opened.status();
  }
  struct stat st;
  if (fstat(*opened, &st) != 0 || st.st_nlink != 1) {
    close(*opened).ignore();
    return Status(errc::kAccessDenied);
  }
  return opened;
}

Result<FileHandle> PosixFiles::create(std::string_view path) {
  return openResolved(path, O_RDWR | O_CREAT | O_TRUNC, true);
}

Result<FileHandle> PosixFiles::createNew(std::string_view path) {
  return openResolved(path, O_RDWR | O_CREAT | O_EXCL, false);
}

Result<FileHandle> PosixFiles::openAppend(std::string_view path, bool* created) {
  // The file is opened where it is, and made only with exclusive creation,
  // so that `created` is exact even when another process makes the file at
  // the same moment.
  for (int tries = 0; tries < 8; ++tries) {
    Result<FileHandle> opened = openResolved(path, O_RDWR | O_APPEND, true);
    if (opened.ok()) {
      if (created) *created = false;
      return opened;
    }
    if (opened.code() != errc::kFileNotFound) return opened;
    Result<FileHandle> made = openResolved(path, O_RDWR | O_APPEND | O_CREAT | O_EXCL, true);
    if (made.ok()) {
      if (created) *created = true;
      return made;
    }
    if (made.code() != errc::kFileExists) return made;
  }
  return Status(errc::kAccessDenied);
}

// The host directory of a directory text (empty: the current directory);
// 3 when it does not exist.
Result<std::string> PosixFiles::workDirectory(std::string_view directory) {
  if (directory.empty()) return std::string(".");
  Result<std::string> text = hostPathText(directory, drives_);
  if (!text.ok()) return text.status();
  return existingDirectory(*text);
}

Result<std::string> PosixFiles::existingDirectory(std::string text) {
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  for (int pass = 0;; ++pass) {
    Resolved found = lookUp(text, false);
    const std::string hostDir = found.host.empty() ? std::string(".") : found.host;
    if (found.exists && isDirectory(hostDir)) return hostDir;
    if (pass > 0 || !found.remembered) return Status(errc::kPathNotFound);
    known_.clear();  // the directory has gone since the run found it: look again
  }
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
  Result<std::string> name = createExclusive(*hostDir, kWorkFilePrefix, kWorkFileSuffix, handle);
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
  int whence = from == SeekFrom::kStart     ? SEEK_SET
               : from == SeekFrom::kCurrent ? SEEK_CUR
                                            : SEEK_END;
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
  if (fdatasync(handle) != 0 && errno != EINVAL && errno != EROFS) return fromErrno();
  return Status();
}

void PosixFiles::startCommit(FileHandle handle) {
  if (!known(handle)) return;
    // Writeback of the dirty pages begins now; the commit that follows waits
    // for it. Where the call is missing or refused, the commit does it all.
#ifdef SYNC_FILE_RANGE_WRITE
  (void)sync_file_range(handle, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

Status PosixFiles::remove(std::string_view path) {
  for (int pass = 0;; ++pass) {
    Result<Resolved> r = resolvePath(path, false);
    if (!r.ok()) return r.status();
    if (!r->parentExists) return Status(errc::kPathNotFound);
    if (r->isNul) return Status(errc::kAccessDenied);
    if (!r->exists) return Status(errc::kFileNotFound);
    if (unlink(r->host.c_str()) == 0) {
      forgetUnder(r->host);
      return Status();
    }
    if (pass > 0 || !r->remembered || (errno != ENOENT && errno != ENOTDIR)) return fromErrno();
    known_.clear();
  }
}

Status PosixFiles::rename(std::string_view from, std::string_view to) {
  return move(from, to, false);
}

Status PosixFiles::replace(std::string_view from, std::string_view to) {
  return move(from, to, true);
}

Status PosixFiles::move(std::string_view from, std::string_view to, bool replacing) {
  for (int pass = 0;; ++pass) {
    Result<Resolved> source = resolvePath(from, false);
    if (!source.ok()) return source.status();
    // The target is looked at now: a rename must find it in no case, a
    // replace replaces a file of it in another case that has come since.
    Result<Resolved> target = resolvePath(to, true);
    if (!target.ok()) return target.status();
    if (!source->parentExists || !target->parentExists) return Status(errc::kPathNotFound);
    if (source->isNul || target->isNul) return Status(errc::kAccessDenied);
    if (!source->exists) return Status(errc::kFileNotFound);
    Status moved;
    if (replacing) {
      if (::rename(source->host.c_str(), target->host.c_str()) != 0) moved = fromErrno();
    } else {
      moved = moveWithoutReplacing(source->host, target->host);
      if (moved.code() == errc::kFileExists) return Status(errc::kAccessDenied);
    }
    if (moved.ok()) forgetUnder(source->host);
    // A remembered source name that has gone since: looked up once more.
    if (pass > 0 || !source->remembered || moved.code() != errc::kFileNotFound) return moved;
    known_.clear();
  }
}

Status PosixFiles::checkWritable(std::string_view path) {
  Result<Resolved> r = resolvePath(path, true);
  if (!r.ok()) return r.status();
  if (!r->parentExists) return Status(errc::kPathNotFound);
  if (r->isNul) return Status();
  if (!r->exists) return Status(errc::kFileNotFound);
  struct stat st;
  if (::stat(r->host.c_str(), &st) != 0) return fromErrno();
  // A directory takes new files only when it can also be searched.
  const int wanted = S_ISDIR(st.st_mode) ? W_OK | X_OK : W_OK;
  if (::access(r->host.c_str(), wanted) != 0) return fromErrno();
  return Status();
}

Status PosixFiles::makeDirectory(std::string_view path) {
  Result<Resolved> r = resolvePath(path, true);
  if (!r.ok()) return r.status();
  if (!r->parentExists) return Status(errc::kPathNotFound);
  if (r->isNul) return Status(errc::kAccessDenied);
  if (mkdir(r->host.c_str(), 0777) != 0) {
    if (errno == EEXIST) return Status(errc::kAccessDenied);
    return fromErrno();
  }
  return Status();
}

namespace {

// The entry a search reports for `name` with the details in `st`; false for
// one it never reports: neither a file nor a directory, or a hidden, system
// or directory entry whose bit is not in `attributeMask`.
bool entryFromStat(std::string_view name, const struct stat& st, uint8_t attributeMask,
                   DirEntry* entry) {
  uint8_t attributes;
  if (S_ISDIR(st.st_mode)) {
    attributes = kAttrDirectory;
  } else if (S_ISREG(st.st_mode)) {
    attributes = kAttrArchive;
  } else {
    return false;
  }
  if (name[0] == '.') attributes |= kAttrHidden;
  if ((st.st_mode & S_IWUSR) == 0) attributes |= kAttrReadOnly;
  constexpr uint8_t kSpecial = kAttrHidden | kAttrSystem | kAttrDirectory;
  if ((attributes & kSpecial & ~attributeMask) != 0) return false;
  uint64_t bytes = static_cast<uint64_t>(st.st_size);
  *entry = DirEntry{std::string(name), attributes,
                    bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes),
                    packedDateTime(st.st_mtime)};
  return true;
}

// The names a pattern without wildcards matches are its spellings in other
// cases; one without an extension also matches them with a dot at the end
// ("X" and "X." are one DOS name). Empty when there are too many to ask for
// one by one.
std::vector<std::string> spellingsOf(std::string_view name) {
  size_t dot = name.rfind('.');
  std::string_view base = dot == std::string_view::npos ? name : name.substr(0, dot);
  const bool noExtension = dot == std::string_view::npos || dot + 1 == name.size();
  if (base.empty() || base == "." || asciiLetters(base) > kMostProbedLetters) return {};
  if (!noExtension) {
    if (asciiLetters(name) > kMostProbedLetters) return {};
    return caseVariants(name);
  }
  std::vector<std::string> all = caseVariants(base);
  for (std::string& variant : caseVariants(std::string(base) + "."))
    all.push_back(std::move(variant));
  return all;
}

}  // namespace

Status PosixFiles::searchDirectory(const std::string& dir, const std::string& name,
                                   uint8_t attributeMask, FindState* state) {
  if (!hasWildcards(name)) {
    if (isNulDevice(name)) {
      if (!isDirectory(dir)) return Status(errc::kPathNotFound);
      state->entries.push_back(DirEntry{"NUL", 0, 0, packedDateTime(time(nullptr))});
      return Status();
    }
    // A plain name with few letters: its spellings are asked for one by
    // one, without reading (or going through the kept names of) a
    // directory that may be large.
    std::vector<std::string> spellings = spellingsOf(name);
    if (!spellings.empty()) {
      if (!isDirectory(dir)) return Status(errc::kPathNotFound);
      std::vector<std::pair<std::string, struct stat>> found;
      if (existingSpellings(dir, spellings, true, &found)) {
        for (const auto& [spelling, st] : found) {
          DirEntry entry;
          if (entryFromStat(spelling, st, attributeMask, &entry)) state->entries.push_back(entry);
        }
        std::sort(state->entries.begin(), state->entries.end(),
                  [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
        return Status();
      }
    }
  }
  const Listing* listing = listingOf(dir);
  if (listing == nullptr) {
    if (errno == ENOENT || errno == ENOTDIR) return Status(errc::kPathNotFound);
    return fromErrno();
  }
  constexpr uint8_t kSpecial = kAttrHidden | kAttrSystem | kAttrDirectory;
  // A search for names takes most of a large directory (a netmail scan
  // asks for every name): room for all of them at once, not grown step by
  // step with every name copied again each time.
  if (state->namesOnly) state->entries.reserve(listing->entries.size());
  for (const auto& [entryName, type] : listing->entries) {
    if (!matchesDosPattern(entryName, name)) continue;
    if (state->namesOnly && (type == DT_REG || type == DT_DIR)) {
      uint8_t attributes = type == DT_DIR ? kAttrDirectory : kAttrArchive;
      if (entryName[0] == '.') attributes |= kAttrHidden;
      if ((attributes & kSpecial & ~attributeMask) != 0) continue;
      state->entries.push_back(DirEntry{entryName, attributes, 0, 0});
      continue;
    }
    struct stat st;
    if (stat(joinHost(dir, entryName).c_str(), &st) != 0) continue;
    DirEntry found;
    if (entryFromStat(entryName, st, attributeMask, &found))
      state->entries.push_back(std::move(found));
  }
  // Sorting tens of thousands of names costs as much as reading them: a
  // search for names alone takes them in the directory's order.
  if (!state->namesOnly) {
    std::sort(state->entries.begin(), state->entries.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  }
  return Status();
}

Status PosixFiles::findFirst(std::string_view pattern, uint8_t attributeMask, FindState* state) {
  state->entries.clear();
  state->next = 0;
  Result<std::string> text = hostPathText(pattern, drives_);
  if (!text.ok()) return text.status();
  std::string dirText, name;
  splitHost(*text, &dirText, &name);
  for (int pass = 0;; ++pass) {
    Resolved dir = lookUp(dirText, false);
    if (!dir.exists) return Status(errc::kPathNotFound);
    if (name.empty()) {
      return Status(isDirectory(dir.host) ? errc::kNoMoreFiles : errc::kPathNotFound);
    }
    Status searched = searchDirectory(dir.host, name, attributeMask, state);
    if (searched.ok()) break;
    if (pass > 0 || !dir.remembered || searched.code() != errc::kPathNotFound) return searched;
    // The directory has gone since the run found it: look for it again.
    known_.clear();
    state->entries.clear();
  }
  if (state->entries.empty()) return Status(errc::kNoMoreFiles);
  state->next = 1;
  return Status();
}

Status PosixFiles::findNext(FindState* state) { return advanceFind(state); }

Result<std::string> PosixFiles::resolve(std::string_view path) {
  Result<Resolved> r = resolvePath(path, false);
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
  std::string parentText, name;
  splitHost(*text, &parentText, &name);
  if (name.empty() || name == "." || name == "..") return Status(errc::kInvalidParameter);
  Result<std::string> found = existingDirectory(parentText.empty() ? "." : parentText);
  if (!found.ok()) return found.status();
  const std::string parent = *found;
  // NUL names the null device in every directory: it is always taken.
  if (isNulDevice(name) || takenInAnyCase(parent, name, nullptr)) {
    return Status(errc::kFileExists);
  }
  const std::string target = joinHost(parent, name);
  if (unnamed) {
    if (linkat(AT_FDCWD, procPath(handle).c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) !=
        0) {
      return errno == EEXIST ? Status(errc::kFileExists) : fromErrno();
    }
    unnamed_.erase(handle);
  } else {
    Status moved = moveWithoutReplacing(named->second, target);
    if (!moved.ok()) return moved;
    workNames_.erase(named);
  }
  struct stat self;
  if (fstat(handle, &self) == 0 && takenInAnyCase(parent, name, &self)) {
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
    const std::string work = joinHost(parent, std::string(kWorkFilePrefix) + uniqueName() +
                                                  std::string(kWorkFileSuffix));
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
