// What a caller-detection test needs: the real files in a scratch directory
// behind a layer that counts reads and can fail them, a screen that records
// lines with their attributes, and the run-wide records the scanner reads.
#ifndef KELTO_TESTS_DETECT_DETECT_HARNESS_H_
#define KELTO_TESTS_DETECT_DETECT_HARNESS_H_

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/posix_files.h"
#include "shared/activity_log.h"
#include "shared/caller_session.h"
#include "shared/run_records.h"
#include "support/scratch_dir.h"

namespace kelto::testing {

// Forwards to the real files; counts reads and bytes per handle's path and
// fails reads of one file (by host-path suffix) from the n-th read on.
class CountingFiles : public Files {
 public:
  explicit CountingFiles(Files& base) : base_(base) {}

  struct Counts {
    uint32_t reads = 0;
    uint64_t bytes = 0;
  };
  // Counts for the file whose path (as opened) ends in `suffix`.
  Counts countsFor(std::string_view suffix) const;
  void failReads(std::string suffix, uint32_t fromRead, uint16_t code) {
    failSuffix_ = std::move(suffix);
    failFrom_ = fromRead;
    failCode_ = code;
  }

  Result<FileHandle> open(std::string_view path, uint8_t mode) override;
  Result<FileHandle> create(std::string_view path) override { return base_.create(path); }
  Result<FileHandle> createNew(std::string_view path) override { return base_.createNew(path); }
  Result<FileHandle> openAppend(std::string_view path, bool* created) override {
    return base_.openAppend(path, created);
  }
  Result<std::string> createUnique(std::string_view directory, FileHandle* handle) override {
    return base_.createUnique(directory, handle);
  }
  Status close(FileHandle handle) override;
  Result<uint32_t> read(FileHandle handle, void* buffer, uint32_t count) override;
  Result<uint32_t> write(FileHandle handle, const void* buffer, uint32_t count) override {
    return base_.write(handle, buffer, count);
  }
  Result<uint64_t> seek(FileHandle handle, int64_t offset, SeekFrom from) override {
    return base_.seek(handle, offset, from);
  }
  Result<uint64_t> size(FileHandle handle) override { return base_.size(handle); }
  Status truncate(FileHandle handle, uint64_t size) override { return base_.truncate(handle, size); }
  Status lock(FileHandle handle, uint64_t offset, uint64_t length) override {
    return base_.lock(handle, offset, length);
  }
  Status unlock(FileHandle handle, uint64_t offset, uint64_t length) override {
    return base_.unlock(handle, offset, length);
  }
  Status commit(FileHandle handle) override { return base_.commit(handle); }
  Status remove(std::string_view path) override { return base_.remove(path); }
  Status rename(std::string_view from, std::string_view to) override {
    return base_.rename(from, to);
  }
  Status makeDirectory(std::string_view path) override { return base_.makeDirectory(path); }
  Status findFirst(std::string_view pattern, uint8_t mask, FindState* state) override {
    return base_.findFirst(pattern, mask, state);
  }
  Status findNext(FindState* state) override { return base_.findNext(state); }
  Result<std::string> resolve(std::string_view path) override { return base_.resolve(path); }
  std::string currentDirectory() override { return base_.currentDirectory(); }

  int openHandles() const { return static_cast<int>(paths_.size()); }

 private:
  Files& base_;
  std::map<FileHandle, std::string> paths_;
  std::map<std::string, Counts> counts_;
  std::string failSuffix_;
  uint32_t failFrom_ = 0;
  uint16_t failCode_ = 0;
};

// Lines as written, each with the attribute of its first character.
class RecordingScreen : public Screen {
 public:
  struct Line {
    std::string text;
    uint8_t attribute = 0;  // attribute when the line's first character came
  };

  void setAttribute(uint8_t attribute) override { attribute_ = attribute; }
  uint8_t attribute() const override { return attribute_; }
  uint8_t startupAttribute() const override { return 7; }
  void setWindow(uint8_t, uint8_t, uint8_t, uint8_t) override {}
  void clearScreen() override {}
  void write(std::string_view text) override;
  void writeLine(std::string_view text) override;
  void carriageReturn() override {}
  void clearToEndOfLine() override {}

  const std::vector<Line>& lines() const { return lines_; }
  std::vector<std::string> texts() const;
  // The recorded line that contains `part`; nullptr when none.
  const Line* find(std::string_view part) const;
  size_t count(std::string_view part) const;

 private:
  uint8_t attribute_ = 3;
  std::string pending_;
  uint8_t pendingAttribute_ = 3;
  bool pendingStarted_ = false;
  std::vector<Line> lines_;
};

class QuietSystem : public System {
 public:
  std::string getEnv(std::string_view) override { return {}; }
  std::string programPath() override { return "/kelto"; }
  ClockReading now() override { return {}; }
  void sleepMs(uint32_t) override {}
  [[noreturn]] void exitProcess(int code) override;
};

class NoKeyboard : public Keyboard {
 public:
  bool keyPressed() override { return false; }
  int readKey() override { return kEndOfInput; }
  void delayMs(uint32_t) override {}
  void toneOn(uint16_t) override {}
  void toneOff() override {}
};

class RecordingLog : public ActivityLog {
 public:
  void logLine(std::string_view text) override { lines.emplace_back(text); }
  void logBlankLine() override { lines.emplace_back(); }
  bool logWritten() const override { return !lines.empty(); }
  std::vector<std::string> lines;
};

// A scratch BBS directory (dir.path() + "ra/") with USERSIDX.BBS, VIP.CTL and
// RA.LOG written on demand, and the records the scanner reads set to match.
struct DetectHarness {
  DetectHarness();

  // Writes ra/RA.LOG from lines with CR LF ends.
  void writeLog(const std::vector<std::string>& lines) const;
  void writeRaFile(std::string_view name, std::string_view bytes) const;
  // ra/USERSIDX.BBS holding the names (one record each).
  void writeUserIndex(const std::vector<std::string>& names) const;
  // ra/VIP.CTL from lines with CR LF ends.
  void writeVipList(const std::vector<std::string>& lines) const;

  bool scan();  // scanRaLog with the records below

  ScratchDir dir;
  PosixFiles posixFiles{[](char) { return std::string(); }};
  CountingFiles files{posixFiles};
  QuietSystem system;
  RecordingScreen screen;
  NoKeyboard keyboard;
  Platform platform{files, system, screen, keyboard};
  RecordingLog log;

  RunOptions options;
  RunEnvironment environment;
  ProgramConfig config;
  RaConfig raConfig;
  CallerSession session;
};

// A standard-form log line: mark, blank, the time, two blanks, the text.
std::string raLine(std::string_view time, std::string_view text, char mark = '>');

}  // namespace kelto::testing

#endif  // KELTO_TESTS_DETECT_DETECT_HARNESS_H_
