// Files kept in memory: the file layer under which fuzz targets run Kelto,
// so no input ever touches the disk.
//
//   MemoryFiles files;
//   files.contents["C:\\RA\\RA.LOG"] = bytes;
//   files.makeDirectory("C:\\MAIL").ignore();
//
// The keys of `contents` are the files, each under the path it was given or
// created with. Paths are read as PosixFiles reads them, with every drive
// letter X: standing for the directory /x and a relative path taken from the
// current directory "/": C:\RA\RA.LOG, c:/ra/./RA.LOG and /c/RA/ra.log name
// one file. A name is found as written, else ignoring case (the first such
// key in byte order), as on a Linux disk shared with DOS programs.
//
// Directories: "/", every drive's root, every directory that holds a file
// (it stays when its last file goes) and every one made with makeDirectory.
// Opening, creating or searching in a directory that does not exist fails
// with 3, opening a directory with 5. Paths in `specialFiles` name a FIFO,
// device or socket: opening or creating one fails at once with
// kNotRegularFile, searches do not list them, and no file can be made under
// such a name (80). The name NUL is a device in every
// directory: writes vanish, reads find nothing. A path that holds a NUL
// byte names nothing (3): the operating system would see it cut short.
//
// A file grows to at most 1 MiB (further writes fail with 101, so an input
// that seeks far out costs no memory). Locks and commits always succeed.
// Renames never replace (5); replace does, within one drive (17 across
// drives). A file removed or replaced while open stays readable and
// writable through its handles, as on Linux. createUnique makes "~mf00001",
// "~mf00002", ... Work files are unnamed until published, or, with
// namedWorkFiles set (a file system without unnamed files), made under
// kelto-00000001.tmp, kelto-00000002.tmp, ...; workFilesLeft tells which
// files made under such names are still there. Search entries carry no
// date (0).
#ifndef KELTO_PLATFORM_TESTING_MEMORY_FILES_H_
#define KELTO_PLATFORM_TESTING_MEMORY_FILES_H_

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace kelto::testing {

class MemoryFiles : public Files {
 public:
  static constexpr uint64_t kMaxFileSize = 1 << 20;

  std::map<std::string, std::string, std::less<>> contents;
  // FIFOs, devices and sockets, each under the path it was given with.
  std::set<std::string, std::less<>> specialFiles;

  MemoryFiles() = default;
  MemoryFiles& operator=(const MemoryFiles&) = delete;

  // Another MemoryFiles with the same files and directories and no handle
  // open, to look at without changing these.
  MemoryFiles copy() const;
  // Closes every handle, as the end of a process does.
  void closeAll();

  // Work files get names of their own, as where the file system has no
  // unnamed files.
  bool namedWorkFiles = false;

  // The paths createUnique and createWorkFile returned whose files are still
  // there under them.
  std::vector<std::string> workFilesLeft();
  // Handles opened and not yet closed.
  size_t openHandles() const { return open_.size(); }

  Result<FileHandle> open(std::string_view path, uint8_t mode) override;
  // Files here have one name each; the null device is no plain file.
  Result<FileHandle> openInPlace(std::string_view path) override;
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
  Status rename(std::string_view from, std::string_view to) override;
  Status replace(std::string_view from, std::string_view to) override;
  // 0 for an existing file or directory (nothing here is read-only).
  Status checkWritable(std::string_view path) override;
  Status makeDirectory(std::string_view path) override;
  Status findFirst(std::string_view pattern, uint8_t attributeMask, FindState* state) override;
  Status findNext(FindState* state) override;
  // The path's canonical form, /c/RA/RA.LOG for C:\RA\RA.LOG.
  Result<std::string> resolve(std::string_view path) override;
  std::string currentDirectory() override { return "/"; }
  Result<std::string> createWorkFile(std::string_view directory, FileHandle* handle) override;
  Status publish(FileHandle handle, std::string_view path) override;

 private:
  MemoryFiles(const MemoryFiles&) = default;

  struct OpenFile {
    std::string* bytes;  // null for the NUL device
    uint64_t position;
    bool append;
  };
  // What a canonical path names.
  enum class Kind { kMissing, kFile, kDirectory, kDevice, kSpecial, kNoParent };
  struct Entry {
    Kind kind = Kind::kMissing;
    std::map<std::string, std::string, std::less<>>::iterator file;  // for kFile
  };

  Entry lookup(const std::string& canonical);
  bool isDirectory(std::string_view canonical) const;
  // Keeps the directories of `key` when the file leaves them.
  void keepDirectoriesOf(const std::string& key);
  // Takes the file out of `contents`; handles still open keep its bytes.
  void unlink(std::map<std::string, std::string, std::less<>>::iterator file);
  // A new file in `directory` (empty: the current one) under a name made of
  // `prefix`, a counter of `digits` digits and `suffix`, remembered for
  // workFilesLeft.
  Result<std::string> createNamed(std::string_view directory, std::string_view prefix,
                                  size_t digits, std::string_view suffix, FileHandle* handle);
  Result<FileHandle> track(std::string* bytes, bool append);
  OpenFile* find(FileHandle handle);

  std::map<FileHandle, OpenFile> open_;
  FileHandle next_ = 3;
  std::set<std::string, std::less<>> directories_;  // canonical
  std::list<std::string> removedButOpen_;
  std::map<FileHandle, std::string> unnamed_;    // work files not yet published
  std::map<FileHandle, std::string> namedWork_;  // named work files not yet published
  std::vector<std::string> madeNames_;
  uint32_t nameCounter_ = 0;
};

}  // namespace kelto::testing

#endif  // KELTO_PLATFORM_TESTING_MEMORY_FILES_H_
