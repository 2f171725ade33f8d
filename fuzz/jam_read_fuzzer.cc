// Feeds arbitrary bytes to the JAM store as the four files of an area, held
// in memory, and drives the reading side over them: walks both ways, header
// and text reading, the addressee search, last-read records, and (chosen by
// the first byte) rewriting, deleting and saving into the damaged area.
//
// Input: flags (1 byte), readLine width (1), .JDX length (2), .JDT length
// (2), .JLR length (2), then the .JDX, .JDT and .JLR bytes and, as the rest,
// .JHR. Flag 80h puts a well-formed base header in front of that .JHR so that
// the search starts past the signature check.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "msgbase/jam/jam_base.h"
#include "platform/platform.h"
#include "platform/testing/fake_system.h"
#include "platform/testing/recording_screen.h"
#include "platform/testing/scripted_keyboard.h"

namespace {

using namespace kelto;

// Files kept in memory, by exact path, readable and writable. Locks always
// succeed; a unique file (the spill file) cannot be made.
class MemoryFiles : public Files {
 public:
  std::map<std::string, std::string, std::less<>> contents;

  Result<FileHandle> open(std::string_view path, uint8_t) override {
    auto found = contents.find(path);
    if (found == contents.end()) return Status(errc::kFileNotFound);
    return track(found->second);
  }
  Result<FileHandle> create(std::string_view path) override {
    std::string& bytes = contents[std::string(path)];
    bytes.clear();
    return track(bytes);
  }
  Result<FileHandle> createNew(std::string_view path) override {
    if (contents.count(path) != 0) return Status(errc::kFileExists);
    return create(path);
  }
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
    OpenFile* file = find(handle);
    if (file == nullptr) return Status(errc::kInvalidHandle);
    const std::string& bytes = *file->bytes;
    if (file->position >= bytes.size()) return uint32_t{0};
    const uint64_t n = std::min<uint64_t>(count, bytes.size() - file->position);
    bytes.copy(static_cast<char*>(buffer), n, file->position);
    file->position += n;
    return static_cast<uint32_t>(n);
  }
  Result<uint32_t> write(FileHandle handle, const void* buffer, uint32_t count) override {
    OpenFile* file = find(handle);
    if (file == nullptr) return Status(errc::kInvalidHandle);
    // An input may seek far out; a write there would only cost memory.
    if (file->position + count > kMaxFileSize) return Status(errc::kDiskFull);
    std::string& bytes = *file->bytes;
    if (bytes.size() < file->position + count) bytes.resize(file->position + count);
    bytes.replace(file->position, count, static_cast<const char*>(buffer), count);
    file->position += count;
    return count;
  }
  Result<uint64_t> seek(FileHandle handle, int64_t offset, SeekFrom from) override {
    OpenFile* file = find(handle);
    if (file == nullptr) return Status(errc::kInvalidHandle);
    int64_t base = 0;
    if (from == SeekFrom::kCurrent) base = static_cast<int64_t>(file->position);
    if (from == SeekFrom::kEnd) base = static_cast<int64_t>(file->bytes->size());
    if (base + offset < 0) return Status(errc::kInvalidParameter);
    file->position = static_cast<uint64_t>(base + offset);
    return file->position;
  }
  Result<uint64_t> size(FileHandle handle) override {
    OpenFile* file = find(handle);
    if (file == nullptr) return Status(errc::kInvalidHandle);
    return static_cast<uint64_t>(file->bytes->size());
  }
  Status truncate(FileHandle handle, uint64_t size) override {
    OpenFile* file = find(handle);
    if (file == nullptr) return Status(errc::kInvalidHandle);
    if (size > kMaxFileSize) return Status(errc::kDiskFull);
    file->bytes->resize(size);
    return Status();
  }
  Status lock(FileHandle, uint64_t, uint64_t) override { return Status(); }
  Status unlock(FileHandle, uint64_t, uint64_t) override { return Status(); }
  Status commit(FileHandle) override { return Status(); }
  Status remove(std::string_view path) override {
    return contents.erase(std::string(path)) ? Status() : Status(errc::kFileNotFound);
  }
  Status rename(std::string_view, std::string_view) override { return Status(errc::kAccessDenied); }
  Status makeDirectory(std::string_view) override { return Status(errc::kAccessDenied); }
  Status findFirst(std::string_view pattern, uint8_t, FindState* state) override {
    state->entries.clear();
    state->next = 0;
    auto found = contents.find(pattern);
    if (found == contents.end()) return Status(errc::kNoMoreFiles);
    DirEntry entry;
    entry.name = found->first;
    entry.attributes = kAttrArchive;
    entry.size = static_cast<uint32_t>(found->second.size());
    state->entries.push_back(entry);
    state->next = 1;
    return Status();
  }
  Status findNext(FindState*) override { return Status(errc::kNoMoreFiles); }
  Result<std::string> resolve(std::string_view path) override { return std::string(path); }
  std::string currentDirectory() override { return "/"; }

