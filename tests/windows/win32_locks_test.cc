// Windows refuses a read or write of a range that another handle holds
// locked, a handle of the same process too; wine lets it through. The files
// here note every such transfer between the handles of one Win32Files, so
// that a save into each store shows, under wine as well, that Kelto never
// meets its own locks (it would wait them out and fail with 33 on Windows).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "msgbase/message_base.h"
#include "platform/posix_system.h"
#include "platform/testing/recording_screen.h"
#include "platform/testing/scripted_keyboard.h"
#include "platform/win32/win32_files.h"
#include "support/scratch_dir.h"

namespace kelto {
namespace {

class LockNotingFiles : public Win32Files {
 public:
  // Each: "<transfer> <file> at <offset>" for a transfer that met a range
  // locked through another handle.
  const std::vector<std::string>& refusals() const { return refusals_; }
  size_t locksTaken() const { return locksTaken_; }

  Result<FileHandle> open(std::string_view path, uint8_t mode) override {
    return noted(Win32Files::open(path, mode), path);
  }
  Result<FileHandle> create(std::string_view path) override {
    return noted(Win32Files::create(path), path);
  }
  Result<FileHandle> createNew(std::string_view path) override {
    return noted(Win32Files::createNew(path), path);
  }
  Result<FileHandle> openAppend(std::string_view path, bool* created) override {
    return noted(Win32Files::openAppend(path, created), path);
  }
  Result<std::string> createWorkFile(std::string_view directory, FileHandle* handle) override {
    Result<std::string> made = Win32Files::createWorkFile(directory, handle);
    if (made.ok()) files_[*handle] = Noted{nameOf(*made), {}};
    return made;
  }
  Status publish(FileHandle handle, std::string_view path) override {
    Status published = Win32Files::publish(handle, path);
    if (published.ok()) files_[handle].name = nameOf(path);
    return published;
  }
  Status close(FileHandle handle) override {
    files_.erase(handle);
    return Win32Files::close(handle);
  }
  Status lock(FileHandle handle, uint64_t offset, uint64_t length) override {
    Status locked = Win32Files::lock(handle, offset, length);
    if (locked.ok()) {
      files_[handle].locks.push_back({offset, offset + length});
      ++locksTaken_;
    }
    return locked;
  }
  Status unlock(FileHandle handle, uint64_t offset, uint64_t length) override {
    // What is left of each held range outside the one let go.
    std::vector<std::pair<uint64_t, uint64_t>> kept;
    for (auto [from, to] : files_[handle].locks) {
      if (from < offset) kept.push_back({from, std::min(to, offset)});
      if (to > offset + length) kept.push_back({std::max(from, offset + length), to});
    }
    files_[handle].locks = kept;
    return Win32Files::unlock(handle, offset, length);
  }
  Result<uint32_t> read(FileHandle handle, void* buffer, uint32_t count) override {
    note(handle, count, "read");
    return Win32Files::read(handle, buffer, count);
  }
  Result<uint32_t> write(FileHandle handle, const void* buffer, uint32_t count) override {
    note(handle, count, "write");
    return Win32Files::write(handle, buffer, count);
  }

 private:
  struct Noted {
    std::string name;                                  // the host path, as one spelling
    std::vector<std::pair<uint64_t, uint64_t>> locks;  // [from, to)
  };

  std::string nameOf(std::string_view path) {
    Result<std::string> host = resolve(path);
    std::string name = host.ok() ? *host : std::string(path);
    for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c == '/' ? '\\' : c);
    return name;
  }
  Result<FileHandle> noted(Result<FileHandle> opened, std::string_view path) {
    if (opened.ok()) files_[*opened] = Noted{nameOf(path), {}};
    return opened;
  }
  void note(FileHandle handle, uint32_t count, const char* what) {
    auto self = files_.find(handle);
    if (self == files_.end() || count == 0) return;
    Result<uint64_t> at = seek(handle, 0, SeekFrom::kCurrent);
    if (!at.ok()) return;
    for (const auto& [other, file] : files_) {
      if (other == handle || file.name != self->second.name) continue;
      for (auto [from, to] : file.locks) {
        if (from < *at + count && *at < to) {
          refusals_.push_back(std::string(what) + " " + file.name + " at " + std::to_string(*at));
        }
      }
    }
  }

