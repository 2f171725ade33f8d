#include "detect/detect_harness.h"

#include <cstdlib>

#include "detect/log_scanner.h"
#include "fixtures/bbs_tree.h"
#include "fixtures/user_index.h"

namespace kelto::testing {

CountingFiles::Counts CountingFiles::countsFor(std::string_view suffix) const {
  Counts total;
  for (const auto& [path, counts] : counts_) {
    if (path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0) {
      total.reads += counts.reads;
      total.bytes += counts.bytes;
    }
  }
  return total;
}

Result<FileHandle> CountingFiles::open(std::string_view path, uint8_t mode) {
  Result<FileHandle> opened = base_.open(path, mode);
  if (opened.ok()) paths_[*opened] = std::string(path);
  return opened;
}

Status CountingFiles::close(FileHandle handle) {
  paths_.erase(handle);
  return base_.close(handle);
}

Result<uint32_t> CountingFiles::read(FileHandle handle, void* buffer, uint32_t count) {
  auto known = paths_.find(handle);
  if (known != paths_.end()) {
    const std::string& path = known->second;
    Counts& counts = counts_[path];
    ++counts.reads;
    if (!failSuffix_.empty() && path.size() >= failSuffix_.size() &&
        path.compare(path.size() - failSuffix_.size(), failSuffix_.size(), failSuffix_) == 0 &&
        counts.reads >= failFrom_)
      return Status(failCode_);
    Result<uint32_t> got = base_.read(handle, buffer, count);
    if (got.ok()) counts.bytes += *got;
    return got;
  }
  return base_.read(handle, buffer, count);
}

void RecordingScreen::write(std::string_view text) {
  if (!pendingStarted_ && !text.empty()) {
    pendingStarted_ = true;
    pendingAttribute_ = attribute_;
  }
  pending_ += text;
}

void RecordingScreen::writeLine(std::string_view text) {
  write(text);
  lines_.push_back({pending_, pendingStarted_ ? pendingAttribute_ : attribute_});
  pending_.clear();
  pendingStarted_ = false;
}

std::vector<std::string> RecordingScreen::texts() const {
  std::vector<std::string> result;
  for (const Line& line : lines_) result.push_back(line.text);
  return result;
}

const RecordingScreen::Line* RecordingScreen::find(std::string_view part) const {
  for (const Line& line : lines_)
    if (line.text.find(part) != std::string::npos) return &line;
  return nullptr;
}

size_t RecordingScreen::count(std::string_view part) const {
  size_t n = 0;
  for (const Line& line : lines_)
    if (line.text.find(part) != std::string::npos) ++n;
  return n;
}

void QuietSystem::exitProcess(int code) { std::_Exit(code); }

DetectHarness::DetectHarness() {
  dir.makeDirectory("ra");
  environment.programDir = dir.path() + "kelto/";
  environment.raDir = dir.path() + "ra/";
  raConfig.logPath = dir.path() + "ra/RA.LOG";
  raConfig.userIndexDir = dir.path() + "ra";
}

void DetectHarness::writeLog(const std::vector<std::string>& lines) const {
  writeRaFile("RA.LOG", fixtures::crlfLines(lines));
}

void DetectHarness::writeRaFile(std::string_view name, std::string_view bytes) const {
  dir.write("ra/" + std::string(name), bytes);
}

void DetectHarness::writeUserIndex(const std::vector<std::string>& names) const {
  std::vector<fixtures::UserIndexRecord> records;
  for (const std::string& name : names) records.push_back(fixtures::userRecord(name));
  writeRaFile("USERSIDX.BBS", fixtures::buildUserIndex(records));
}

void DetectHarness::writeVipList(const std::vector<std::string>& lines) const {
  writeRaFile("VIP.CTL", fixtures::crlfLines(lines));
}

bool DetectHarness::scan() {
  return scanRaLog(platform, log, options, environment, config, raConfig, session);
}

std::string raLine(std::string_view time, std::string_view text, char mark) {
  return std::string(1, mark) + " " + std::string(time) + "  " + std::string(text);
}

}  // namespace kelto::testing
