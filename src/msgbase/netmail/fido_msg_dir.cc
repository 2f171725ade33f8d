#include "msgbase/netmail/fido_msg_dir.h"

#include <algorithm>
#include <bit>
#include <new>

#include "msgbase/check_problem.h"
#include "platform/dos_path.h"
#include "shared/control_chars.h"
#include "shared/date_time.h"
#include "shared/file_finder.h"
#include "shared/shared_file.h"
#include "shared/text_helpers.h"
#include "shared/work_files.h"

namespace kelto {

namespace {

// Ordinary, read-only and hidden files: what counts as a file of a number.
constexpr uint8_t kExistenceMask = kAttrReadOnly | kAttrHidden | kAttrArchive;
// The highest number the bitmap can hold (4001 bytes).
constexpr int32_t kBitmapTop = 4001 * 8 - 1;
bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// A name with the extension .MSG in any case.
bool isMessageName(std::string_view name) {
  const size_t dot = name.rfind('.');
  return dot != std::string_view::npos && equalsIgnoringCase(name.substr(dot), ".MSG");
}

}  // namespace

FidoMsgDir::FidoMsgDir(Files& files, System& system)
    : files_(files), system_(system), messageFile_(files, kWindowSize) {}

std::unique_ptr<FidoMsgDir> FidoMsgDir::create(Platform& platform) {
  std::unique_ptr<FidoMsgDir> dir(new (std::nothrow) FidoMsgDir(platform));
  if (!dir || !dir->constructed()) return nullptr;
  return dir;
}

FidoMsgDir::~FidoMsgDir() {
  if (messageOpen_) closeMessage();
}

// --- the directory ---

void FidoMsgDir::setAreaPath(const ShortText& path) {
  directory_ = path.cut(kMaxAreaPathLength);
  // A host path ending in "/" already ends in a separator.
  if (!directory_.empty() && directory_.back() != '/') appendBackslash(directory_);
}

Status FidoMsgDir::open() {
  // A save needs the numbers only once its message is written: the scan is
  // made then, while the disk takes the message (writeWorkFile), and sees
  // the directory as it stands at the save.
  if (!readOnly_) {
    if (!baseExists()) return Status(kNoDirectory);
    scanPending_ = true;
    return Status();
  }
  // Reading takes them at once. The scan's own answer tells whether the
  // directory is there, so that opening lists the directory once and looks
  // at nothing else.
  const Status scanned = scanDirectory();
  if (scanned.ok() || scanned.code() == errc::kNoMoreFiles) return Status();
  if (scanned.code() == errc::kPathNotFound) return Status(kNoDirectory);
  return baseExists() ? Status() : Status(kNoDirectory);
}

Status FidoMsgDir::close() { return Status(); }

Status FidoMsgDir::createBase(uint16_t, uint16_t) {
  if (readOnly_) return Status(errc::kAccessDenied);
  return makeDirectoryPath(files_, directory_) ? Status() : Status(kCreateFailed);
}

bool FidoMsgDir::baseExists() { return fileExists(files_, (directory_ + "Nul").view()); }

void FidoMsgDir::ensureScanned() {
  if (scanPending_) scanDirectory().ignore();
}

Status FidoMsgDir::scanDirectory() {
  scanPending_ = false;
  usedNumbers_.fill(0);
  namedTwice_.fill(0);
  workFilesSeen_ = false;
  // Only the names matter here, so the search reads the directory alone: a
  // netmail directory may hold tens of thousands of messages. Every name
  // comes, so that work files a killed save left behind are noticed too.
  FindState search;
  search.namesOnly = true;
  Status step =
      files_.findFirst((directory_ + "*.*").view(), FileFinder::kSearchAttributes, &search);
  const Status first = step;
  for (; step.ok(); step = files_.findNext(&search)) {
    const std::string& name = search.current()->name;
    if (isMessageName(name)) {
      const uint16_t number = fidoNumberOfName(name);
      if (isUsed(number)) setBit(namedTwice_, number);
      markUsed(number);
    } else if (isWorkFileName(name)) {
      workFilesSeen_ = true;
    }
  }
  return first;
}

void FidoMsgDir::setBit(NumberBits& bits, uint16_t number) {
  if (number == 0 || number > kBitmapTop) return;
  bits[number / 8] = static_cast<uint8_t>(bits[number / 8] | (1u << (number % 8)));
}

bool FidoMsgDir::bitSet(const NumberBits& bits, uint16_t number) {
  if (number == 0 || number > kBitmapTop) return false;
  return (bits[number / 8] >> (number % 8)) & 1u;
}

void FidoMsgDir::markUsed(uint16_t number) { setBit(usedNumbers_, number); }

bool FidoMsgDir::isUsed(uint16_t number) const { return bitSet(usedNumbers_, number); }

// Whole bytes without a used number are passed over in one step each, so a
// walk over a sparse directory costs the bytes, not the numbers.
int32_t FidoMsgDir::usedAtOrAbove(int32_t number) const {
  number = std::max(number, int32_t{1});
  if (number > kFidoHighestNumber) return 0;
  size_t index = static_cast<size_t>(number) / 8;
  uint8_t bits = static_cast<uint8_t>(usedNumbers_[index] & (0xFFu << (number % 8)));
  if (bits == 0) {
    const auto rest = std::find_if(usedNumbers_.begin() + static_cast<std::ptrdiff_t>(index) + 1,
                                   usedNumbers_.end(), [](uint8_t byte) { return byte != 0; });
    if (rest == usedNumbers_.end()) return 0;
    index = static_cast<size_t>(rest - usedNumbers_.begin());
    bits = *rest;
  }
  const auto found = static_cast<int32_t>(8 * index) + std::countr_zero(bits);
  return found <= kFidoHighestNumber ? found : 0;
}

int32_t FidoMsgDir::usedAtOrBelow(int32_t number) const {
  number = std::min(number, kBitmapTop);
  if (number < 1) return 0;
  size_t index = static_cast<size_t>(number) / 8;
  uint8_t bits = static_cast<uint8_t>(usedNumbers_[index] & (0xFFu >> (7 - number % 8)));
  while (bits == 0) {
    if (index == 0) return 0;
    bits = usedNumbers_[--index];
  }
  return static_cast<int32_t>(8 * index) + std::bit_width(bits) - 1;
}

std::vector<ShortText> FidoMsgDir::namesOfNumber(uint16_t number) {
  std::vector<ShortText> names;
  if (number == 0) return names;
  // The search matches names case-blind, so every spelling of N.MSG comes.
  FindState state;
  Status found =
      files_.findFirst(pathOf((longToText(number) + ".MSG").view()).view(), kExistenceMask, &state);
  for (; found.ok(); found = files_.findNext(&state)) {
    const DirEntry& entry = state.entries[state.next - 1];
    if ((entry.attributes & (kAttrDirectory | kAttrSystem | kAttrVolume)) == 0)
      names.emplace_back(entry.name);
  }
  return names;
}

ShortText FidoMsgDir::pathOf(std::string_view name) const { return directory_ + name; }

ShortText FidoMsgDir::messagePath(uint16_t number) const {
  return pathOf(fidoFileName(number).view());
}

ShortText FidoMsgDir::messageFileName(uint16_t number) {
  const ShortText path = messagePath(number);
  const Result<std::string> host = files_.resolve(path.view());
  const std::string_view found = host.ok() ? std::string_view(*host) : path.view();
  return ShortText(found.substr(found.find_last_of("/\\") + 1));
}

int32_t FidoMsgDir::getHighMsgNumber() {
  ensureScanned();
  return usedAtOrBelow(kBitmapTop);
}

int32_t FidoMsgDir::countMessages() {
  ensureScanned();
  int32_t count = 0;
  for (uint8_t bits : usedNumbers_) count += std::popcount(bits);
  return count;
}

// --- composing ---

void FidoMsgDir::beginNewMessage() {
  if (readOnly_) {
    lastError_ = errc::kAccessDenied;
    return;
  }
  lastError_ = 0;
  writeError_ = 0;
  textEnded_ = false;
  textPosition_ = textStart_;
  dest_.zone = dest_.point = 0;
  orig_.zone = orig_.point = 0;
  date_.clear();
  time_.clear();
  if (messageOpen_) closeMessage();
  // The whole message is composed in memory and reaches the directory only
  // when it is complete; an unsaved one leaves nothing behind.
  composing_ = true;
  image_.assign(kFidoHeaderSize, '\0');
  image_.reserve(kWindowSize);
}

void FidoMsgDir::closeMessage() {
  if (messageFile_.isOpen()) messageFile_.closeFile();
  messageOpen_ = false;
  openNumber_ = 0;
}

void FidoMsgDir::writeBytesAt(int32_t offset, const void* bytes, uint16_t count) {
  if (readOnly_) return;
  if (!composing_) {
    // A message that was read is changed in place (rewriteHeader has
    // nothing left to do); without one nothing is written.
    if (messageOpen_ && messageFile_.seekTo(offset)) messageFile_.writeBytes(bytes, count);
    return;
  }
  if (offset < 0) return;
  const size_t end = static_cast<size_t>(offset) + count;
  if (end > kMaxMessageSize) {
    // The composition goes on; saveNewMessage refuses to store what is missing.
    writeError_ = errc::kNotEnoughMemory;
    return;
  }
  if (image_.size() < end) image_.resize(end, '\0');
  std::copy_n(static_cast<const char*>(bytes), count, image_.begin() + offset);
}

void FidoMsgDir::writeWordAt(int32_t offset, uint16_t value) {
  uint8_t bytes[2];
  putLe16(bytes, value);
  writeBytesAt(offset, bytes, 2);
}

void FidoMsgDir::writeLongAt(int32_t offset, uint32_t value) {
  uint8_t bytes[4];
  putLe32(bytes, value);
  writeBytesAt(offset, bytes, 4);
}

void FidoMsgDir::writeTextField(int32_t offset, uint16_t width, const ShortText& text) {
  uint8_t field[kFidoSubjectWidth];
  putFidoText(field, width, text);
  writeBytesAt(offset, field, width);
}

void FidoMsgDir::setFrom(const ShortText& name) {
  writeTextField(kFidoFromOffset, kFidoFromWidth, name);
}
void FidoMsgDir::setTo(const ShortText& name) { writeTextField(kFidoToOffset, kFidoToWidth, name); }
void FidoMsgDir::setSubject(const ShortText& subject) {
  writeTextField(kFidoSubjectOffset, kFidoSubjectWidth, subject);
}
void FidoMsgDir::setCost(uint16_t cost) { writeWordAt(kFidoCostOffset, cost); }
void FidoMsgDir::setReplyTo(int32_t number) {
  writeWordAt(kFidoReplyToOffset, static_cast<uint16_t>(number & 0xFFFF));
}
void FidoMsgDir::setFirstReply(int32_t number) {
  writeWordAt(kFidoNextReplyOffset, static_cast<uint16_t>(number & 0xFFFF));
}

void FidoMsgDir::setDate(const ShortText& date) {
  date_ = date.cut(8);
  ShortText piece = fidoDatePart(date_);
  writeBytesAt(kFidoDatePartOffset, piece.view().data(), kFidoDatePartLength);
}

void FidoMsgDir::setTime(const ShortText& time) {
  time_ = time.cut(5);
  // The time piece and its zero byte; a short piece is zero-padded.
  uint8_t bytes[kFidoTimePartLength + 1] = {};
  ShortText piece = fidoTimePart(time);
  for (size_t i = 0; i < piece.length(); ++i) bytes[i] = piece.byte(i);
  writeBytesAt(kFidoTimePartOffset, bytes, sizeof bytes);
}

void FidoMsgDir::setAttribute(uint16_t bit, bool on) {
  // Only the byte that holds the bit is read and written back.
  int32_t offset = kFidoAttributeOffset + (bit > 0xFF ? 1 : 0);
  uint8_t mask = static_cast<uint8_t>(bit > 0xFF ? bit >> 8 : bit);
  uint8_t value = readByteAt(offset);
  value = static_cast<uint8_t>(on ? (value | mask) : (value & ~mask));
  writeBytesAt(offset, &value, 1);
}

bool FidoMsgDir::attribute(uint16_t bit) { return (readWordAt(kFidoAttributeOffset) & bit) != 0; }

void FidoMsgDir::setLocal(bool on) { setAttribute(kFidoLocal, on); }
void FidoMsgDir::setReceived(bool on) { setAttribute(kFidoReceived, on); }
void FidoMsgDir::setPrivate(bool on) { setAttribute(kFidoPrivate, on); }
void FidoMsgDir::setCrash(bool on) { setAttribute(kFidoCrash, on); }
void FidoMsgDir::setKillSent(bool on) { setAttribute(kFidoKillSent, on); }
void FidoMsgDir::setSent(bool on) { setAttribute(kFidoSent, on); }
void FidoMsgDir::setFileAttach(bool on) { setAttribute(kFidoFileAttach, on); }
void FidoMsgDir::setReceiptRequest(bool on) { setAttribute(kFidoReceiptRequest, on); }
void FidoMsgDir::setAuditRequest(bool on) { setAttribute(kFidoAuditRequest, on); }
void FidoMsgDir::setReturnReceipt(bool on) { setAttribute(kFidoReturnReceipt, on); }
void FidoMsgDir::setFileRequest(bool on) { setAttribute(kFidoFileRequest, on); }

void FidoMsgDir::startFreshLine() {
  if (textPosition_ != textStart_ && readByteAt(textPosition_ - 1) != kCr) writeChar(kCr);
}

void FidoMsgDir::writeIntlLine() {
  writeLine(ShortText("\x01INTL ") + formatAddressNoPoint(dest_).view() + " " +
            formatAddressNoPoint(orig_).view());
}

void FidoMsgDir::setDest(const NetAddress& address) {
  dest_ = address;
  writeWordAt(kFidoDestNetOffset, dest_.net);
  writeWordAt(kFidoDestNodeOffset, dest_.node);
  if (mailType_ != MailType::kNet) return;
  if (dest_.point != 0) {
    startFreshLine();
    writeLine(ShortText("\x01TOPT ") + longToText(dest_.point).view());
  }
  if (orig_.zone != 0) {
    startFreshLine();
    writeIntlLine();
  }
}

void FidoMsgDir::setOrig(const NetAddress& address) {
  orig_ = address;
  writeWordAt(kFidoOrigNetOffset, orig_.net);
  writeWordAt(kFidoOrigNodeOffset, orig_.node);
  if (mailType_ != MailType::kNet) return;
  if (orig_.point != 0) {
    startFreshLine();
    writeLine(ShortText("\x01"
                        "FMPT ") +
              longToText(orig_.point).view());
  }
  if (dest_.zone != 0) {
    startFreshLine();
    writeIntlLine();
  }
}

void FidoMsgDir::setMailType(MailType type) { mailType_ = type; }

void FidoMsgDir::writeText(const ShortText& text) {
  for (size_t i = 0; i < text.length(); ++i) writeChar(text.byte(i));
}

uint64_t FidoMsgDir::maxReportBytes() const {
  return kMaxMessageSize - static_cast<uint64_t>(textStart_) - 1;
}

// The text without the zero byte that ends it once the save began.
uint64_t FidoMsgDir::composedBytes() const {
  const int64_t bytes = int64_t{textPosition_} - textStart_ - (textEnded_ ? 1 : 0);
  return bytes > 0 ? static_cast<uint64_t>(bytes) : 0;
}

void FidoMsgDir::writeChar(uint8_t c) {
  writeBytesAt(textPosition_, &c, 1);
  ++textPosition_;
}

void FidoMsgDir::writeLine(const ShortText& text) {
  writeText(text);
  writeChar(kCr);
}

Status FidoMsgDir::saveNewMessage() {
  mendNote_.clear();
  if (!composing_) return Status(errc::kFileNotOpen);
  if (!textEnded_) {
    writeChar(0);
    writeLongAt(kFidoDateArrivedOffset, currentPackedDateTime(system_));
    writeLongAt(kFidoDateWrittenOffset, fidoPackedDateTime(date_, time_));
    textEnded_ = true;
  }
  if (composedBytes() > maxReportBytes()) return Status(kReportTooLong);
  if (writeError_ != 0) return Status(writeError_);

  // The message is written whole into a work file that no other program
  // can see, made durable, and only then given its number: a reader never
  // meets half a message, and a killed run leaves nothing (or, where the
  // file system has no unnamed files, a work file that a later save
  // removes).
  FileHandle handle = kNoHandle;
  const Result<std::string> work = files_.createWorkFile(directory_, &handle);
  if (!work.ok()) return work.status();
  Status result = writeWorkFile(handle);
  if (result.ok()) result = publishUnderNextNumber(handle);
  files_.close(handle).ignore();
  if (!result.ok()) {
    if (!work->empty()) files_.remove(*work).ignore();
    return result;
  }
  composing_ = false;
  image_.clear();
  removeStaleWorkFiles();
  return result;
}

Status FidoMsgDir::writeWorkFile(FileHandle handle) {
  const Result<uint32_t> wrote =
      files_.write(handle, image_.data(), static_cast<uint32_t>(image_.size()));
  if (!wrote.ok()) return wrote.status();
  if (*wrote != image_.size()) return Status(errc::kDiskFull);
  // The disk takes the message while the directory is read for its
  // numbers, which a large netmail directory makes the longer of the two.
  files_.startCommit(handle);
  ensureScanned();
  return files_.commit(handle);
}

// Another program may take any number between the scan and the publish.
// The publish never replaces anything that bears a number's name, in any
// case and of any kind, so a taken number shows as 80 and the next one is
// tried; the directory is not listed again. Stepping by one is not enough
// when several writers save at once: a writer that is behind stays behind
// while the others step ahead at the same pace. So the step grows with each
// collision (1, 1, 2, 4 ... 64), which leaves a gap only when numbers are
// fought over. 1 is never given: tossers keep their high-water mark there.
Status FidoMsgDir::publishUnderNextNumber(FileHandle handle) {
  int32_t number = std::max(getHighMsgNumber(), int32_t{1}) + 1;
  // The scan counts no number above 31999, so none above 32000 is given.
  for (int attempt = 0; attempt < kSaveTries && number <= kFidoHighestNumber + 1; ++attempt) {
    markUsed(static_cast<uint16_t>(number));
    const Status published =
        files_.publish(handle, messagePath(static_cast<uint16_t>(number)).view());
    if (published.code() != errc::kFileExists) {
      currentNumber_ = number;
      return published;
    }
    if (number > kFidoHighestNumber) break;
    const int step = attempt < 2 ? 1 : 1 << std::min(attempt - 1, 6);
    number = std::min(number + step, kFidoHighestNumber + 1);
  }
  return Status(errc::kAccessDenied);
}

// Work files of saves that were killed before they could name or remove
// them, once they are an hour old (a younger one may belong to a save that
// is still running on another node).
std::vector<std::string> FidoMsgDir::leftoverWorkFiles() {
  std::vector<std::string> names;
  // Their dates need a search of their own, made only when the scan met
  // such names.
  if (!workFilesSeen_) return names;
  return staleWorkFiles(files_, system_, pathOf("").view());
}

void FidoMsgDir::removeStaleWorkFiles() {
  const std::vector<std::string> leftovers = leftoverWorkFiles();
  workFilesSeen_ = false;
  int removed = 0;
  for (const std::string& name : leftovers) {
    if (files_.remove(pathOf(name).view()).ok()) ++removed;
  }
  if (removed == 1) {
    mendNote_ = "Mended msg base: removed 1 unfinished work file of an interrupted save";
  } else if (removed > 1) {
    mendNote_ = "Mended msg base: removed " + longToText(removed) +
                " unfinished work files of interrupted saves";
  }
}

ShortText FidoMsgDir::mendNote() const { return mendNote_; }

// --- reading ---

uint8_t FidoMsgDir::readByteAt(int32_t offset) {
  if (composing_) {
    return offset >= 0 && static_cast<size_t>(offset) < image_.size()
               ? static_cast<uint8_t>(image_[static_cast<size_t>(offset)])
               : 0;
  }
  uint8_t byte = 0;
  uint16_t got = 0;
  if (!messageFile_.seekTo(offset) || !messageFile_.readBytes(&byte, 1, got) || got != 1) return 0;
  return byte;
}

uint16_t FidoMsgDir::readWordAt(int32_t offset) {
  uint8_t low = readByteAt(offset);
  uint8_t high = readByteAt(offset + 1);
  return static_cast<uint16_t>(low | (high << 8));
}

ShortText FidoMsgDir::readStringAt(int32_t offset, uint16_t length) {
  ShortText text;
  uint8_t bytes[ShortText::kMaxLength];
  uint16_t want = length < ShortText::kMaxLength ? length : ShortText::kMaxLength;
  uint16_t got = 0;
  if (composing_) {
    if (offset < 0 || static_cast<size_t>(offset) >= image_.size()) return text;
    got =
        static_cast<uint16_t>(std::min<size_t>(want, image_.size() - static_cast<size_t>(offset)));
    std::copy_n(image_.begin() + offset, got, bytes);
  } else if (!messageFile_.seekTo(offset) || !messageFile_.readBytes(bytes, want, got)) {
    return text;
  }
  for (uint16_t i = 0; i < got && bytes[i] != 0; ++i) text += static_cast<char>(bytes[i]);
  return text;
}

void FidoMsgDir::readHeader() {
  // Reading ends a composition that was not saved.
  composing_ = false;
  image_.clear();
  if (messageOpen_) closeMessage();
  lastError_ = 0;
  textPosition_ = textStart_;
  endOfText_ = false;
  wrapped_ = false;
  textEnd_ = 0;
  fileLength_ = 0;

  if (currentNumber_ <= 0 || currentNumber_ > 0xFFFF) {
    lastError_ = kNoSuchMessage;
    return;
  }
  // The file is opened by its name, which the file layer finds in any case
  // of its letters: no listing of a directory that may hold thousands of
  // messages. A message that another program deletes at this moment must
  // not come back as an empty file: only an existing file is opened.
  if (!messageFile_.openExistingFile(messagePath(static_cast<uint16_t>(currentNumber_)).view(),
                                     readOnly_ ? ModeReadDenyNone : ModeReadWriteDenyNone)) {
    const uint16_t code = messageFile_.errorCode();
    lastError_ = code == errc::kFileNotFound || code == errc::kPathNotFound ? kNoSuchMessage
                                                                            : kMessageOpenFailed;
    return;
  }
  messageOpen_ = true;
  openNumber_ = currentNumber_;
  fileLength_ = messageFile_.querySize();
  // A file cut short holds no header to read: its fields would be whatever
  // lay in the window.
  if (fileLength_ < static_cast<int32_t>(kFidoHeaderSize)) {
    lastError_ = kShortMessage;
    return;
  }
  // The first read puts the window at the start of the file: the header's
  // fields and the start of the text come from one read.
  readByteAt(0);

  orig_ =
      NetAddress{defaultZone_, readWordAt(kFidoOrigNetOffset), readWordAt(kFidoOrigNodeOffset), 0};
  dest_ =
      NetAddress{defaultZone_, readWordAt(kFidoDestNetOffset), readWordAt(kFidoDestNodeOffset), 0};
  parseHeaderDate(readStringAt(kFidoDateTimeOffset, kFidoDateTimeWidth));

  // Zones and points come from the control lines of the text.
  ShortText line;
  int32_t position = textStart_;
  for (; position < fileLength_; ++position) {
    uint8_t c = readByteAt(position);
    if (c == 0) break;
    if (c == kCr) {
      parseKludgeLine(line);
      line.clear();
    } else {
      line += static_cast<char>(c);
    }
  }
  if (!line.empty()) parseKludgeLine(line);
  textEnd_ = position;
}

void FidoMsgDir::loadText() {
  textPosition_ = textStart_;
  endOfText_ = false;
  wrapped_ = false;
}

uint8_t FidoMsgDir::readChar() {
  uint8_t c = 0;
  uint16_t got = 0;
  if (!messageFile_.seekTo(textPosition_) || !messageFile_.readBytes(&c, 1, got) || got != 1 ||
      c == 0) {
    endOfText_ = true;
    return 0;
  }
  ++textPosition_;
  return c;
}

bool FidoMsgDir::endOfText() { return endOfText_; }

ShortText FidoMsgDir::readLine(uint8_t maxLength) {
  const size_t width = maxLength == 0 ? 1 : maxLength;
  std::string line;
  std::vector<int32_t> offsets;  // where each character of the line stands
  wrapped_ = false;
  while (!endOfText_) {
    int32_t at = textPosition_;
    uint8_t c = readChar();
    if (endOfText_ || c == kCr) break;
    if (c == 10 || c == 0x8D) continue;
    line += static_cast<char>(c);
    offsets.push_back(at);
    if (line.size() <= width) continue;
    // Too long: end at the last blank (which is dropped), else cut hard.
    // Reading goes on with the first character that was not taken.
    size_t blank = line.find_last_of(' ');
    size_t keep = blank == std::string::npos ? width : blank;
    size_t resume = blank == std::string::npos ? width : blank + 1;
    textPosition_ = resume < offsets.size() ? offsets[resume] : textPosition_;
    line.resize(keep);
    wrapped_ = true;
    break;
  }
  return ShortText(line);
}

bool FidoMsgDir::lastLineWrapped() { return wrapped_; }

ShortText FidoMsgDir::getFrom() { return readStringAt(kFidoFromOffset, kFidoFromWidth - 1); }
ShortText FidoMsgDir::getTo() { return readStringAt(kFidoToOffset, kFidoToWidth - 1); }
ShortText FidoMsgDir::getSubject() {
  return readStringAt(kFidoSubjectOffset, kFidoSubjectWidth - 1);
}
uint16_t FidoMsgDir::getCost() { return readWordAt(kFidoCostOffset); }
ShortText FidoMsgDir::getDate() { return date_; }
ShortText FidoMsgDir::getTime() { return time_; }
int32_t FidoMsgDir::getReplyTo() { return readWordAt(kFidoReplyToOffset); }
int32_t FidoMsgDir::getFirstReply() { return readWordAt(kFidoNextReplyOffset); }
int32_t FidoMsgDir::getMsgNumber() { return currentNumber_; }
void FidoMsgDir::getOrig(NetAddress& address) { address = orig_; }
void FidoMsgDir::getDest(NetAddress& address) { address = dest_; }

bool FidoMsgDir::isLocal() { return attribute(kFidoLocal); }
bool FidoMsgDir::isCrash() { return attribute(kFidoCrash); }
bool FidoMsgDir::isKillSent() { return attribute(kFidoKillSent); }
bool FidoMsgDir::isSent() { return attribute(kFidoSent); }
bool FidoMsgDir::isFileAttach() { return attribute(kFidoFileAttach); }
bool FidoMsgDir::isReceiptRequest() { return attribute(kFidoReceiptRequest); }
bool FidoMsgDir::isAuditRequest() { return attribute(kFidoAuditRequest); }
bool FidoMsgDir::isReturnReceipt() { return attribute(kFidoReturnReceipt); }
bool FidoMsgDir::isFileRequest() { return attribute(kFidoFileRequest); }
bool FidoMsgDir::isReceived() { return attribute(kFidoReceived); }
bool FidoMsgDir::isPrivate() { return attribute(kFidoPrivate); }

bool FidoMsgDir::isDeleted() {
  if (currentNumber_ <= 0 || currentNumber_ > 0xFFFF) return true;
  if (messageOpen_ && openNumber_ == currentNumber_) return false;
  Result<FileHandle> file =
      files_.open(messagePath(static_cast<uint16_t>(currentNumber_)).view(), kModeReadDenyNone);
  if (!file.ok()) return file.code() == errc::kFileNotFound || file.code() == errc::kPathNotFound;
  files_.close(*file).ignore();
  return false;
}

bool FidoMsgDir::isEchoed() { return true; }

int32_t FidoMsgDir::getMsgLocation() { return currentNumber_; }
void FidoMsgDir::setMsgLocation(int32_t location) { currentNumber_ = location; }

// --- walking the area ---

void FidoMsgDir::seekFirst(int32_t number) {
  currentNumber_ = number < 1 ? 0 : number - 1;
  seekNext();
}

void FidoMsgDir::seekNext() {
  ensureScanned();
  currentNumber_ = currentNumber_ < 0 ? usedAtOrAbove(1)
                                      : usedAtOrAbove(std::min(currentNumber_, kBitmapTop) + 1);
}

void FidoMsgDir::seekPrior() {
  ensureScanned();
  currentNumber_ = currentNumber_ < 1 ? 0 : usedAtOrBelow(currentNumber_ - 1);
}

bool FidoMsgDir::seekFound() { return currentNumber_ != 0; }

void FidoMsgDir::findAddressedFirst(const ShortText& name, const ShortText& alias) {
  searchName_ = upperCaseAscii(name).cut(kFidoToWidth - 1);
  searchAlias_ = upperCaseAscii(alias).cut(kFidoToWidth - 1);
  currentNumber_ = 0;
  findAddressedNext();
}

void FidoMsgDir::findAddressedNext() {
  for (seekNext(); seekFound(); seekNext()) {
    readHeader();
    if (!messageOpen_) continue;
    // An empty search text stands for no name at all, not for an empty To.
    ShortText to = upperCaseAscii(getTo());
    bool addressed = (!searchName_.empty() && to == searchName_) ||
                     (!searchAlias_.empty() && to == searchAlias_);
    if (addressed && !isReceived()) return;
  }
}

bool FidoMsgDir::findAddressedFound() { return seekFound(); }

uint16_t FidoMsgDir::getBoard() { return 0; }

void FidoMsgDir::rewriteHeader() {}

void FidoMsgDir::deleteMessage() {
  if (readOnly_) return;
  ensureScanned();
  if (messageOpen_) closeMessage();
  if (currentNumber_ <= 0 || currentNumber_ > 0xFFFF) return;
  uint16_t number = static_cast<uint16_t>(currentNumber_);
  for (const ShortText& name : namesOfNumber(number)) files_.remove(pathOf(name.view())).ignore();
  if (number <= kBitmapTop)
    usedNumbers_[number / 8] =
        static_cast<uint8_t>(usedNumbers_[number / 8] & ~(1u << (number % 8)));
}

// --- last-read pointers: one word per user record in the file LastRead ---

int32_t FidoMsgDir::getLastRead(int32_t userRecord) {
  if (userRecord < 0 || userRecord > 0x7FFFFFFE / 2) return 0;
  uint8_t bytes[2];
  if (readFileBlock(files_, pathOf("LastRead").view(), bytes, 2,
                    static_cast<uint32_t>(userRecord) * 2) != 0)
    return 0;
  return getLe16(bytes);
}

void FidoMsgDir::setLastRead(int32_t userRecord, int32_t value) {
  if (readOnly_) return;
  if (userRecord < 0 || userRecord > 0x7FFFFFFE / 2 - 1) return;
  ShortText path = pathOf("LastRead");
  uint32_t offset = static_cast<uint32_t>(userRecord) * 2;
  if (extendFile(files_, path.view(), offset + 2) != 0) return;
  uint8_t bytes[2];
  if (readFileBlock(files_, path.view(), bytes, 2, offset) != 0) return;
  putLe16(bytes, static_cast<uint16_t>(value & 0xFFFF));
  writeFileBlock(files_, path.view(), bytes, 2, offset);
}

int32_t FidoMsgDir::getTextPosition() { return textPosition_; }
void FidoMsgDir::setTextPosition(int32_t position) { textPosition_ = position; }

// --- own operations ---

void FidoMsgDir::setDefaultZone(uint16_t zone) { defaultZone_ = zone; }

void FidoMsgDir::skipLineStart() {
  if (readByteAt(textPosition_) == 10) ++textPosition_;
  if (readByteAt(textPosition_) == 1) ++textPosition_;
}

void FidoMsgDir::parseIntlKludge(const ShortText& line) {
  if (upperCaseAscii(extractWord(line, 1).view()) != "INTL") return;
  auto zoneOf = [](const ShortText& word, uint16_t* zone) {
    if (word.view().find(':') == std::string_view::npos) return;
    bool valid = false;
    NetAddress address = parseAddress(word, NetAddress{}, &valid);
    if (valid) *zone = address.zone;
  };
  zoneOf(extractWord(line, 2), &dest_.zone);
  zoneOf(extractWord(line, 3), &orig_.zone);
}

void FidoMsgDir::parsePointKludge(const ShortText& line) {
  ShortText keyword = upperCaseAscii(extractWord(line, 1).view());
  uint16_t* point = keyword == "TOPT" ? &dest_.point : keyword == "FMPT" ? &orig_.point : nullptr;
  if (point == nullptr) return;
  int32_t value = 0;
  if (readLong(extractWord(line, 2).view(), &value) && value >= 0 && value <= 0xFFFF)
    *point = static_cast<uint16_t>(value);
}

void FidoMsgDir::parseKludgeLine(const ShortText& line) {
  std::string_view text = line.view();
  if (startsWith(text, "\n")) text.remove_prefix(1);
  if (startsWith(text, "\x01")) text.remove_prefix(1);
  ShortText rest(text);
  parseIntlKludge(rest);
  parsePointKludge(rest);
}

void FidoMsgDir::parseHeaderDate(const ShortText& text) {
  if (!parseFidoDateTime(text.view(), &date_, &time_)) {
    date_ = "09-06-89";
    time_ = "19:76";
  }
}

// --- Reading without changing anything ---

Status FidoMsgDir::openReadOnly() {
  readOnly_ = true;
  lastError_ = 0;
  const Status opened = open();
  if (!opened.ok()) lastError_ = opened.code();
  return opened;
}

void FidoMsgDir::skipVanished() {
  while (seekFound()) {
    readHeader();
    if (lastError_ != kNoSuchMessage) return;
    seekNext();
  }
}

void FidoMsgDir::walkFirst() {
  seekFirst(0);
  skipVanished();
}

void FidoMsgDir::walkNext() {
  seekNext();
  skipVanished();
}

bool FidoMsgDir::walkFound() { return seekFound() && lastError_ == 0; }

ShortText FidoMsgDir::readProblem() {
  switch (lastError_) {
    case 0: return {};
    case kNoDirectory: return "the directory does not exist";
    case kNoSuchMessage: return describe("message ", currentNumber_, " is not there");
    case kMessageOpenFailed:
      return describe("the file of message ", currentNumber_, " cannot be opened");
    case kShortMessage:
      return describe("the file of message ", currentNumber_, " is shorter than a message header");
    default: return describe("the directory cannot be read (code ", lastError_, ")");
  }
}

MailType FidoMsgDir::getMailType() { return MailType::kNet; }

}  // namespace kelto