  std::map<FileHandle, Noted> files_;
  std::vector<std::string> refusals_;
  size_t locksTaken_ = 0;
};

struct NotingPlatform {
  LockNotingFiles files;
  PosixSystem system;
  testing::RecordingScreen screen;
  testing::ScriptedKeyboard keyboard;
  Platform platform{files, system, screen, keyboard};
};

TEST(Win32LocksTest, ATransferIntoARangeLockedThroughAnotherHandleIsNoted) {
  testing::ScratchDir scratch;
  scratch.write("MSGINFO.BBS", std::string(410, 'x'));
  LockNotingFiles files;
  Result<FileHandle> holder = files.open(scratch.file("MSGINFO.BBS"), kModeReadWriteDenyNone);
  Result<FileHandle> reader = files.open(scratch.file("msginfo.bbs"), kModeReadDenyNone);
  ASSERT_TRUE(holder.ok() && reader.ok());
  ASSERT_TRUE(files.lock(*holder, 406, 2).ok());
  char bytes[410];
  EXPECT_TRUE(files.read(*holder, bytes, 410).ok());  // its own lock
  EXPECT_TRUE(files.read(*reader, bytes, 406).ok());  // short of the range
  EXPECT_TRUE(files.refusals().empty());
  EXPECT_TRUE(files.seek(*reader, 0, SeekFrom::kStart).ok());
  EXPECT_TRUE(files.read(*reader, bytes, 410).ok());
  ASSERT_TRUE(files.unlock(*holder, 406, 2).ok());
  EXPECT_TRUE(files.seek(*reader, 0, SeekFrom::kStart).ok());
  EXPECT_TRUE(files.read(*reader, bytes, 410).ok());
  EXPECT_EQ(files.refusals().size(), 1u);
  for (FileHandle handle : {*holder, *reader}) EXPECT_TRUE(files.close(handle).ok());
}

TEST(Win32LocksTest, SavesIntoEveryStoreNeverMeetTheirOwnLocks) {
  const struct {
    char type;
    std::string area;  // under the scratch directory
  } stores[] = {
      {'H', "001"},  // board 1 of the base in the directory
      {'J', "jam/VIPREP"},
      {'F', "netmail/"},
  };
  for (const auto& store : stores) {
    testing::ScratchDir scratch;
    scratch.makeDirectory("jam");
    scratch.makeDirectory("netmail");
    NotingPlatform test;
    std::unique_ptr<MessageBase> base = createMessageBase(test.platform, store.type);
    ASSERT_TRUE(base);
    const std::string area = store.type == 'H' ? store.area + scratch.path()
                                               : scratch.file(store.area);
    base->setAreaPath(ShortText(area));
    if (!base->baseExists()) {
      ASSERT_TRUE(base->createBase(0, 0).ok()) << store.type;
    }
    ASSERT_TRUE(base->open().ok()) << store.type;
    for (int i = 0; i < 3; ++i) {
      base->beginNewMessage();
      base->setFrom("Kelto");
      base->setTo("Sysop");
      base->setSubject("VIP Caller!");
      base->setLocal(true);
      base->writeLine(ShortText("call " + std::to_string(i)));
      EXPECT_TRUE(base->saveNewMessage().ok()) << store.type << " " << i;
    }
    EXPECT_TRUE(base->close().ok()) << store.type;
    EXPECT_EQ(test.files.refusals(), std::vector<std::string>()) << store.type;
    // Each save into a shared base holds its lock (netmail publishes whole
    // files instead).
    EXPECT_EQ(test.files.locksTaken() >= 3, store.type != 'F') << store.type;
  }
}

}  // namespace
}  // namespace kelto
