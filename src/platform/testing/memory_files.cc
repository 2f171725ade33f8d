#include "platform/testing/memory_files.h"

#include <algorithm>

#include "platform/dos_path.h"

namespace kelto::testing {
namespace {

// Where the name of a path begins: after its last \ or /.
size_t nameStart(std::string_view path) {
  const size_t cut = path.find_last_of("\\/");
  return cut == std::string_view::npos ? 0 : cut + 1;
}

}  // namespace

MemoryFiles::Contents::iterator MemoryFiles::lookUp(std::string_view path) {
  auto exact = contents.find(path);
  if (exact != contents.end()) return exact;
  const size_t cut = nameStart(path);
  const std::string_view dir = path.substr(0, cut);
  // The map is sorted by path, so the files of one directory follow each
  // other from its own path on, in byte order.
  for (auto it = contents.lower_bound(dir); it != contents.end() && it->first.starts_with(dir);
       ++it) {
    const std::string_view name = std::string_view(it->first).substr(cut);
    if (nameStart(it->first) == cut && equalsIgnoringCase(name, path.substr(cut))) return it;
  }
  return contents.end();
}

bool MemoryFiles::directoryExists(std::string_view dir) const {
  auto first = contents.lower_bound(dir);
  return dir.empty() || (first != contents.end() && first->first.starts_with(dir));
}

Result<FileHandle> MemoryFiles::open(std::string_view path, uint8_t) {
  auto found = lookUp(path);
  if (found != contents.end()) return track(found->second);
  return Status(directoryExists(path.substr(0, nameStart(path))) ? errc::kFileNotFound
                                                                 : errc::kPathNotFound);
}

Result<FileHandle> MemoryFiles::create(std::string_view path) {
  auto found = lookUp(path);
  std::string& bytes = found != contents.end() ? found->second : contents[std::string(path)];
  bytes.clear();
  return track(bytes);
}

Result<FileHandle> MemoryFiles::createNew(std::string_view path) {
  if (lookUp(path) != contents.end()) return Status(errc::kFileExists);
  return create(path);
}

Result<FileHandle> MemoryFiles::openAppend(std::string_view, bool*) {
  return Status(errc::kAccessDenied);
}

Result<std::string> MemoryFiles::createUnique(std::string_view, FileHandle*) {
  return Status(errc::kAccessDenied);
}

Status MemoryFiles::close(FileHandle handle) {
  unnamed_.erase(handle);
  return open_.erase(handle) ? Status() : Status(errc::kInvalidHandle);
}

Result<std::string> MemoryFiles::createWorkFile(std::string_view, FileHandle* handle) {
  Result<FileHandle> made = track(unnamed_[next_]);
  *handle = *made;
  return std::string();
}

Status MemoryFiles::publish(FileHandle handle, std::string_view path) {
  auto work = unnamed_.find(handle);
  if (work == unnamed_.end()) return Status(errc::kInvalidHandle);
  if (lookUp(path) != contents.end()) return Status(errc::kFileExists);
  std::string& named = contents[std::string(path)];
  named = std::move(work->second);
  open_[handle].bytes = &named;
  unnamed_.erase(work);
  return Status();
}

Result<uint32_t> MemoryFiles::read(FileHandle handle, void* buffer, uint32_t count) {
  OpenFile* file = find(handle);
  if (file == nullptr) return Status(errc::kInvalidHandle);
  const std::string& bytes = *file->bytes;
  if (file->position >= bytes.size()) return uint32_t{0};
  const uint64_t n = std::min<uint64_t>(count, bytes.size() - file->position);
  bytes.copy(static_cast<char*>(buffer), n, file->position);
  file->position += n;
  return static_cast<uint32_t>(n);
}

Result<uint32_t> MemoryFiles::write(FileHandle handle, const void* buffer, uint32_t count) {
  OpenFile* file = find(handle);
  if (file == nullptr) return Status(errc::kInvalidHandle);
  if (file->position + count > kMaxFileSize) return Status(errc::kDiskFull);
  std::string& bytes = *file->bytes;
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
  if (from == SeekFrom::kEnd) base = static_cast<int64_t>(file->bytes->size());
  if (base + offset < 0) return Status(errc::kInvalidParameter);
  file->position = static_cast<uint64_t>(base + offset);
  return file->position;
}

Result<uint64_t> MemoryFiles::size(FileHandle handle) {
  OpenFile* file = find(handle);
  if (file == nullptr) return Status(errc::kInvalidHandle);
  return static_cast<uint64_t>(file->bytes->size());
}

Status MemoryFiles::truncate(FileHandle handle, uint64_t size) {
  OpenFile* file = find(handle);
  if (file == nullptr) return Status(errc::kInvalidHandle);
  if (size > kMaxFileSize) return Status(errc::kDiskFull);
  file->bytes->resize(size);
  return Status();
}

Status MemoryFiles::remove(std::string_view path) {
  auto found = lookUp(path);
  if (found == contents.end()) return Status(errc::kFileNotFound);
  contents.erase(found);
  return Status();
}

Status MemoryFiles::findFirst(std::string_view pattern, uint8_t, FindState* state) {
  state->entries.clear();
  state->next = 0;
  const size_t cut = nameStart(pattern);
  const std::string_view dir = pattern.substr(0, cut);
  const std::string_view name = pattern.substr(cut);
  if (!hasWildcards(name) && isNulDevice(name)) {
    if (!directoryExists(dir)) return Status(errc::kPathNotFound);
    state->entries.push_back(DirEntry{"NUL", 0, 0, 0});
    state->next = 1;
    return Status();
  }
  for (auto it = contents.lower_bound(dir); it != contents.end() && it->first.starts_with(dir);
       ++it) {
    if (nameStart(it->first) != cut) continue;  // in a directory below
    const std::string_view file = std::string_view(it->first).substr(cut);
    if (!matchesDosPattern(file, name)) continue;
    const auto size = static_cast<uint32_t>(std::min<size_t>(it->second.size(), 0xFFFFFFFFu));
    state->entries.push_back(DirEntry{std::string(file), kAttrArchive, size, 0});
  }
  if (state->entries.empty()) {
    return Status(directoryExists(dir) ? errc::kNoMoreFiles : errc::kPathNotFound);
  }
  state->next = 1;
  return Status();
}

Status MemoryFiles::findNext(FindState* state) {
  if (state->next == 0 || state->next >= state->entries.size()) {
    state->next = state->entries.size() + 1;
    return Status(errc::kNoMoreFiles);
  }
  ++state->next;
  return Status();
}

Result<FileHandle> MemoryFiles::track(std::string& bytes) {
  const FileHandle handle = next_++;
  open_[handle] = {&bytes, 0};
  return handle;
}

MemoryFiles::OpenFile* MemoryFiles::find(FileHandle handle) {
  auto it = open_.find(handle);
  return it == open_.end() ? nullptr : &it->second;
}

}  // namespace kelto::testing
