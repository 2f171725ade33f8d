/*
 * Passes file operations on to a wrapped implementation while counting them and making chosen ones
 * fail. Each operation first asks check(), which counts and journals the call and returns an error
 * code or 0; a non-zero code ends the operation before the wrapped call, except in close. Rules,
 * counts and write budgets are keyed by the lower-cased last part of a path. Calls that carry only
 * a handle find that key in a table filled when the handle was opened or created, and searches
 * find it by the address of their state.
 */
#include "platform/testing/faulty_files.h"

#include <algorithm>

namespace kelto::testing {

// Reduces a path to the key that faults and counts use: C:\DATA\Users.DAT and data/USERS.DAT both
// give users.dat, so files of one name in different directories share their rules. Only ASCII
// letters are folded. A bare drive or root gives an empty key, which in a rule matches every name.
std::string fileKey(std::string_view path) {
  while (path.size() > 1 && (path.back() == '\\' || path.back() == '/')) path.remove_suffix(1);
  size_t cut = path.find_last_of("\\/:");
  std::string key(cut == std::string_view::npos ? path : path.substr(cut + 1));
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

// The rule keeps its own count, so nth is counted from 1 at the moment the rule is added, not from
// the start of the run. With nth 3 the third matching call fails and the fourth goes through
// again.
void FaultyFiles::failCall(FileOp op, std::string_view name, int nth, uint16_t code) {
  rules_.push_back(Rule{op, fileKey(name), nth, nth, code});
}

void FaultyFiles::failCalls(FileOp op, std::string_view name, int count, uint16_t code) {
  rules_.push_back(Rule{op, fileKey(name), 1, count, code});
}

void FaultyFiles::failAlways(FileOp op, std::string_view name, uint16_t code) {
  rules_.push_back(Rule{op, fileKey(name), 1, INT_MAX, code});
}

// Setting a budget again replaces what was left of the old one. Unlike in a rule, an empty name
// here does not stand for every file.
void FaultyFiles::diskFullAfter(std::string_view name, uint64_t bytes) {
  budgets_[fileKey(name)] = bytes;
}

// Counts calls of every operation and name together from this point on. From the nth they all fail
// until clearFaults or a new setting; 0 turns this off.
void FaultyFiles::failFrom(int nth, uint16_t code) {
  failFrom_ = nth;
  sinceFailFrom_ = 0;
  failFromCode_ = code;
}

// Only the faults go; call counts, bytes written and the journal stay, so a test can lift the
// faults and still examine what happened.
void FaultyFiles::clearFaults() {
  rules_.clear();
  budgets_.clear();
  failFrom_ = 0;
}

// Calls that were made to fail are included, because check() counts before it decides.
int FaultyFiles::calls(FileOp op, std::string_view name) const {
  if (name.empty()) {
    auto it = totals_.find(op);
    return it == totals_.end() ? 0 : it->second;
  }
  auto it = calls_.find({op, fileKey(name)});
  return it == calls_.end() ? 0 : it->second;
}

uint64_t FaultyFiles::bytesWritten(std::string_view name) const {
  auto it = written_.find(fileKey(name));
  return it == written_.end() ? 0 : it->second;
}

// Decides the outcome of one call. A failFrom code wins over the rules, and among the rules the
// one added first wins.
uint16_t FaultyFiles::check(FileOp op, const std::string& name) {
  ++totals_[op];
  ++calls_[{op, name}];
  if (recording_) journal_.push_back(FileCall{op, name});
  uint16_t code = 0;
  if (failFrom_ > 0 && ++sinceFailFrom_ >= failFrom_) code = failFromCode_;
  // The loop does not stop at the first hit: every matching rule must count this call, or its own
  // range would shift whenever another fault fired first.
  for (Rule& rule : rules_) {
    if (rule.op != op || (!rule.name.empty() && rule.name != name)) continue;
    ++rule.seen;
    if (code == 0 && rule.seen >= rule.first && rule.seen <= rule.last) code = rule.code;
  }
  return code;
}

// A handle with no recorded name yields an empty string, which only rules without a name can
// match.
std::string FaultyFiles::nameOf(FileHandle handle) const {
  auto it = handleNames_.find(handle);
  return it == handleNames_.end() ? std::string() : it->second;
}

void FaultyFiles::remember(FileHandle handle, std::string_view path) {
  handleNames_[handle] = fileKey(path);
}

Result<FileHandle> FaultyFiles::open(std::string_view path, uint8_t mode) {
  if (uint16_t code = check(FileOp::kOpen, fileKey(path))) return Status(code);
  Result<FileHandle> h = FilesWrapper::open(path, mode);
  // Recorded only on success, and overwriting any earlier entry, since a handle value may be used
  // again after a close.
  if (h.ok()) remember(*h, path);
  return h;
}

Result<FileHandle> FaultyFiles::openInPlace(std::string_view path) {
  if (uint16_t code = check(FileOp::kOpen, fileKey(path))) return Status(code);
  Result<FileHandle> h = FilesWrapper::openInPlace(path);
  if (h.ok()) remember(*h, path);
  return h;
}

Result<FileHandle> FaultyFiles::create(std::string_view path) {
  if (uint16_t code = check(FileOp::kCreate, fileKey(path))) return Status(code);
  Result<FileHandle> h = FilesWrapper::create(path);
  if (h.ok()) remember(*h, path);
  return h;
}

Result<FileHandle> FaultyFiles::createNew(std::string_view path) {
  if (uint16_t code = check(FileOp::kCreateNew, fileKey(path))) return Status(code);
  Result<FileHandle> h = FilesWrapper::createNew(path);
  if (h.ok()) remember(*h, path);
  return h;
}

Result<FileHandle> FaultyFiles::openAppend(std::string_view path, bool* created) {
  if (uint16_t code = check(FileOp::kOpenAppend, fileKey(path))) return Status(code);
  Result<FileHandle> h = FilesWrapper::openAppend(path, created);
  if (h.ok()) remember(*h, path);
  return h;
}

Result<std::string> FaultyFiles::createUnique(std::string_view directory, FileHandle* handle) {
  // The name is not known until the file exists, so only rules without a name can fail this call.
  if (uint16_t code = check(FileOp::kCreateUnique, {})) return Status(code);
  Result<std::string> path = FilesWrapper::createUnique(directory, handle);
  if (path.ok() && handle) remember(*handle, *path);
  return path;
}

// The wrapped close runs even when a failure is injected, so the real handle is not leaked. The
// name is looked up before it is erased, and an injected code takes precedence over the real
// result.
Status FaultyFiles::close(FileHandle handle) {
  uint16_t code = check(FileOp::kClose, nameOf(handle));
  Status closed = FilesWrapper::close(handle);
  handleNames_.erase(handle);
  return code ? Status(code) : closed;
}

Result<uint32_t> FaultyFiles::read(FileHandle handle, void* buffer, uint32_t count) {
  if (uint16_t code = check(FileOp::kRead, nameOf(handle))) return Status(code);
  return FilesWrapper::read(handle, buffer, count);
}

Result<uint32_t> FaultyFiles::write(FileHandle handle, const void* buffer, uint32_t count) {
  std::string name = nameOf(handle);
  if (uint16_t code = check(FileOp::kWrite, name)) return Status(code);
  uint32_t allowed = count;
  auto budget = budgets_.find(name);
  if (budget != budgets_.end()) {
    // With a budget of 100, two writes of 60 bytes store 60 and then 40, the second reporting a
    // short count; a third returns kDiskFull. A write of zero bytes still passes when the budget
    // is spent.
    allowed = static_cast<uint32_t>(std::min<uint64_t>(count, budget->second));
    if (allowed == 0 && count > 0) return Status(errc::kDiskFull);
  }
  Result<uint32_t> n = FilesWrapper::write(handle, buffer, allowed);
  if (n.ok()) {
    // The count actually written is booked, not the count asked for, so a short or failed wrapped
    // write does not use up budget it never filled.
    written_[name] += *n;
    if (budget != budgets_.end()) budget->second -= *n;
  }
  return n;
}

Result<uint64_t> FaultyFiles::seek(FileHandle handle, int64_t offset, SeekFrom from) {
  if (uint16_t code = check(FileOp::kSeek, nameOf(handle))) return Status(code);
  return FilesWrapper::seek(handle, offset, from);
}

Result<uint64_t> FaultyFiles::size(FileHandle handle) {
  if (uint16_t code = check(FileOp::kSize, nameOf(handle))) return Status(code);
  return FilesWrapper::size(handle);
}

Status FaultyFiles::truncate(FileHandle handle, uint64_t size) {
  if (uint16_t code = check(FileOp::kTruncate, nameOf(handle))) return Status(code);
  return FilesWrapper::truncate(handle, size);
}

Status FaultyFiles::lock(FileHandle handle, uint64_t offset, uint64_t length) {
  if (uint16_t code = check(FileOp::kLock, nameOf(handle))) return Status(code);
  return FilesWrapper::lock(handle, offset, length);
}

Status FaultyFiles::unlock(FileHandle handle, uint64_t offset, uint64_t length) {
  if (uint16_t code = check(FileOp::kUnlock, nameOf(handle))) return Status(code);
  return FilesWrapper::unlock(handle, offset, length);
}

Status FaultyFiles::commit(FileHandle handle) {
  if (uint16_t code = check(FileOp::kCommit, nameOf(handle))) return Status(code);
  return FilesWrapper::commit(handle);
}

Status FaultyFiles::remove(std::string_view path) {
  if (uint16_t code = check(FileOp::kRemove, fileKey(path))) return Status(code);
  return FilesWrapper::remove(path);
}

Status FaultyFiles::rename(std::string_view from, std::string_view to) {
  // Faults and counts go by the source name; the target plays no part. The same holds for replace.
  if (uint16_t code = check(FileOp::kRename, fileKey(from))) return Status(code);
  return FilesWrapper::rename(from, to);
}

Status FaultyFiles::replace(std::string_view from, std::string_view to) {
  if (uint16_t code = check(FileOp::kReplace, fileKey(from))) return Status(code);
  return FilesWrapper::replace(from, to);
}

Status FaultyFiles::checkWritable(std::string_view path) {
  if (uint16_t code = check(FileOp::kCheckWritable, fileKey(path))) return Status(code);
  return FilesWrapper::checkWritable(path);
}

Status FaultyFiles::makeDirectory(std::string_view path) {
  if (uint16_t code = check(FileOp::kMakeDirectory, fileKey(path))) return Status(code);
  return FilesWrapper::makeDirectory(path);
}

Status FaultyFiles::findFirst(std::string_view pattern, uint8_t attributeMask, FindState* state) {
  std::string name = fileKey(pattern);
  // findNext receives only the state, so the pattern's key is kept under its address. For
  // C:\DATA\*.DAT that key is *.dat: a rule has to name the pattern, not a file it finds.
  searchNames_[state] = name;
  if (uint16_t code = check(FileOp::kFindFirst, name)) {
    // Emptied so that results of an earlier search in the same state do not survive an injected
    // failure.
    state->entries.clear();
    state->next = 0;
    return Status(code);
  }
  return FilesWrapper::findFirst(pattern, attributeMask, state);
}

Result<std::string> FaultyFiles::createWorkFile(std::string_view directory, FileHandle* handle) {
  if (uint16_t code = check(FileOp::kCreateWorkFile, {})) return Status(code);
  Result<std::string> path = FilesWrapper::createWorkFile(directory, handle);
  // Unlike createUnique, this needs a non-null handle pointer.
  if (path.ok()) remember(*handle, *path);
  return path;
}

Status FaultyFiles::publish(FileHandle handle, std::string_view path) {
  if (uint16_t code = check(FileOp::kPublish, fileKey(path))) return Status(code);
  Status published = FilesWrapper::publish(handle, path);
  // From here on, writes and other calls through the handle count under the published name instead
  // of the work file's.
  if (published.ok()) remember(handle, path);
  return published;
}

Status FaultyFiles::findNext(FindState* state) {
  auto it = searchNames_.find(state);
  std::string name = it == searchNames_.end() ? std::string() : it->second;
  if (uint16_t code = check(FileOp::kFindNext, name)) return Status(code);
  return FilesWrapper::findNext(state);
}

}  // namespace kelto::testing
