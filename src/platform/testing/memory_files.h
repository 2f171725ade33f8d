// Files kept in memory, by exact path: the file layer under which fuzz
// targets drive the parsers, so no input ever touches the disk.
//
//   MemoryFiles files;
//   files.contents["C:\\RA\\RA.LOG"] = bytes;
//
// Opens, reads, writes, seeks, sizes, truncation and removal work on
// `contents`; a file grows to at most 1 MiB (further writes fail with 101,
// so an input that seeks far out costs no memory). Locks and commits always
// succeed. As on the disk, a name (the part after the last \ or /) that is
// not there in its exact case stands for one that differs only in case
// (the first in byte order), a search takes the DOS wildcards * and ? in
// the name, and the name NUL exists in every directory. The directory part
// of a path is compared exactly; a directory exists while a file lies
// somewhere below it (3 otherwise). Unique files, appending, renames, write
// checks and directories are refused with 5. Work files are unnamed until
// publish files them under `contents` (80 when the name is there already,
// in any case).
#ifndef KELTO_PLATFORM_TESTING_MEMORY_FILES_H_
#define KELTO_PLATFORM_TESTING_MEMORY_FILES_H_

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace kelto::testing {

class MemoryFiles : public Files {
 public:
  static constexpr uint64_t kMaxFileSize = 1 << 20;

  std::map<std::string, std::string, std::less<>> contents;

  Result<FileHandle> open(std::string_view path, uint8_t mode) override;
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
  Status lock(FileHandle, uint64_t, uint64_t) override { return Status(); }
  Status unlock(FileHandle, uint64_t, uint64_t) override { return Status(); }
  Status commit(FileHandle) override { return Status(); }
  Status remove(std::string_view path) override;
  Status rename(std::string_view, std::string_view) override {
    return Status(errc::kAccessDenied);
  }
  Status replace(std::string_view, std::string_view) override {
    return Status(errc::kAccessDenied);
  }
  Status checkWritable(std::string_view) override { return Status(errc::kAccessDenied); }
  Status makeDirectory(std::string_view) override { return Status(errc::kAccessDenied); }
  Status findFirst(std::string_view pattern, uint8_t attributeMask, FindState* state) override;
  Status findNext(FindState* state) override;
  Result<std::string> resolve(std::string_view path) override { return std::string(path); }
  std::string currentDirectory() override { return "/"; }
  Result<std::string> createWorkFile(std::string_view directory, FileHandle* handle) override;
  Status publish(FileHandle handle, std::string_view path) override;

 private:
  struct OpenFile {
    std::string* bytes;
    uint64_t position;
  };
  using Contents = std::map<std::string, std::string, std::less<>>;
  // The file `path` names: the exact path, else the first in byte order of
  // the same directory whose name differs only in case.
  Contents::iterator lookUp(std::string_view path);
  // A directory exists while it holds a file (at any depth below it).
  bool directoryExists(std::string_view dir) const;
  Result<FileHandle> track(std::string& bytes);
  OpenFile* find(FileHandle handle);

  std::map<FileHandle, OpenFile> open_;
  std::map<FileHandle, std::string> unnamed_;  // work files not yet published
  FileHandle next_ = 3;
};

}  // namespace kelto::testing

#endif  // KELTO_PLATFORM_TESTING_MEMORY_FILES_H_
