// A Files that forwards every call to another Files. Test doubles derive
// from it and override only what they change.
#ifndef KELTO_PLATFORM_TESTING_FILES_WRAPPER_H_
#define KELTO_PLATFORM_TESTING_FILES_WRAPPER_H_

#include "platform/platform.h"

namespace kelto::testing {

// Hands arguments and results through untouched, out-parameters included, so a handle comes from
// the target and must go back to that same target. An override in a derived class sees the call
// first and decides whether to reach the real services, through the FilesWrapper version or
// through target(). Calls that the target makes on itself do not come back through the wrapper:
// when MemoryFiles::replace uses its own rename, a derived class sees one replace and no rename.
class FilesWrapper : public Files {
 public:
  // Takes no ownership: the target must outlive the wrapper, which stays bound to it for life.
  explicit FilesWrapper(Files& target) : target_(target) {}
  Files& target() { return target_; }

  Result<FileHandle> open(std::string_view path, uint8_t mode) override {
    return target_.open(path, mode);
  }
  // Forwarded under its own name and not as an open, because a target may treat the two
  // differently: MemoryFiles opens the NUL device in open but refuses it here.
  Result<FileHandle> openInPlace(std::string_view path) override {
    return target_.openInPlace(path);
  }
  Result<FileHandle> create(std::string_view path) override { return target_.create(path); }
  Result<FileHandle> createNew(std::string_view path) override { return target_.createNew(path); }
  Result<FileHandle> openAppend(std::string_view path, bool* created) override {
    return target_.openAppend(path, created);
  }
  Result<std::string> createUnique(std::string_view directory, FileHandle* handle) override {
    return target_.createUnique(directory, handle);
  }
  Status close(FileHandle handle) override { return target_.close(handle); }
  Result<uint32_t> read(FileHandle handle, void* buffer, uint32_t count) override {
    return target_.read(handle, buffer, count);
  }
  Result<uint32_t> write(FileHandle handle, const void* buffer, uint32_t count) override {
    return target_.write(handle, buffer, count);
  }
  Result<uint64_t> seek(FileHandle handle, int64_t offset, SeekFrom from) override {
    return target_.seek(handle, offset, from);
  }
  Result<uint64_t> size(FileHandle handle) override { return target_.size(handle); }
  Status truncate(FileHandle handle, uint64_t size) override {
    return target_.truncate(handle, size);
  }
  Status lock(FileHandle handle, uint64_t offset, uint64_t length) override {
    return target_.lock(handle, offset, length);
  }
  Status unlock(FileHandle handle, uint64_t offset, uint64_t length) override {
    return target_.unlock(handle, offset, length);
  }
  Status commit(FileHandle handle) override { return target_.commit(handle); }
  // Has no result that could carry an error, and FaultyFiles does not override it, so there it is
  // neither counted nor failed.
  void startCommit(FileHandle handle) override { target_.startCommit(handle); }
  Status remove(std::string_view path) override { return target_.remove(path); }
  Status rename(std::string_view from, std::string_view to) override {
    return target_.rename(from, to);
  }
  Status replace(std::string_view from, std::string_view to) override {
    return target_.replace(from, to);
  }
  Status checkWritable(std::string_view path) override { return target_.checkWritable(path); }
  Status makeDirectory(std::string_view path) override { return target_.makeDirectory(path); }
  Status findFirst(std::string_view pattern, uint8_t attributeMask, FindState* state) override {
    return target_.findFirst(pattern, attributeMask, state);
  }
  Status findNext(FindState* state) override { return target_.findNext(state); }
  // FaultyFiles leaves this and currentDirectory alone, so both still answer after its failFrom
  // has taken effect.
  Result<std::string> resolve(std::string_view path) override { return target_.resolve(path); }
  std::string currentDirectory() override { return target_.currentDirectory(); }
  Result<std::string> createWorkFile(std::string_view directory, FileHandle* handle) override {
    return target_.createWorkFile(directory, handle);
  }
  Status publish(FileHandle handle, std::string_view path) override {
    return target_.publish(handle, path);
  }

 private:
  Files& target_;
};

}  // namespace kelto::testing

#endif  // KELTO_PLATFORM_TESTING_FILES_WRAPPER_H_
