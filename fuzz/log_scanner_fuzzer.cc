// Feeds arbitrary bytes to the log scanner as the BBS log, through files
// held in memory. The first bytes choose the settings (log form, name
// column, dual check, hangup text, block boundaries); the rest is the log,
// and on demand also the control lists and the user index, so that their
// readers meet the same junk.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "detect/backward_reader.h"
#include "detect/log_scanner.h"
#include "platform/platform.h"
#include "platform/testing/fake_system.h"
#include "platform/testing/recording_screen.h"
#include "platform/testing/scripted_keyboard.h"
#include "shared/activity_log.h"

namespace {

using namespace kelto;

// Files kept in memory, by exact path. Only what the scanner uses works;
// everything else is refused with 5.
class MemoryFiles : public Files {
 public:
  std::map<std::string, std::string, std::less<>> contents;

  Result<FileHandle> open(std::string_view path, uint8_t) override {
    auto found = contents.find(path);
    if (found == contents.end()) return Status(errc::kFileNotFound);
    const FileHandle handle = next_++;
    open_[handle] = {&found->second, 0};
    return handle;
  }
  Result<FileHandle> create(std::string_view) override { return Status(errc::kAccessDenied); }
  Result<FileHandle> createNew(std::string_view) override { return Status(errc::kAccessDenied); }
  Result<FileHandle> openAppend(std::string_view, bool*) override {
    return Status(errc::kAccessDenied);
  }
  Result<std::string> createUnique(std::string_view, FileHandle*) override {
    return Status(errc::kAccessDenied);
  }
  Status close(FileHandle handle) override {
    return open_.erase(handle) ? Status() : Status(errc::kInvalidHandle);
  }
  Result<uint32_t> read(FileHandle handle, void* buffer, uint32_t count) override {
    auto it = open_.find(handle);
    if (it == open_.end()) return Status(errc::kInvalidHandle);
    OpenFile& file = it->second;
    const std::string& bytes = *file.bytes;
    if (file.position >= bytes.size()) return uint32_t{0};
    const uint64_t n = std::min<uint64_t>(count, bytes.size() - file.position);
    bytes.copy(static_cast<char*>(buffer), n, file.position);
    file.position += n;
    return static_cast<uint32_t>(n);
  }
  Result<uint32_t> write(FileHandle, const void*, uint32_t) override {
    return Status(errc::kAccessDenied);
  }
  Result<uint64_t> seek(FileHandle handle, int64_t offset, SeekFrom from) override {
    auto it = open_.find(handle);
    if (it == open_.end()) return Status(errc::kInvalidHandle);
    OpenFile& file = it->second;
    int64_t base = 0;
    if (from == SeekFrom::kCurrent) base = static_cast<int64_t>(file.position);
    if (from == SeekFrom::kEnd) base = static_cast<int64_t>(file.bytes->size());
    if (base + offset < 0) return Status(errc::kInvalidParameter);
    file.position = static_cast<uint64_t>(base + offset);
    return file.position;
  }
  Result<uint64_t> size(FileHandle handle) override {
    auto it = open_.find(handle);
    if (it == open_.end()) return Status(errc::kInvalidHandle);
    return static_cast<uint64_t>(it->second.bytes->size());
  }
  Status truncate(FileHandle, uint64_t) override { return Status(errc::kAccessDenied); }
  Status lock(FileHandle, uint64_t, uint64_t) override { return Status(); }
  Status unlock(FileHandle, uint64_t, uint64_t) override { return Status(); }
  Status commit(FileHandle) override { return Status(); }
  Status remove(std::string_view) override { return Status(errc::kAccessDenied); }
  Status rename(std::string_view, std::string_view) override { return Status(errc::kAccessDenied); }
  Status makeDirectory(std::string_view) override { return Status(errc::kAccessDenied); }
  Status findFirst(std::string_view, uint8_t, FindState*) override {
    return Status(errc::kNoMoreFiles);
  }
  Status findNext(FindState*) override { return Status(errc::kNoMoreFiles); }
  Result<std::string> resolve(std::string_view path) override { return std::string(path); }
  std::string currentDirectory() override { return "/"; }

 private:
  struct OpenFile {
    const std::string* bytes;
    uint64_t position;
  };
  std::map<FileHandle, OpenFile> open_;
  FileHandle next_ = 3;
};

class NullLog : public ActivityLog {
 public:
  void logLine(std::string_view) override { written_ = true; }
  void logBlankLine() override {}
  bool logWritten() const override { return written_; }

 private:
  bool written_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint8_t flags = data[0];
  const uint8_t column = data[1];
  const uint8_t padding = data[2];
  std::string_view log(reinterpret_cast<const char*>(data) + 3, size - 3);

  MemoryFiles files;
  // Shifting the log by a few bytes moves every line across the 1024-byte
  // block boundaries.
  files.contents["C:\\RA\\RA.LOG"] = std::string(padding % 8, '\n') + std::string(log);
  files.contents["C:\\RA\\VIP.CTL"] = "John Doe\r\n\x84rger\r\n";
  files.contents["C:\\RA\\SPECIAL.CTL"] = "Sysop\r\n";
  if (flags & 0x08)
    files.contents["C:\\RA\\usersidx.bbs"] = std::string("\xB7\xFC\x7C\x5C\0\0\0\0", 8);
  if (flags & 0x20) {
    files.contents["C:\\RA\\VIP.CTL"] = std::string(log);
    files.contents["C:\\RA\\SPECIAL.CTL"] = std::string(log);
  }
  if (flags & 0x40) files.contents["C:\\RA\\usersidx.bbs"] = std::string(log);

  testing::FakeSystem system;
  testing::RecordingScreen screen;
  testing::ScriptedKeyboard keyboard;
  Platform platform{files, system, screen, keyboard};
  NullLog activityLog;

  RunOptions options;
  options.dualMode = flags & 0x01;
  options.specialList = flags & 0x02;
  options.controlListPath = "C:\\RA\\SPECIAL.CTL";
  RunEnvironment environment;
  environment.raDir = "C:\\RA\\";
  ProgramConfig config;
  config.expandedLog = flags & 0x04;
  config.copyColumn = column;
  if (flags & 0x10) {
    config.noDropTexts = {"NO CARRIER", "off"};
    config.lastNoDropText = "off";
  }
  RaConfig raConfig;
  raConfig.logPath = "C:\\RA\\RA.LOG";
  raConfig.userIndexDir = "C:\\RA";
  CallerSession session;

  takeReaderError();
  scanRaLog(platform, activityLog, options, environment, config, raConfig, session);
  takeReaderError();
  if (session.sessionDate.size() > CallerSession::kDateWidth) __builtin_trap();
  if (session.sessionTime.size() > CallerSession::kTimeWidth) __builtin_trap();
  return 0;
}