 private:
  static constexpr uint64_t kMaxFileSize = 1 << 20;
  struct OpenFile {
    std::string* bytes;
    uint64_t position;
  };
  Result<FileHandle> track(std::string& bytes) {
    const FileHandle handle = next_++;
    open_[handle] = {&bytes, 0};
    return handle;
  }
  OpenFile* find(FileHandle handle) {
    auto it = open_.find(handle);
    return it == open_.end() ? nullptr : &it->second;
  }
  std::map<FileHandle, OpenFile> open_;
  FileHandle next_ = 3;
};

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Takes up to `count` bytes from the front of `input`.
std::string take(std::string_view& input, size_t count) {
  count = std::min(count, input.size());
  std::string part(input.substr(0, count));
  input.remove_prefix(count);
  return part;
}

// Reads the body of the current message to its end (bounded, to catch a
// text that never ends).
void readBody(JamBase& base, uint8_t width) {
  base.loadText();
  for (int lines = 0; lines < 100000 && !base.endOfText(); ++lines) (void)base.readLine(width);
  if (!base.endOfText()) __builtin_trap();
}

void readCurrent(JamBase& base, uint8_t width) {
  base.readHeader();
  (void)base.getFrom();
  (void)base.getTo();
  (void)base.getSubject();
  (void)base.getDate();
  (void)base.getTime();
  NetAddress address;
  base.getOrig(address);
  base.getDest(address);
  readBody(base, width);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  const uint8_t flags = data[0];
  const uint8_t width = data[1];
  const size_t idxLength = le16(data + 2);
  const size_t txtLength = le16(data + 4);
  const size_t lrLength = le16(data + 6);
  std::string_view input(reinterpret_cast<const char*>(data) + 8, size - 8);

  MemoryFiles files;
  const std::string area = "C:\\JAM\\AREA";
  files.contents[area + ".jdx"] = take(input, idxLength);
  files.contents[area + ".jdt"] = take(input, txtLength);
  files.contents[area + ".jlr"] = take(input, lrLength);
  std::string jhr;
  if (flags & 0x80) {
    jhr.assign(1024, '\0');
    jhr.replace(0, 4, std::string("JAM\0", 4));
    jhr[20] = 1;  // base message number 1
  }
  jhr += std::string(input);
  files.contents[area + ".jhr"] = jhr;

  testing::FakeSystem system;
  testing::RecordingScreen screen;
  testing::ScriptedKeyboard keyboard;
  Platform platform{files, system, screen, keyboard};

  std::unique_ptr<JamBase> base = JamBase::create(platform);
  if (base == nullptr) return 0;
  base->setAreaPath(ShortText(area));
  if (!base->open().ok()) return 0;

  const int32_t high = base->getHighMsgNumber();
  int steps = 0;
  for (base->seekFirst(0); base->seekFound() && steps < 3000; base->seekNext(), ++steps)
    readCurrent(*base, width);
  if (flags & 0x01) {
    steps = 0;
    for (base->seekFirst(high); base->seekFound() && steps < 3000; base->seekPrior(), ++steps)
      base->readHeader();
  }
  if (flags & 0x02) {
    steps = 0;
    for (base->findAddressedFirst("Sysop", "alias"); base->findAddressedFound() && steps < 3000;
         base->findAddressedNext(), ++steps)
      readCurrent(*base, width);
  }
  if (flags & 0x04) {
    for (int32_t user = 0; user < 4; ++user) (void)base->getLastRead(user);
    base->setLastRead(width, high);
  }
  if (flags & 0x08) {
    base->seekFirst(0);
    base->readHeader();
    base->setReceived(true);
    base->rewriteHeader();
    base->deleteMessage();
    (void)base->countMessages();
  }
  if (flags & 0x10) {
    base->seekFirst(0);
    base->readHeader();
    base->loadText();
    base->setTextPosition(static_cast<int32_t>(width) * 37);
    for (int i = 0; i < 300 && !base->endOfText(); ++i) (void)base->readChar();
  }
  if (flags & 0x20) {
    // A save into the damaged area, right after reading (refused) and after
    // a proper start.
    (void)base->saveNewMessage();
    base->beginNewMessage();
    base->setTo("Sysop");
    base->writeKludge("\x01PID: fuzz");
    base->writeLine("body");
    (void)base->saveNewMessage();
    base->seekFirst(high + 1);
    readCurrent(*base, width);
  }
  (void)base->close();
  return 0;
}
