#include "platform/testing/memory_files.h"

#include <algorithm>

namespace kelto::testing {

Result<FileHandle> MemoryFiles::open(std::string_view path, uint8_t) {
  auto found = contents.find(path);
  if (found == contents.end()) return Status(errc::kFileNotFound);
  return track(found->second);
}

Result<FileHandle> MemoryFiles::create(std::string_view path) {
  std::string& bytes = contents[std::string(path)];
  bytes.clear();
  return track(bytes);
}

Result<FileHandle> MemoryFiles::createNew(std::string_view path) {
  if (contents.count(path) != 0) return Status(errc::kFileExists);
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
  if (contents.count(path) != 0) return Status(errc::kFileExists);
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
  return contents.erase(std::string(path)) ? Status() : Status(errc::kFileNotFound);
}

Status MemoryFiles::findFirst(std::string_view pattern, uint8_t, FindState* state) {
  state->entries.clear();
  state->next = 0;
  auto found = contents.find(pattern);
  if (found == contents.end()) return Status(errc::kNoMoreFiles);
  DirEntry entry;
  entry.name = found->first;
  entry.attributes = kAttrArchive;
  entry.size = static_cast<uint32_t>(std::min<size_t>(found->second.size(), 0xFFFFFFFFu));
  state->entries.push_back(entry);
  state->next = 1;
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
