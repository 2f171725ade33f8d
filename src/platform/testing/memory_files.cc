/*
 * Keeps a tree of files in memory: the bytes live in the map contents, keyed by the path as the
 * caller spelled it, and a directory is either recorded in directories_ or implied by a key that
 * lies below it. Methods that take a path bring it to canonical form first, and most then let
 * lookup say what is there; the kind it finds picks the error code. Methods that take a handle go
 * through open_, whose entries point straight at the strings that hold the bytes. Code that moves
 * or destroys such a string must therefore redirect the open handles first, as unlink and publish
 * do.
 */
#include "platform/testing/memory_files.h"

#include <algorithm>

#include "platform/dos_path.h"

namespace kelto::testing {
namespace {

// "/" and the path's components joined by "/", drive X: as /x, "." and ".."
// resolved (never above the root); "/" alone for the root.
Result<std::string> canonicalPath(std::string_view path) {
  // A string_view can carry a zero byte, at which a C string would end, so such a path is refused
  // before it can become a key.
  if (path.find('\0') != std::string_view::npos) return Status(errc::kPathNotFound);
  // Drive C becomes /c, since 'C' - 'A' + 'a' is 'c'; the sum relies on an upper-case letter.
  Result<std::string> host = hostPathText(path, [](char drive) {
    return std::string("/") + static_cast<char>(drive - 'A' + 'a');
  });
  if (!host.ok()) return host.status();
  std::string out;
  for (std::string_view part : pathComponents(*host, "/")) {
    out += '/';
    out += part;
  }
  return out.empty() ? std::string("/") : out;
}

// The result is a view into the argument and lives no longer than it. /c/mail/a.dat gives /c/mail,
// /c gives /, and / gives itself, so a loop that climbs has to stop at the root on its own.
std::string_view parentOf(std::string_view canonical) {
  const size_t cut = canonical.rfind('/');
  return cut == 0 || cut == std::string_view::npos ? std::string_view("/")
                                                   : canonical.substr(0, cut);
}

// Empty for the root. Without a slash, npos + 1 wraps to 0 and the whole text comes back.
std::string_view lastOf(std::string_view canonical) {
  return canonical.substr(canonical.rfind('/') + 1);
}

// The root and the one-letter names below it count as directories even when nothing is stored
// there, so a drive needs no setup.
bool isRootOrDrive(std::string_view canonical) {
  return canonical == "/" || (canonical.size() == 2 && canonical[1] >= 'a' && canonical[1] <= 'z');
}

// The component right below the directory `dir` of a path that lies deeper
// than that (compared ignoring case); empty otherwise.
std::string_view childBelow(std::string_view canonical, std::string_view dir) {
  // The root turns into an empty prefix so that the slash is expected at index 0. For
  // /c/mail/in/a.dat below /c/mail the rest is in/a.dat and the result is in; for /c/mail/a.dat it
  // is empty, as that file lies directly in the directory.
  const std::string_view prefix = dir == "/" ? std::string_view() : dir;
  // The length test comes first to keep the index in range. The slash test keeps /c/mailbox/a.dat
  // from counting as below /c/mail.
  if (canonical.size() <= prefix.size() + 1 || canonical[prefix.size()] != '/' ||
      !equalsIgnoringCase(canonical.substr(0, prefix.size()), prefix)) {
    return {};
  }
  const std::string_view rest = canonical.substr(prefix.size() + 1);
  const size_t cut = rest.find('/');
  return cut == std::string_view::npos ? std::string_view() : rest.substr(0, cut);
}

}  // namespace

// The copied open_ entries still point at this object's strings, so a handle used on the copy
// would change the original; that is why the handle tables are emptied. Unnamed work files go too,
// as only a handle can reach them.
MemoryFiles MemoryFiles::copy() const {
  MemoryFiles other(*this);
  other.open_.clear();
  other.removedButOpen_.clear();
  other.unnamed_.clear();
  other.namedWork_.clear();
  return other;
}

// Unnamed work files vanish with their handles, but named ones stay in contents and in madeNames_,
// so workFilesLeft still reports them.
void MemoryFiles::closeAll() {
  open_.clear();
  unnamed_.clear();
  namedWork_.clear();
}

// The order of the tests ranks the answers: NUL in an unknown directory is kNoParent, not kDevice,
// and a special file hides an entry of the same name in contents. The file iterator is set for
// kFile alone and must not be used with another kind.
MemoryFiles::Entry MemoryFiles::lookup(const std::string& canonical) {
  Entry entry;
  if (isRootOrDrive(canonical)) {
    entry.kind = Kind::kDirectory;
    return entry;
  }
  if (!isDirectory(parentOf(canonical))) {
    entry.kind = Kind::kNoParent;
    return entry;
  }
  if (isNulDevice(lastOf(canonical))) {
    entry.kind = Kind::kDevice;
    return entry;
  }
  for (const std::string& special : specialFiles) {
    Result<std::string> key = canonicalPath(special);
    if (key.ok() && equalsIgnoringCase(*key, canonical)) {
      entry.kind = Kind::kSpecial;
      return entry;
    }
  }
  // As written first, else the first key in byte order that matches
  // ignoring case.
  auto blind = contents.end();
  // Keys hold the caller's spelling, and several spellings can mean one file, so contents.find
  // would miss matches and each key is brought to canonical form here.
  for (auto it = contents.begin(); it != contents.end(); ++it) {
    Result<std::string> key = canonicalPath(it->first);
    if (!key.ok()) continue;
    if (*key == canonical) {
      entry.kind = Kind::kFile;
      entry.file = it;
      return entry;
    }
    if (blind == contents.end() && equalsIgnoringCase(*key, canonical)) blind = it;
  }
  if (blind != contents.end()) {
    entry.kind = Kind::kFile;
    entry.file = blind;
  } else {
    entry.kind = isDirectory(canonical) ? Kind::kDirectory : Kind::kMissing;
  }
  return entry;
}

bool MemoryFiles::isDirectory(std::string_view canonical) const {
  if (isRootOrDrive(canonical)) return true;
  for (const std::string& dir : directories_) {
    if (equalsIgnoringCase(dir, canonical)) return true;
  }
  // With the slash added, /c/mailbox/a.dat does not make /c/mail a directory, nor does a file
  // named /c/mail itself.
  const std::string prefix = std::string(canonical) + "/";
  for (const auto& [name, bytes] : contents) {
    Result<std::string> key = canonicalPath(name);
    if (key.ok() && startsWithIgnoringCase(*key, prefix)) return true;
  }
  return false;
}

// A directory may exist only because a key lies below it. Recording the parents before that key
// goes keeps the directory when its last file leaves: /c/mail/in/a.dat records /c/mail/in and
// /c/mail and stops at the drive.
void MemoryFiles::keepDirectoriesOf(const std::string& key) {
  Result<std::string> path = canonicalPath(key);
  if (!path.ok()) return;
  for (std::string_view dir = parentOf(*path); !isRootOrDrive(dir); dir = parentOf(dir)) {
    directories_.insert(std::string(dir));
  }
}

// Covers files from createUnique as well as named work files, since createNamed makes both. unlink
// and rename drop a name from madeNames_, so what remains was neither removed nor published.
std::vector<std::string> MemoryFiles::workFilesLeft() {
  std::vector<std::string> left;
  for (const std::string& path : madeNames_) {
    Result<std::string> canonical = canonicalPath(path);
    if (canonical.ok() && lookup(*canonical).kind == Kind::kFile) left.push_back(path);
  }
  return left;
}

// The mode is ignored: a handle can be both read and written whatever was asked for, and no
// sharing is enforced.
Result<FileHandle> MemoryFiles::open(std::string_view path, uint8_t) {
  Result<std::string> canonical = canonicalPath(path);
  if (!canonical.ok()) return canonical.status();
  const Entry entry = lookup(*canonical);
  switch (entry.kind) {
    case Kind::kFile: return track(&entry.file->second, false);
    // A null pointer marks the NUL device: reads give 0 bytes, writes report the full count and
    // store nothing, and the size is 0.
    case Kind::kDevice: return track(nullptr, false);
    case Kind::kSpecial: return Status(errc::kNotRegularFile);
    case Kind::kDirectory: return Status(errc::kAccessDenied);
    case Kind::kNoParent: return Status(errc::kPathNotFound);
    case Kind::kMissing: break;
  }
  return Status(errc::kFileNotFound);
}

Result<FileHandle> MemoryFiles::openInPlace(std::string_view path) {
  Result<std::string> canonical = canonicalPath(path);
  if (!canonical.ok()) return canonical.status();
  if (lookup(*canonical).kind == Kind::kDevice) return Status(errc::kAccessDenied);
  return open(path, kModeReadWriteDenyNone);
}

Result<FileHandle> MemoryFiles::create(std::string_view path) {
  Result<std::string> canonical = canonicalPath(path);
  if (!canonical.ok()) return canonical.status();
  const Entry entry = lookup(*canonical);
  switch (entry.kind) {
    // Clears the string in place, so other handles on the file see it empty at once; their
    // positions stay where they were.
    case Kind::kFile: entry.file->second.clear(); return track(&entry.file->second, false);
    case Kind::kDevice: return track(nullptr, false);
    case Kind::kSpecial: return Status(errc::kNotRegularFile);
    case Kind::kDirectory: return Status(errc::kAccessDenied);
    case Kind::kNoParent: return Status(errc::kPathNotFound);
    case Kind::kMissing: break;
  }
  // Map nodes do not move when other keys come and go, so the pointer handed to track stays good
  // until this entry itself is erased.
  return track(&contents[std::string(path)], false);
}

Result<FileHandle> MemoryFiles::createNew(std::string_view path) {
  Result<std::string> canonical = canonicalPath(path);
  if (!canonical.ok()) return canonical.status();
  const Entry entry = lookup(*canonical);
  if (entry.kind == Kind::kNoParent) return Status(errc::kPathNotFound);
  // Directories, special files and the NUL device also answer kFileExists, which createNamed
  // relies on to go on to its next number.
  if (entry.kind != Kind::kMissing) return Status(errc::kFileExists);
  return track(&contents[std::string(path)], false);
}

Result<FileHandle> MemoryFiles::openAppend(std::string_view path, bool* created) {
  Result<std::string> canonical = canonicalPath(path);
  if (!canonical.ok()) return canonical.status();
  const Entry entry = lookup(*canonical);
  // Set before the outcome is known, so the failures below leave it false; a path refused above
  // leaves it untouched. The caller may pass null.
  if (created) *created = entry.kind == Kind::kMissing;
  switch (entry.kind) {
    case Kind::kFile: return track(&entry.file->second, true);
    case Kind::kDevice: return track(nullptr, true);
    case Kind::kSpecial: return Status(errc::kNotRegularFile);
    case Kind::kDirectory: return Status(errc::kAccessDenied);
    case Kind::kNoParent: return Status(errc::kPathNotFound);
    case Kind::kMissing: break;
  }
  return track(&contents[std::string(path)], true);
}

Result<std::string> MemoryFiles::createNamed(std::string_view directory, std::string_view prefix,
                                             size_t digits, std::string_view suffix,
                                             FileHandle* handle) {
  // An empty directory is checked as the root, but the path built below then starts with the
  // prefix and no separator.
  Result<std::string> dir = canonicalPath(directory.empty() ? std::string_view("/") : directory);
  if (!dir.ok()) return dir.status();
  if (!isDirectory(*dir)) return Status(errc::kPathNotFound);
  // The separator PosixFiles would add.
  std::string path(directory);
  if (!path.empty() && path.back() != '\\' && path.back() != '/' && path.back() != ':') {
    // /tmp/work gets a slash; C:\MAIL, plain MAIL and a mixture of both separators get a
    // backslash.
    const bool hostStyle = path.find('/') != std::string::npos &&
                           path.find('\\') == std::string::npos;
    path += hostStyle ? '/' : '\\';
  }
  path += prefix;
  const size_t start = path.size();
  for (;;) {
    // The counter is shared by both kinds of made file. At 7 with five digits createUnique tries
    // ~mf00007; a number with more digits than asked for is not cut. A name already taken moves on
    // to the next number, and other errors end the loop.
    const std::string number = std::to_string(++nameCounter_);
    path.resize(start);
    path += std::string(digits > number.size() ? digits - number.size() : 0, '0') + number;
    path += suffix;
    Result<FileHandle> made = createNew(path);
    if (made.code() == errc::kFileExists) continue;
    if (!made.ok()) return made.status();
    *handle = *made;
    // Must be spelled exactly like the key createNew stored, because unlink and rename erase it by
    // that key's text.
    madeNames_.push_back(path);
    return path;
  }
}

Result<std::string> MemoryFiles::createUnique(std::string_view directory, FileHandle* handle) {
  return createNamed(directory, "~mf", 5, "", handle);
}

Result<std::string> MemoryFiles::createWorkFile(std::string_view directory, FileHandle* handle) {
  if (namedWorkFiles) {
    Result<std::string> made = createNamed(directory, kWorkFilePrefix, 8, kWorkFileSuffix, handle);
    if (made.ok()) namedWork_[*handle] = *made;
    return made;
  }
  Result<std::string> dir = canonicalPath(directory.empty() ? std::string_view("/") : directory);
  if (!dir.ok()) return dir.status();
  if (!isDirectory(*dir)) return Status(errc::kPathNotFound);
  // No other handle may be given out between this line and track, or the bytes would sit under a
  // number that publish and close do not look up.
  std::string& bytes = unnamed_[next_];  // under the handle track hands out next
  *handle = *track(&bytes, false);
  return std::string();
}

Status MemoryFiles::publish(FileHandle handle, std::string_view path) {
  auto unnamed = unnamed_.find(handle);
  auto named = namedWork_.find(handle);
  // Only a handle from createWorkFile that is still unpublished qualifies; an ordinary open handle
  // is refused too.
  if (unnamed == unnamed_.end() && named == namedWork_.end()) return Status(errc::kInvalidHandle);
  Result<std::string> canonical = canonicalPath(path);
  if (!canonical.ok()) return canonical.status();
  const Entry taken = lookup(*canonical);
  if (taken.kind == Kind::kNoParent) return Status(errc::kPathNotFound);
  if (taken.kind != Kind::kMissing) return Status(errc::kFileExists);
  if (named != namedWork_.end()) {
    // rename also takes the name off madeNames_, and the handle keeps working. If it fails, the
    // handle remains a work file and can be published again.
    const Status renamed = rename(named->second, path);
    if (renamed.ok()) namedWork_.erase(named);
    return renamed;
  }
  std::string& bytes = contents[std::string(path)];
  bytes = std::move(unnamed->second);
  // The bytes now live in another string, so the handle is redirected before the old one is
  // erased. Its position is kept, and writing can go on after publishing.
  open_[handle].bytes = &bytes;
  unnamed_.erase(unnamed);
  return Status();
}

Status MemoryFiles::close(FileHandle handle) {
  // An unnamed work file that was never published goes with its handle.
  unnamed_.erase(handle);
  namedWork_.erase(handle);
  // erase returns how many entries it removed, so closing a handle twice reports kInvalidHandle. A
  // named work file stays in contents after the close.
  return open_.erase(handle) ? Status() : Status(errc::kInvalidHandle);
}

Result<uint32_t> MemoryFiles::read(FileHandle handle, void* buffer, uint32_t count) {
  OpenFile* file = find(handle);
  if (file == nullptr) return Status(errc::kInvalidHandle);
  if (file->bytes == nullptr) return uint32_t{0};
  const std::string& bytes = *file->bytes;
  // The position can lie past the end after a seek or after another handle shortened the file;
  // without this test the unsigned subtraction below would wrap. With 10 bytes, position 8 and
  // count 5, 2 bytes are read.
  if (file->position >= bytes.size()) return uint32_t{0};
  const uint64_t n = std::min<uint64_t>(count, bytes.size() - file->position);
  bytes.copy(static_cast<char*>(buffer), n, file->position);
  file->position += n;
  return static_cast<uint32_t>(n);
}

Result<uint32_t> MemoryFiles::write(FileHandle handle, const void* buffer, uint32_t count) {
  OpenFile* file = find(handle);
  if (file == nullptr) return Status(errc::kInvalidHandle);
  if (file->bytes == nullptr) return count;
  std::string& bytes = *file->bytes;
  // Taken anew for each write, so appends land after whatever other handles have added, and a seek
  // before the write has no effect on it.
  if (file->append) file->position = bytes.size();
  // A write that would cross the limit is refused whole: nothing is stored and no short count is
  // returned.
  if (file->position + count > kMaxFileSize) return Status(errc::kDiskFull);
  // A gap left by a seek past the end is filled with zero bytes: 4 bytes, position 10 and count 3
  // give 13 bytes, of which 4 to 9 are zero.
  if (bytes.size() < file->position + count) bytes.resize(file->position + count);
  bytes.replace(file->position, count, static_cast<const char*>(buffer), count);
  file->position += count;
  return count;
}

Result<uint64_t> MemoryFiles::seek(FileHandle handle, int64_t offset, SeekFrom from) {
  OpenFile* file = find(handle);
  if (file == nullptr) return Status(errc::kInvalidHandle);
  int64_t base = 0;
  if (from == SeekFrom::kCurrent) base = static_cast<int64_t>(file->position);
  if (from == SeekFrom::kEnd && file->bytes != nullptr) {
    base = static_cast<int64_t>(file->bytes->size());
  }
  // Refuses a target before the start of the file: from position 5, offset -6 fails because -6 <
  // -5. Seeking past the end is allowed and does not change the size.
  if (offset < -base) return Status(errc::kInvalidParameter);
  file->position = static_cast<uint64_t>(base + offset);
  return file->position;
}

Result<uint64_t> MemoryFiles::size(FileHandle handle) {
  OpenFile* file = find(handle);
  if (file == nullptr) return Status(errc::kInvalidHandle);
  return static_cast<uint64_t>(file->bytes == nullptr ? 0 : file->bytes->size());
}

Status MemoryFiles::truncate(FileHandle handle, uint64_t size) {
  OpenFile* file = find(handle);
  if (file == nullptr) return Status(errc::kInvalidHandle);
  if (file->bytes == nullptr) return Status();
  if (size > kMaxFileSize) return Status(errc::kDiskFull);
  // Growing adds zero bytes. Handle positions do not move, not even when they now lie past the
  // end.
  file->bytes->resize(size);
  return Status();
}

Status MemoryFiles::remove(std::string_view path) {
  Result<std::string> canonical = canonicalPath(path);
  if (!canonical.ok()) return canonical.status();
  const Entry entry = lookup(*canonical);
  switch (entry.kind) {
    case Kind::kFile: break;
    case Kind::kDevice:
    case Kind::kSpecial:
    case Kind::kDirectory: return Status(errc::kAccessDenied);
    case Kind::kNoParent: return Status(errc::kPathNotFound);
    case Kind::kMissing: return Status(errc::kFileNotFound);
  }
  unlink(entry.file);
  return Status();
}

void MemoryFiles::unlink(std::map<std::string, std::string, std::less<>>::iterator file) {
  // Handles still open keep the bytes, as an unlinked file keeps its data.
  std::string* orphan = nullptr;
  for (auto& [number, open] : open_) {
    if (open.bytes != &file->second) continue;
    // The first handle found moves the bytes out and later ones get the same orphan, so they go on
    // sharing one file. Orphans must keep their address while removedButOpen_ grows, since handles
    // point at them.
    if (orphan == nullptr) orphan = &removedButOpen_.emplace_back(std::move(file->second));
    open.bytes = orphan;
  }
  // This and the next line read the key, so they must run before the entry is erased.
  keepDirectoriesOf(file->first);
  std::erase(madeNames_, file->first);
  contents.erase(file);
}

Status MemoryFiles::rename(std::string_view from, std::string_view to) {
  Result<std::string> source = canonicalPath(from);
  if (!source.ok()) return source.status();
  Result<std::string> target = canonicalPath(to);
  if (!target.ok()) return target.status();
  const Entry old = lookup(*source);
  const Entry taken = lookup(*target);
  if (old.kind == Kind::kNoParent || taken.kind == Kind::kNoParent) {
    return Status(errc::kPathNotFound);
  }
  if (old.kind == Kind::kMissing) return Status(errc::kFileNotFound);
  // The target must be free, even of the source itself: as lookup ignores case, a rename that
  // changes only the letter case ends here with kAccessDenied.
  if (old.kind != Kind::kFile || taken.kind != Kind::kMissing) return Status(errc::kAccessDenied);
  keepDirectoriesOf(old.file->first);
  // A made name given up is no longer a work file: a file that comes under
  // that name later is someone else's.
  std::erase(madeNames_, old.file->first);
  // The node keeps its address, so open handles follow the file.
  auto node = contents.extract(old.file);
  node.key() = std::string(to);
  // The key is free because lookup found nothing at the target; with a key already present, insert
  // would not take the node and the bytes would be lost with it.
  contents.insert(std::move(node));
  return Status();
}

Status MemoryFiles::replace(std::string_view from, std::string_view to) {
  Result<std::string> source = canonicalPath(from);
  if (!source.ok()) return source.status();
  Result<std::string> target = canonicalPath(to);
  if (!target.ok()) return target.status();
  // The first component is the drive (/c) or the host's top directory.
  auto diskOf = [](std::string_view path) { return path.substr(0, path.find('/', 1)); };
  // The search starts at 1 to skip the leading slash, so /c/mail/a.dat gives /c.
  if (!equalsIgnoringCase(diskOf(*source), diskOf(*target))) return Status(errc::kNotSameDevice);
  const Entry old = lookup(*source);
  const Entry taken = lookup(*target);
  if (old.kind == Kind::kNoParent || taken.kind == Kind::kNoParent) {
    return Status(errc::kPathNotFound);
  }
  if (old.kind == Kind::kMissing) return Status(errc::kFileNotFound);
  if (old.kind != Kind::kFile || (taken.kind != Kind::kFile && taken.kind != Kind::kMissing)) {
    return Status(errc::kAccessDenied);
  }
  if (taken.kind == Kind::kFile) {
    // Both names can mean one file in different spellings; going on would unlink the source
    // itself.
    if (taken.file == old.file) return Status();
    // The old target has to go first, as rename accepts only a free name. The checks come before
    // this point, so a refused call leaves the target whole; handles open on it keep the old
    // bytes.
    unlink(taken.file);
  }
  return rename(from, to);
}

// No entry here is read-only, so whatever exists counts as writable.
Status MemoryFiles::checkWritable(std::string_view path) {
  Result<std::string> canonical = canonicalPath(path);
  if (!canonical.ok()) return canonical.status();
  switch (lookup(*canonical).kind) {
    case Kind::kFile:
    case Kind::kDirectory:
    case Kind::kSpecial:
    case Kind::kDevice: return Status();
    case Kind::kNoParent: return Status(errc::kPathNotFound);
    case Kind::kMissing: break;
  }
  return Status(errc::kFileNotFound);
}

Status MemoryFiles::makeDirectory(std::string_view path) {
  Result<std::string> canonical = canonicalPath(path);
  if (!canonical.ok()) return canonical.status();
  const Entry entry = lookup(*canonical);
  // Makes one level at a time: the parent has to exist already.
  if (entry.kind == Kind::kNoParent) return Status(errc::kPathNotFound);
  if (entry.kind != Kind::kMissing) return Status(errc::kAccessDenied);
  directories_.insert(*canonical);
  return Status();
}

Status MemoryFiles::findFirst(std::string_view pattern, uint8_t attributeMask, FindState* state) {
  state->entries.clear();
  state->next = 0;
  Result<std::string> canonical = canonicalPath(pattern);
  if (!canonical.ok()) return canonical.status();
  // Read from the pattern as given, because the canonical form drops a trailing separator. Such a
  // pattern has no name part, so an existing directory yields kNoMoreFiles.
  const bool namesDirectory = !pattern.empty() && (pattern.back() == '\\' || pattern.back() == '/');
  const std::string dir(namesDirectory ? std::string_view(*canonical) : parentOf(*canonical));
  if (!isDirectory(dir)) return Status(errc::kPathNotFound);
  const std::string_view name = namesDirectory ? std::string_view() : lastOf(*canonical);
  if (name.empty()) return Status(errc::kNoMoreFiles);

  constexpr uint8_t kSpecial = kAttrHidden | kAttrSystem | kAttrDirectory;
  auto add = [&](std::string_view entryName, uint8_t attributes, size_t bytes) {
    if (!matchesDosPattern(entryName, name)) return;
    if (entryName[0] == '.') attributes |= kAttrHidden;
    // Hidden, system and directory entries show up only if the mask asks for them; with mask 0 a
    // directory or a name that starts with a dot is left out. The archive bit never excludes an
    // entry.
    if ((attributes & kSpecial & ~attributeMask) != 0) return;
    // A directory that holds several files is listed once.
    for (const DirEntry& seen : state->entries) {
      if ((attributes & seen.attributes & kAttrDirectory) &&
          equalsIgnoringCase(seen.name, entryName))
        return;
    }
    DirEntry entry;
    entry.name = std::string(entryName);
    entry.attributes = attributes;
    // Sizes that do not fit into 32 bits are reported as 0xFFFFFFFF.
    if (!state->namesOnly) entry.size = static_cast<uint32_t>(std::min<size_t>(bytes, 0xFFFFFFFFu));
    state->entries.push_back(entry);
  };

  // The device is found by its plain name in an existing directory, whatever the mask; a wildcard
  // does not list it.
  if (!hasWildcards(name) && isNulDevice(name)) {
    state->entries.push_back(DirEntry{"NUL", 0, 0, 0});
  } else {
    for (const std::string& made : directories_) {
      if (equalsIgnoringCase(parentOf(made), dir)) add(lastOf(made), kAttrDirectory, 0);
    }
    for (const auto& [key, bytes] : contents) {
      Result<std::string> path = canonicalPath(key);
      if (!path.ok()) continue;
      // The parent of / is / again, so without the second test a key for the root would be listed
      // inside itself.
      if (equalsIgnoringCase(parentOf(*path), dir) && *path != "/") {
        add(lastOf(*path), kAttrArchive, bytes.size());
      }
      // Lists directories that exist only through deeper keys; add drops the repeats when several
      // files share one.
      const std::string_view below = childBelow(*path, dir);
      if (!below.empty()) add(below, kAttrDirectory, 0);
    }
    std::sort(state->entries.begin(), state->entries.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  }
  if (state->entries.empty()) return Status(errc::kNoMoreFiles);
  // Entry 0 answers this call, so the search goes on at 1. The list is complete by now, and later
  // changes to the files do not alter it.
  state->next = 1;
  return Status();
}

Status MemoryFiles::findNext(FindState* state) { return advanceFind(state); }

Result<std::string> MemoryFiles::resolve(std::string_view path) { return canonicalPath(path); }

Result<FileHandle> MemoryFiles::track(std::string* bytes, bool append) {
  // Numbers only count up, so a closed handle is not mistaken for a file opened later.
  const FileHandle handle = next_++;
  open_[handle] = {bytes, 0, append};
  return handle;
}

MemoryFiles::OpenFile* MemoryFiles::find(FileHandle handle) {
  auto it = open_.find(handle);
  return it == open_.end() ? nullptr : &it->second;
}

}  // namespace kelto::testing
