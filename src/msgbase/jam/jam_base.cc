#include "msgbase/jam/jam_base.h"

#include <algorithm>
#include <array>
#include <climits>
#include <new>
#include <string>
#include <vector>

#include "msgbase/check_problem.h"
#include "msgbase/jam/jam_base_check.h"
#include "shared/control_chars.h"
#include "shared/date_time.h"
#include "shared/text_helpers.h"

namespace kelto {
namespace {

constexpr uint8_t kSoftCr = 141;
constexpr char kCtrlA = 1;
constexpr size_t kMaxNameLength = 65;
constexpr size_t kMaxSubjectLength = 100;
constexpr size_t kMaxDateLength = 8;
constexpr size_t kMaxTimeLength = 5;
constexpr size_t kMaxFindLength = 35;
constexpr size_t kMaxControlText = 240;
constexpr size_t kMaxAddressText = 128;
// Largest piece handed to one block write.
constexpr uint32_t kWriteChunk = 32768;

// Characters [pos, pos + count) of `text`, as many of them as there are.
std::string_view part(std::string_view text, size_t pos, size_t count) {
  if (pos >= text.size()) return {};
  return text.substr(pos, count);
}

// A control line's value: leading ":" removed, then blanks at both ends.
ShortText cleanValue(std::string_view text) {
  return stripBoth(stripLeading(text, ':').view(), ' ');
}

int32_t toSigned(uint32_t v) { return static_cast<int32_t>(v); }

// v + step with the wrap-around of 32-bit registers: message numbers from a
// base header of any value never overflow signed arithmetic.
int32_t stepped(int32_t v, int32_t step) {
  return static_cast<int32_t>(static_cast<uint32_t>(v) + static_cast<uint32_t>(step));
}

}  // namespace

std::unique_ptr<JamBase> JamBase::create(Platform& platform) {
  std::unique_ptr<JamBase> base(new (std::nothrow) JamBase(platform));
  if (base == nullptr || !base->allocated()) return nullptr;
  return base;
}

JamBase::JamBase(Platform& platform)
    : files_(platform.files),
      system_(platform.system),
      hdrFile_(platform.files, platform.system),
      txtFile_(platform.files, platform.system),
      idxFile_(platform.files, platform.system),
      headerBuffer_(new (std::nothrow) uint8_t[kJamFixedHeaderSize + kSubfieldSpace]),
      indexCache_(new (std::nothrow) uint8_t[kIndexCacheEntries * kJamIndexEntrySize]),
      textBuffer_(new (std::nothrow) uint8_t[kReadBlockSize]),
      controlLines_(new (std::nothrow) uint8_t[kControlLineSpace]) {}

bool JamBase::allocated() const {
  return headerBuffer_ != nullptr && indexCache_ != nullptr && textBuffer_ != nullptr &&
         controlLines_ != nullptr;
}

JamBase::~JamBase() {
  disposeSpill();
  // Closing the .JHR handle also releases a lock still held through it.
}

ShortText JamBase::areaFile(const char* extension) const { return basePath_ + extension; }

ShortText JamBase::areaDirectory() const {
  const size_t cut = basePath_.view().find_last_of("\\/:");
  return cut == std::string_view::npos ? ShortText()
                                       : ShortText(basePath_.view().substr(0, cut + 1));
}

// --- Opening and creating ---

void JamBase::setAreaPath(const ShortText& path) { basePath_ = path.cut(kMaxAreaPathLength); }

Status JamBase::open() {
  close().ignore();
  setOpenMode(readOnly_ ? ModeReadDenyNone : ModeReadWriteDenyNone);
  struct Step {
    SharedFile* file;
    const char* extension;
  };
  for (Step step : {Step{&hdrFile_, ".jhr"}, Step{&txtFile_, ".jdt"}, Step{&idxFile_, ".jdx"}}) {
    *step.file = SharedFile(files_, system_);
    if (!assignFile(*step.file, areaFile(step.extension).view())) {
      uint16_t code = lastFileError();
      close().ignore();
      return Status(code);
    }
    if (!openShared(*step.file, 1)) {
      uint16_t code = lastFileError();
      close().ignore();
      return Status(code);
    }
    if (step.file == &hdrFile_) {
      std::array<uint8_t, kJamBaseHeaderSize> image;
      uint16_t got = 0;
      if (!seekFile(hdrFile_, 0) ||
          !readBlockShared(hdrFile_, image.data(), kJamBaseHeaderSize, got)) {
        uint16_t code = lastFileError();
        close().ignore();
        return Status(code);
      }
      if (got < kJamBaseHeaderSize) {
        close().ignore();
        return Status(errc::kReadPastEnd);
      }
      base_ = decodeBaseHeader(image.data());
      if (!hasJamSignature(base_.signature)) {
        close().ignore();
        return Status(kBadRecord);
      }
    }
  }
  cacheStart_ = -1;
  cacheCount_ = 0;
  textCached_ = false;
  lockDepth_ = 0;
  return Status();
}

Status JamBase::checkForSave() {
  if (readOnly_ || !hdrFile_.isOpen()) return Status(errc::kFileNotOpen);
  if (!lockBase()) return Status(kLockFailed);
  CheckProblems problems;
  Status checked = checkJamBase(*this, problems, CheckScope::kSave);
  std::string refusal = checked.ok() ? refusalText(problems) : std::string();
  // A refused area is told as /T and keltomsg check tell it: the whole
  // check runs for the reason, only then.
  if (!refusal.empty()) {
    CheckProblems all;
    checked = checkJamBase(*this, all);
    if (checked.ok() && !refusalText(all).empty()) refusal = refusalText(all);
  }
  releaseLock(false);
  cacheStart_ = -1;
  headerLoaded_ = false;
  if (!checked.ok()) return checked;
  if (refusal.empty()) return Status();
  problem_ = ShortText(refusal);
  return Status(kInconsistent);
}

Status JamBase::close() {
  uint16_t first = 0;
  for (SharedFile* file : {&hdrFile_, &txtFile_, &idxFile_}) {
    if (!file->isOpen()) continue;
    if (!closeShared(*file) && first == 0) first = lastFileError();
  }
  lockDepth_ = 0;
  return Status(first);
}

Status JamBase::createBase(uint16_t /*maxMessages*/, uint16_t /*maxBlocks*/) {
  if (readOnly_) return Status(errc::kAccessDenied);
  // An existing area is left alone: writing a fresh base header over it
  // would reset its counters and its base message number.
  if (baseExists()) return Status(errc::kFileExists);
  size_t cut = basePath_.view().find_last_of("\\/");
  if (cut != std::string_view::npos && cut > 0)
    makeDirectoryPath(files_, basePath_.view().substr(0, cut + 1));

  JamBaseHeader header;
  header.dateCreated = packedToUnix(currentPackedDateTime(system_));
  std::array<uint8_t, kJamBaseHeaderSize> image;
  encodeBaseHeader(header, image.data());
  uint16_t code =
      writeFileBlock(files_, areaFile(".jhr").view(), image.data(), kJamBaseHeaderSize, 0);
  for (const char* extension : {".jlr", ".jdt", ".jdx"}) {
    if (code != 0) break;
    code = writeFileBlock(files_, areaFile(extension).view(), image.data(), 0, 0);
  }
  return Status(code);
}

bool JamBase::baseExists() { return fileExists(files_, areaFile(".jhr").view()); }

// --- The update lock ---

bool JamBase::lockBase() {
  if (lockDepth_ > 0) {
    ++lockDepth_;
    return true;
  }
  if (!hdrFile_.isOpen()) return false;
  if (lockRegionWaiting(hdrFile_, 0, 1) != 0) return false;
  std::array<uint8_t, kJamBaseHeaderSize> image;
  uint16_t got = 0;
  if (!seekFile(hdrFile_, 0) || !readBlockShared(hdrFile_, image.data(), kJamBaseHeaderSize, got) ||
      got < kJamBaseHeaderSize) {
    unlockRegion(hdrFile_, 0, 1);
    return false;
  }
  base_ = decodeBaseHeader(image.data());
  lockDepth_ = 1;
  return true;
}

bool JamBase::unlockBase() { return releaseLock(!readOnly_); }

bool JamBase::releaseLock(bool writeImage) {
  if (lockDepth_ == 0) return false;
  if (lockDepth_ > 1) {
    --lockDepth_;
    return true;
  }
  bool ok = !writeImage || writeBaseHeaderImage().ok();
  ok = unlockRegion(hdrFile_, 0, 1) == 0 && ok;
  lockDepth_ = 0;
  lastCommit_ = commitWritten();
  return ok && lastCommit_.ok();
}

// One commit per file a save wrote, once the lock is given back: other
// programs read the new message from the page cache at once, and none of
// them waits for the disk.
Status JamBase::commitWritten() {
  const uint16_t failure =
      commitFiles({commitText_ ? &txtFile_ : nullptr, commitHeaders_ ? &hdrFile_ : nullptr,
                   commitIndex_ ? &idxFile_ : nullptr});
  commitText_ = commitHeaders_ = commitIndex_ = false;
  return Status(failure);
}

Status JamBase::writeBaseHeaderImage() {
  std::array<uint8_t, kJamBaseHeaderSize> image;
  encodeBaseHeader(base_, image.data());
  return writeAt(hdrFile_, 0, image.data(), kJamBaseHeaderSize);
}

Status JamBase::writeAt(SharedFile& file, uint32_t offset, const uint8_t* bytes, uint32_t count) {
  if (!seekFile(file, offset)) return Status(lastFileError());
  while (count > 0) {
    uint32_t piece = std::min(count, kWriteChunk);
    if (!writeBlockShared(file, bytes, static_cast<uint16_t>(piece)))
      return Status(lastFileError());
    bytes += piece;
    count -= piece;
  }
  return Status();
}

// --- Header of the new message ---

void JamBase::setDest(const NetAddress& address) { dest_ = address; }
void JamBase::setOrig(const NetAddress& address) { orig_ = address; }
void JamBase::setFrom(const ShortText& name) { from_ = name.cut(kMaxNameLength); }
void JamBase::setTo(const ShortText& name) { to_ = name.cut(kMaxNameLength); }
void JamBase::setSubject(const ShortText& subject) { subject_ = subject.cut(kMaxSubjectLength); }
void JamBase::setCost(uint16_t cost) { header_.cost = cost; }
void JamBase::setReplyTo(int32_t number) { header_.replyTo = static_cast<uint32_t>(number); }
void JamBase::setFirstReply(int32_t number) { header_.firstReply = static_cast<uint32_t>(number); }
void JamBase::setDate(const ShortText& date) { date_ = date.cut(kMaxDateLength); }
void JamBase::setTime(const ShortText& time) { time_ = time.cut(kMaxTimeLength); }

void JamBase::setAttribute(uint32_t bit, bool on) {
  if (on)
    header_.attribute |= bit;
  else
    header_.attribute &= ~bit;
}

void JamBase::setLocal(bool on) { setAttribute(jamattr::kLocal, on); }
void JamBase::setReceived(bool on) { setAttribute(jamattr::kRead, on); }
void JamBase::setPrivate(bool on) { setAttribute(jamattr::kPrivate, on); }
void JamBase::setCrash(bool on) { setAttribute(jamattr::kCrash, on); }
void JamBase::setKillSent(bool on) { setAttribute(jamattr::kKillSent, on); }
void JamBase::setSent(bool on) { setAttribute(jamattr::kSent, on); }
void JamBase::setFileAttach(bool on) { setAttribute(jamattr::kFileAttach, on); }
void JamBase::setReceiptRequest(bool on) { setAttribute(jamattr::kReceiptRequest, on); }
void JamBase::setAuditRequest(bool on) { setAttribute(jamattr::kAuditRequest, on); }
void JamBase::setReturnReceipt(bool /*on*/) {}  // JAM has no such bit
void JamBase::setFileRequest(bool on) { setAttribute(jamattr::kFileRequest, on); }

// --- The body of the new message ---

void JamBase::writeText(const ShortText& text) {
  for (size_t i = 0; i < text.length(); ++i) writeChar(text.byte(i));
}

void JamBase::writeChar(uint8_t c) {
  // The wrap flag tells whether the last body line is still unended.
  if (c == kCr)
    wrap_ = false;
  else if (c != kLf)
    wrap_ = true;
  if (composeError_ != 0 || readOnly_) return;  // the body is incomplete already
  if (!composeStateSound()) {
    // The text counter was moved (setTextPosition) under a composition.
    composeError_ = errc::kInvalidParameter;
    return;
  }
  if (textCount_ - spillCount_ >= kTextBufferSize) {
    Status spilled = spillBuffer();
    if (!spilled.ok()) {
      composeError_ = spilled.code();
      lastIo_ = spilled.code();
      return;
    }
  }
  textBuffer_[textCount_ - spillCount_] = c;
  ++textCount_;
}

Status JamBase::spillBuffer() {
  if (spillHandle_ == kNoHandle) {
    // A composition that spilled before must still have its spill file.
    if (spillCount_ > 0) return Status(errc::kFileNotOpen);
    // A work file in the area's own directory: no other program sees it,
    // and where it has no name a killed run leaves nothing behind.
    FileHandle handle = kNoHandle;
    Result<std::string> made = files_.createWorkFile(areaDirectory().view(), &handle);
    if (!made.ok()) return made.status();
    spillHandle_ = handle;
    spillPath_ = ShortText(*made);
    if (made->size() > ShortText::kMaxLength) {
      files_.close(handle).ignore();
      files_.remove(*made).ignore();
      spillHandle_ = kNoHandle;
      spillPath_.clear();
      return Status(errc::kInvalidParameter);
    }
  }
  uint32_t count = textCount_ - spillCount_;
  Result<uint32_t> wrote = files_.write(spillHandle_, textBuffer_.get(), count);
  if (!wrote.ok()) return wrote.status();
  if (*wrote != count) return Status(errc::kDiskFull);
  spillCount_ += count;
  return Status();
}

void JamBase::disposeSpill() {
  if (spillHandle_ != kNoHandle) {
    files_.close(spillHandle_).ignore();
    spillHandle_ = kNoHandle;
  }
  if (!spillPath_.empty()) {
    files_.remove(spillPath_.view()).ignore();
    spillPath_.clear();
  }
}

void JamBase::writeLine(const ShortText& text) {
  writeText(text);
  writeChar(kCr);
}

void JamBase::addSubfield(uint16_t id, std::string_view text) {
  uint32_t n = static_cast<uint32_t>(text.size());
  if (uint64_t{header_.subfieldLength} + kJamSubfieldHeaderSize + n >= kSubfieldSpace) return;
  uint8_t* at = headerBuffer_.get() + kJamFixedHeaderSize + header_.subfieldLength;
  encodeSubfieldHeader(JamSubfieldHeader{id, 0, n}, at);
  std::copy(text.begin(), text.end(), at + kJamSubfieldHeaderSize);
  header_.subfieldLength += kJamSubfieldHeaderSize + n;
}

void JamBase::writeKludge(const ShortText& text) {
  std::string_view line = text.view();
  if (!line.empty() && line[0] == kCtrlA) line.remove_prefix(1);
  if (line.starts_with("PID")) {
    addSubfield(jamsub::kPid, cleanValue(part(line, 3, line.size())).cut(40).view());
  } else if (line.starts_with("MSGID")) {
    ShortText value = cleanValue(part(line, 5, line.size())).cut(100);
    addSubfield(jamsub::kMsgId, value.view());
    header_.msgIdCrc = jamNameCrc(value.view());
  } else if (line.starts_with("INTL") || line.starts_with("TOPT") || line.starts_with("FMPT")) {
    // The addresses are stored as subfields 0 and 1 when the message is saved.
  } else if (line.starts_with("REPLY")) {
    // The value starts after the keyword, as with MSGID, so that a line
    // without the blank after the colon keeps all of its value.
    ShortText value = cleanValue(part(line, 5, line.size())).cut(100);
    addSubfield(jamsub::kReplyId, value.view());
    header_.replyCrc = jamNameCrc(value.view());
  } else if (line.starts_with("PATH")) {
    addSubfield(jamsub::kPath, cleanValue(part(line, 4, line.size())).view());
  } else {
    addSubfield(jamsub::kFtsKludge, stripBoth(line, ' ').view());
  }
}

// --- Saving ---

Status JamBase::appendText(uint32_t textOffset) {
  if (spillCount_ == 0) return writeAt(txtFile_, textOffset, textBuffer_.get(), textCount_);
  if (spillHandle_ == kNoHandle) return Status(errc::kFileNotOpen);
  // Move what is still buffered to the spill file, then copy the whole body.
  if (textCount_ > spillCount_) {
    Status spilled = spillBuffer();
    if (!spilled.ok()) return spilled;
  }
  Result<uint64_t> rewound = files_.seek(spillHandle_, 0, SeekFrom::kStart);
  if (!rewound.ok()) return rewound.status();
  if (!seekFile(txtFile_, textOffset)) return Status(lastFileError());
  uint32_t copied = 0;
  for (;;) {
    Result<uint32_t> got = files_.read(spillHandle_, textBuffer_.get(), kReadBlockSize);
    if (!got.ok()) return got.status();
    if (*got == 0) break;
    if (!writeBlockShared(txtFile_, textBuffer_.get(), static_cast<uint16_t>(*got)))
      return Status(lastFileError());
    copied += *got;
  }
  // A spill file that holds less than was written to it is no complete body.
  if (copied != textCount_) return Status(errc::kReadPastEnd);
  return Status();
}

JamPendingMend jamPendingMend(const JamBaseHeader& base, uint32_t entries,
                              const JamMessageHeader& last) {
  if (entries == 0 || last.messageNumber != base.baseMessageNumber + entries - 1 ||
      last.dateProcessed == 0) {
    return JamPendingMend::kNone;
  }
  if (last.dateProcessed == base.modCounter + 1) return JamPendingMend::kCounters;
  // Otherwise a message whose save was completed, unless only the date is
  // missing.
  return last.dateProcessed == base.modCounter ? JamPendingMend::kDate : JamPendingMend::kNone;
}

// A save stores its header with the modification counter that it is about
// to leave in the base header, in the field of the date processed, and puts
// the real date there only once the counters are raised. The next save can
// thus tell from the last message alone, whatever the size of the area,
// whether a killed save left the counters behind (the header names the
// counter after the one in the base header) or only the date (it names the
// one in the base header).
Status JamBase::mendCounters(std::vector<std::string>& notes) {
  const Result<uint32_t> size = sharedFileSize(idxFile_);
  if (!size.ok()) return size.status();
  const uint32_t entries = *size / kJamIndexEntrySize;
  if (entries == 0) return Status();
  std::array<uint8_t, kJamIndexEntrySize> entryBytes;
  uint16_t got = 0;
  if (!seekFile(idxFile_, (entries - 1) * kJamIndexEntrySize) ||
      !readBlockShared(idxFile_, entryBytes.data(), kJamIndexEntrySize, got)) {
    return Status(lastFileError());
  }
  const JamIndexEntry entry = decodeIndexEntry(entryBytes.data());
  if (got != kJamIndexEntrySize || !entry.isMessage() || entry.headerOffset < kJamBaseHeaderSize) {
    return Status();
  }
  std::array<uint8_t, kJamFixedHeaderSize> fixed;
  if (!seekFile(hdrFile_, entry.headerOffset) ||
      !readBlockShared(hdrFile_, fixed.data(), kJamFixedHeaderSize, got)) {
    return Status(lastFileError());
  }
  JamMessageHeader last = decodeMessageHeader(fixed.data());
  if (got != kJamFixedHeaderSize || !hasJamSignature(last.signature)) return Status();
  const JamPendingMend pending = jamPendingMend(base_, entries, last);
  if (pending == JamPendingMend::kNone) return Status();
  if (pending == JamPendingMend::kCounters) {
    if (base_.activeMessages == UINT32_MAX) return Status(kCounterFull);
    const JamBaseHeader before = base_;
    ++base_.activeMessages;
    ++base_.modCounter;
    commitHeaders_ = true;
    if (Status written = writeBaseHeaderImage(); !written.ok()) {
      base_ = before;
      return written;
    }
    notes.push_back("counted msg #" + std::to_string(last.messageNumber) +
                    " that an interrupted save had left uncounted");
  }
  last.dateProcessed = packedToUnix(currentPackedDateTime(system_));
  encodeMessageHeader(last, fixed.data());
  commitHeaders_ = true;
  writeAt(hdrFile_, entry.headerOffset, fixed.data(), kJamFixedHeaderSize).ignore();
  return Status();
}

JamIndexEntry JamUnindexed::entry() const {
  if ((header.attribute & jamattr::kDeleted) != 0) return JamIndexEntry{kJamNoCrc, kJamNoCrc};
  return JamIndexEntry{toCrc, offset};
}

// A save writes text, header and index entry in that order, each at the end
// of its file, so the headers behind the last one the index reaches are
// what a save killed before its entry left, or headers whose entries were
// lost from the end of .JDX. Where the last reached header ends is found
// from the last entry that names an offset (deleted ones mostly keep it);
// headers of lower numbers behind it (deleted ones whose entries were
// cleared) are passed over.
Status JamBase::findUnindexed(JamUnindexed* found) {
  *found = JamUnindexed{};
  uint32_t sizes[3];
  SharedFile* files[3] = {&hdrFile_, &txtFile_, &idxFile_};
  for (int i = 0; i < 3; ++i) {
    const Result<uint32_t> size = sharedFileSize(*files[i]);
    if (!size.ok()) return size.status();
    sizes[i] = *size;
  }
  const uint32_t headerBytes = sizes[0], textBytes = sizes[1];
  const uint32_t entries = sizes[2] / kJamIndexEntrySize;
  const uint64_t next = uint64_t{base_.baseMessageNumber} + entries;
  std::array<uint8_t, kJamFixedHeaderSize> fixed;
  uint16_t got = 0;
  auto readFixed = [&](uint32_t offset, JamMessageHeader* header) -> Status {
    if (!seekFile(hdrFile_, offset) ||
        !readBlockShared(hdrFile_, fixed.data(), kJamFixedHeaderSize, got)) {
      return Status(lastFileError());
    }
    *header = decodeMessageHeader(fixed.data());
    return Status();
  };

  uint64_t end = kJamBaseHeaderSize;
  for (uint32_t k = entries; k > 0; --k) {
    std::array<uint8_t, kJamIndexEntrySize> bytes;
    if (!seekFile(idxFile_, (k - 1) * kJamIndexEntrySize) ||
        !readBlockShared(idxFile_, bytes.data(), kJamIndexEntrySize, got)) {
      return Status(lastFileError());
    }
    const JamIndexEntry entry = decodeIndexEntry(bytes.data());
    if ((entry.headerOffset & 0x80000000u) != 0) continue;
    // Damage the checker tells; nothing is mended behind it.
    if (entry.headerOffset < kJamBaseHeaderSize ||
        uint64_t{entry.headerOffset} + kJamFixedHeaderSize > headerBytes) {
      return Status();
    }
    JamMessageHeader header;
    if (Status read = readFixed(entry.headerOffset, &header); !read.ok()) return read;
    if (!hasJamSignature(header.signature) ||
        header.messageNumber != base_.baseMessageNumber + k - 1) {
      return Status();
    }
    end = uint64_t{entry.headerOffset} + kJamFixedHeaderSize + header.subfieldLength;
    break;
  }
  while (end < headerBytes) {
    found->offset = static_cast<uint32_t>(end);
    if (end + kJamFixedHeaderSize > headerBytes) {
      found->kind = JamUnindexed::Kind::kTorn;
      return Status();
    }
    JamMessageHeader header;
    if (Status read = readFixed(found->offset, &header); !read.ok()) return read;
    if (!hasJamSignature(header.signature) || header.messageNumber > next) return Status();
    const uint64_t headerEnd = end + kJamFixedHeaderSize + header.subfieldLength;
    if (headerEnd > headerBytes) {
      found->kind = JamUnindexed::Kind::kTorn;
      return Status();
    }
    if (header.messageNumber < next) {
      end = headerEnd;
      continue;
    }
    found->header = header;
    if (uint64_t{header.textOffset} + header.textLength > textBytes) {
      found->kind = JamUnindexed::Kind::kTextMissing;
      return Status();
    }
    // The addressee, from the subfields.
    std::string subfields(std::min<uint32_t>(header.subfieldLength, kSubfieldSpace), '\0');
    if (!subfields.empty() &&
        (!seekFile(hdrFile_, found->offset + kJamFixedHeaderSize) ||
         !readBlockShared(hdrFile_, reinterpret_cast<uint8_t*>(subfields.data()),
                          static_cast<uint16_t>(subfields.size()), got))) {
      return Status(lastFileError());
    }
    std::string_view addressee;
    for (size_t at = 0; at + kJamSubfieldHeaderSize <= subfields.size();) {
      const JamSubfieldHeader sub =
          decodeSubfieldHeader(reinterpret_cast<const uint8_t*>(subfields.data()) + at);
      at += kJamSubfieldHeaderSize;
      const size_t length = std::min<size_t>(sub.dataLength, subfields.size() - at);
      if (sub.id == jamsub::kReceiverName && sub.highId == 0) {
        addressee = std::string_view(subfields).substr(at, length);
        break;
      }
      at += length;
    }
    found->toCrc = jamNameCrc(addressee);
    found->kind = JamUnindexed::Kind::kWhole;
    if (Status fit = subfieldsFit(found->offset, header, &found->subfieldsFit); !fit.ok()) {
      return fit;
    }
    for (uint64_t at = headerEnd; at + kJamFixedHeaderSize <= headerBytes;) {
      JamMessageHeader behind;
      if (Status read = readFixed(static_cast<uint32_t>(at), &behind); !read.ok()) return read;
      const uint64_t behindEnd = at + kJamFixedHeaderSize + behind.subfieldLength;
      if (!hasJamSignature(behind.signature) ||
          behind.messageNumber != next + 1 + found->following || behindEnd > headerBytes ||
          uint64_t{behind.textOffset} + behind.textLength > textBytes) {
        break;
      }
      if (found->subfieldsFit) {
        if (Status fit = subfieldsFit(static_cast<uint32_t>(at), behind, &found->subfieldsFit);
            !fit.ok()) {
          return fit;
        }
      }
      ++found->following;
      if ((behind.attribute & jamattr::kDeleted) == 0) ++found->followingActive;
      at = behindEnd;
    }
    return Status();
  }
  return Status();
}

// Whether every subfield of the header `header` at `offset` of .JHR fits
// in the header's subfield length; only judged when all of them fit in
// the header buffer, as readers see no more.
Status JamBase::subfieldsFit(uint32_t offset, const JamMessageHeader& header, bool* fit) {
  *fit = true;
  if (header.subfieldLength > kSubfieldSpace) return Status();
  std::string subfields(header.subfieldLength, '\0');
  uint16_t got = 0;
  if (!subfields.empty() &&
      (!seekFile(hdrFile_, offset + kJamFixedHeaderSize) ||
       !readBlockShared(hdrFile_, reinterpret_cast<uint8_t*>(subfields.data()),
                        static_cast<uint16_t>(subfields.size()), got))) {
    return Status(lastFileError());
  }
  for (size_t at = 0; at + kJamSubfieldHeaderSize <= subfields.size();) {
    const JamSubfieldHeader sub =
        decodeSubfieldHeader(reinterpret_cast<const uint8_t*>(subfields.data()) + at);
    at += kJamSubfieldHeaderSize;
    if (sub.dataLength > subfields.size() - at) {
      *fit = false;
      break;
    }
    at += sub.dataLength;
  }
  return Status();
}

// Under the lock, before a save appends: no whole message is left without
// its index entry (the save would give its number again), and nothing cut
// short stays where the next header goes.
Status JamBase::mendIndex(std::vector<std::string>& notes) {
  // One entry a round; every round reads the next header, so the rounds end
  // with the headers.
  for (;;) {
    JamUnindexed found;
    if (Status looked = findUnindexed(&found); !looked.ok()) return looked;
    if (found.kind == JamUnindexed::Kind::kNone) break;
    // A whole header whose subfields (or those of a header of the run
    // behind it) do not fit gets no entry: the run is judged before the
    // first of its entries is written.
    if (found.kind == JamUnindexed::Kind::kWhole && !found.subfieldsFit) {
      problem_ = describe(".JHR header at offset ", found.offset, " (#", found.header.messageNumber,
                          ") or one behind it: a subfield claims more bytes than the header holds");
      return Status(kInconsistent);
    }
    if (found.kind == JamUnindexed::Kind::kWhole) {
      const Result<uint32_t> size = sharedFileSize(idxFile_);
      if (!size.ok()) return size.status();
      const uint32_t slot = *size / kJamIndexEntrySize;
      std::array<uint8_t, kJamIndexEntrySize> entry;
      encodeIndexEntry(found.entry(), entry.data());
      commitIndex_ = true;
      if (Status wrote =
              writeAt(idxFile_, slot * kJamIndexEntrySize, entry.data(), kJamIndexEntrySize);
          !wrote.ok()) {
        return wrote;
      }
      notes.push_back("rebuilt the index entry of msg #" +
                      std::to_string(found.header.messageNumber) + " from its header");
      continue;
    }
    commitHeaders_ = true;
    if (Status cut = files_.truncate(hdrFile_.handle(), found.offset); !cut.ok()) return cut;
    notes.push_back(found.kind == JamUnindexed::Kind::kTorn
                        ? "cut off a header cut short"
                        : "dropped 1 header whose text was missing");
    break;
  }
  return Status();
}

ShortText JamBase::mendNote() const { return mendNote_; }

// The end of the body and what the body's state allows: a header loaded
// by readHeader may claim more subfields than the buffer holds; a text
// counter moved by reading or setTextPosition no longer counts composed
// bytes. Neither is a message that can be stored.
void JamBase::finishBody() {
  if (wrap_) {
    writeChar(kCr);
    writeChar(kLf);
  }
  if (composeError_ == 0 && (!composeStateSound() || header_.subfieldLength >= kSubfieldSpace))
    composeError_ = errc::kInvalidParameter;
}

// The header fields that a save sets: the signature, the type's bit, the
// revision and both dates.
void JamBase::stampHeader() {
  header_.signature = kJamSignature;
  switch (mailType_) {
    case MailType::kLocal: header_.attribute |= jamattr::kTypeLocal; break;
    case MailType::kEcho: header_.attribute |= jamattr::kTypeEcho; break;
    case MailType::kNet: header_.attribute |= jamattr::kTypeNet; break;
  }
  header_.revision = kJamRevision;
  header_.dateProcessed = packedToUnix(currentPackedDateTime(system_));

  DateTimeParts written;
  int32_t year = textToLong(part(date_.view(), 6, 2));
  written.year = static_cast<uint16_t>(year + (year >= 80 ? 1900 : 2000));
  written.month = static_cast<uint16_t>(textToLong(part(date_.view(), 0, 2)));
  written.day = static_cast<uint16_t>(textToLong(part(date_.view(), 3, 2)));
  written.hour = static_cast<uint16_t>(textToLong(part(time_.view(), 0, 2)));
  written.minute = static_cast<uint16_t>(textToLong(part(time_.view(), 3, 2)));
  written.second = 0;
  header_.dateWritten = dateTimeToUnix(written);
}

// Under the lock: what killed saves left is mended first (mendIndex, then
// mendCounters), and mendNote tells it.
uint16_t JamBase::mendBeforeAppend() {
  std::vector<std::string> mended;
  uint16_t code = mendIndex(mended).code();
  if (code == 0) code = mendCounters(mended).code();
  if (!mended.empty()) mendNote_ = mendLine(mended);
  return code;
}

JamBase::AppendPoint JamBase::measureAppendPoint(uint16_t& code) {
  auto sizeOf = [&code](SharedFile& file) -> uint32_t {
    Result<uint32_t> size = sharedFileSize(file);
    if (!size.ok() && code == 0) code = size.code();
    return size.ok() ? *size : 0;
  };
  AppendPoint at;
  at.textSize = sizeOf(txtFile_);
  at.headerSize = sizeOf(hdrFile_);
  at.indexSize = sizeOf(idxFile_);
  at.entryNumber = at.indexSize / kJamIndexEntrySize;
  at.number = base_.baseMessageNumber + at.entryNumber;
  return at;
}

// Numbers must neither pass 7FFFFFFFh (message numbers are signed 32-bit
// numbers to every reader of the store, and a larger one would be told as
// negative) nor be 0, and the counters must not wrap.
uint16_t JamBase::numberingProblem(const AppendPoint& at) const {
  if (uint64_t{base_.baseMessageNumber} + at.entryNumber > kLastMsgNumber || at.number == 0) {
    return kNumbersExhausted;
  }
  if (base_.activeMessages == UINT32_MAX || base_.modCounter == UINT32_MAX) return kCounterFull;
  return 0;
}

void JamBase::addMessageSubfields() {
  if (!to_.empty()) addSubfield(jamsub::kReceiverName, to_.view());
  if (!from_.empty()) addSubfield(jamsub::kSenderName, from_.view());
  if (!subject_.empty())
    addSubfield(attributeSet(jamattr::kFileRequest) ? jamsub::kFileRequest : jamsub::kSubject,
                subject_.view());
  if (!dest_.isEmpty()) addSubfield(jamsub::kDestAddress, formatAddress(dest_).view());
  if (!orig_.isEmpty()) addSubfield(jamsub::kOrigAddress, formatAddress(orig_).view());
}

// Text, header, index entry and the raised counters, each at its place of
// `at`. Until the counters are raised, the header names in its date
// processed the modification counter the save is about to leave in the
// base header (mendCounters); then it gets the real date.
uint16_t JamBase::appendMessage(const AppendPoint& at) {
  const uint32_t processed = header_.dateProcessed;
  header_.dateProcessed = base_.modCounter + 1;
  header_.textOffset = at.textSize;
  header_.messageNumber = at.number;
  header_.textLength = textCount_;
  commitText_ = commitHeaders_ = commitIndex_ = true;
  uint16_t code = appendText(at.textSize).code();
  if (code == 0) {
    addMessageSubfields();
    encodeMessageHeader(header_, headerBuffer_.get());
    code = writeAt(hdrFile_, at.headerSize, headerBuffer_.get(),
                   kJamFixedHeaderSize + header_.subfieldLength)
               .code();
  }
  if (code == 0) {
    // The entry goes to its own slot, number - base, which is the end of a
    // whole index; a torn entry left at the end by someone else is replaced.
    std::array<uint8_t, kJamIndexEntrySize> entry;
    encodeIndexEntry(JamIndexEntry{jamNameCrc(to_.view()), at.headerSize}, entry.data());
    code = writeAt(idxFile_, at.entryNumber * kJamIndexEntrySize, entry.data(), kJamIndexEntrySize)
               .code();
  }
  if (code == 0) {
    ++base_.activeMessages;
    ++base_.modCounter;
    code = writeBaseHeaderImage().code();
  }
  header_.dateProcessed = processed;
  if (code == 0) {
    // The message is saved and counted; should this write fail, the next
    // save puts the date in (mendCounters).
    encodeMessageHeader(header_, headerBuffer_.get());
    writeAt(hdrFile_, at.headerSize, headerBuffer_.get(), kJamFixedHeaderSize).ignore();
  }
  return code;
}

// Nothing of a failed save stays behind: the three files go back to their
// former lengths (when it appended) and the counters and the composed
// header to their former values. True when the base header image must be
// written back as the lock is given back (the counters were raised).
bool JamBase::undoFailedSave(const AppendPoint& at, bool appended, const BeforeSave& before) {
  if (appended) {
    files_.truncate(idxFile_.handle(), at.indexSize).ignore();
    files_.truncate(hdrFile_.handle(), at.headerSize).ignore();
    files_.truncate(txtFile_.handle(), at.textSize).ignore();
  }
  const bool writeImage = base_.activeMessages != before.base.activeMessages;
  base_ = before.base;
  header_.subfieldLength = before.subfieldLength;
  header_.attribute = before.attribute;
  if (spillCount_ > 0) composeError_ = errc::kFileNotOpen;  // its spill file goes below
  return writeImage;
}

// Gives the lock back, with the commits of what the save wrote. A message
// that is in the area but that the disk did not confirm must not be saved
// again: it is still the current message.
Status JamBase::endSave(uint16_t code, bool writeImage, const AppendPoint& at) {
  disposeSpill();
  // The base header image went out above; a failed write of it is put right.
  lastCommit_ = Status();
  releaseLock(writeImage);
  cacheStart_ = -1;
  if (code == 0 && !lastCommit_.ok()) {
    code = lastCommit_.code();
    savedUnconfirmed_ = true;
  }
  if (code == 0 || savedUnconfirmed_) {
    current_ = toSigned(at.number);
    headerOffset_ = at.headerSize;
    loadedSubfieldLength_ = header_.subfieldLength;
    headerLoaded_ = true;
  }
  return Status(code);
}

Status JamBase::saveNewMessage() {
  savedUnconfirmed_ = false;
  if (readOnly_) return Status(errc::kAccessDenied);
  mendNote_.clear();
  finishBody();
  BeforeSave before;
  before.attribute = header_.attribute;
  stampHeader();
  // A body that lost part of itself to a failed spill is not stored.
  if (composeError_ != 0) {
    header_.attribute = before.attribute;
    disposeSpill();
    return Status(composeError_);
  }
  if (!lockBase()) {
    header_.attribute = before.attribute;
    if (spillCount_ > 0) composeError_ = errc::kFileNotOpen;  // its spill file goes below
    disposeSpill();
    return Status(kLockFailed);
  }

  uint16_t code = mendBeforeAppend();
  const AppendPoint at = measureAppendPoint(code);
  before.base = base_;
  before.subfieldLength = header_.subfieldLength;
  if (code == 0) code = numberingProblem(at);
  const bool appended = code == 0;
  if (appended) code = appendMessage(at);
  const bool writeImage = code != 0 && undoFailedSave(at, appended, before);
  return endSave(code, writeImage, at);
}

// --- Reading ---

uint8_t JamBase::readChar() {
  if (textCount_ >= textEnd_) return 0;
  uint32_t position = textCount_++;
  if (position < controlCount_) return controlLines_[position];
  uint32_t offset = header_.textOffset + (position - controlCount_);
  if (!textCached_ || offset < blockStart_ || offset - blockStart_ >= lastBlock_) {
    if (!fillTextBlock(offset)) {
      // What cannot be read ends the text: a length that reaches past the
      // end of .JDT must not keep readLine reading nothing.
      textEnd_ = textCount_;
      problem_ = describe("the text of #", current_, " runs past the end of .JDT");
      return 0;
    }
  }
  return textBuffer_[offset - blockStart_];
}

bool JamBase::fillTextBlock(uint32_t offset) {
  uint32_t start = offset - std::min<uint32_t>(offset, kReadBlockLead);
  uint16_t got = 0;
  if (!seekFile(txtFile_, start) ||
      !readBlockShared(txtFile_, textBuffer_.get(), kReadBlockSize, got)) {
    lastIo_ = lastFileError();
    return false;
  }
  lastIo_ = 0;
  if (got <= offset - start) {
    lastIo_ = errc::kReadPastEnd;
    textCached_ = false;
    return false;
  }
  blockStart_ = start;
  lastBlock_ = got;
  textCached_ = true;
  return true;
}

bool JamBase::endOfText() { return textCount_ >= textEnd_; }

ShortText JamBase::readLine(uint8_t maxLength) {
  const size_t width = std::max<size_t>(maxLength, 1);
  const bool continued = wrap_;
  ShortText line;
  std::array<uint32_t, 256> positions;
  wrap_ = false;
  while (!endOfText()) {
    uint32_t position = textCount_;
    uint8_t c = readChar();
    if (c == kCr) return line;
    if (c == 0 || c == kLf || c == kSoftCr) continue;
    if (c == ' ' && line.empty() && continued) continue;
    if (line.length() < width) {
      positions[line.length()] = position;
      line += static_cast<char>(c);
      continue;
    }
    // The line is full: break it at its last blank, or where it stands.
    wrap_ = true;
    if (c == ' ') return line;
    size_t blank = line.view().find_last_of(' ');
    if (blank != std::string_view::npos && blank > 0) {
      textCount_ = positions[blank] + 1;
      return line.cut(blank);
    }
    textCount_ = position;
    return line;
  }
  return line;
}

bool JamBase::lastLineWrapped() { return wrap_; }

// --- Header of the current message ---

ShortText JamBase::getFrom() { return from_; }
ShortText JamBase::getTo() { return to_; }
ShortText JamBase::getSubject() { return subject_; }
uint16_t JamBase::getCost() { return static_cast<uint16_t>(header_.cost); }
ShortText JamBase::getDate() { return date_; }
ShortText JamBase::getTime() { return time_; }
int32_t JamBase::getReplyTo() { return toSigned(header_.replyTo); }
int32_t JamBase::getFirstReply() { return toSigned(header_.firstReply); }
int32_t JamBase::getNextReply() { return toSigned(header_.nextReply); }
void JamBase::setNextReply(int32_t number) { header_.nextReply = static_cast<uint32_t>(number); }
int32_t JamBase::getMsgNumber() { return current_; }
void JamBase::getOrig(NetAddress& address) { address = orig_; }
void JamBase::getDest(NetAddress& address) { address = dest_; }
bool JamBase::isLocal() { return attributeSet(jamattr::kLocal); }
bool JamBase::isCrash() { return attributeSet(jamattr::kCrash); }
bool JamBase::isKillSent() { return attributeSet(jamattr::kKillSent); }
bool JamBase::isSent() { return attributeSet(jamattr::kSent); }
bool JamBase::isFileAttach() { return attributeSet(jamattr::kFileAttach); }
bool JamBase::isReceiptRequest() { return attributeSet(jamattr::kReceiptRequest); }
bool JamBase::isAuditRequest() { return attributeSet(jamattr::kAuditRequest); }
bool JamBase::isReturnReceipt() { return false; }
bool JamBase::isFileRequest() { return attributeSet(jamattr::kFileRequest); }
bool JamBase::isReceived() { return attributeSet(jamattr::kRead); }
bool JamBase::isPrivate() { return attributeSet(jamattr::kPrivate); }
bool JamBase::isDeleted() { return attributeSet(jamattr::kDeleted); }
bool JamBase::isEchoed() { return true; }
int32_t JamBase::getMsgLocation() { return current_; }
void JamBase::setMsgLocation(int32_t location) { current_ = location; }

void JamBase::readHeader() {
  problem_.clear();
  JamIndexEntry entry;
  if (!indexEntry(current_, &entry)) {
    if (lastIo_ == 0) lastIo_ = errc::kReadPastEnd;
    problem_ = describe("#", current_, " has no entry in .JDX");
    return;
  }
  if ((entry.headerOffset & 0x80000000u) != 0) {
    lastIo_ = errc::kInvalidParameter;
    problem_ = describe("the index entry of #", current_, " leads to no header");
    return;
  }
  if (entry.headerOffset < kJamBaseHeaderSize) {
    lastIo_ = kBadRecord;  // inside the base header: no message header there
    problem_ = describe("the index entry of #", current_, " points into the base header (offset ",
                        entry.headerOffset, ")");
    return;
  }
  loadHeaderAt(entry.headerOffset);
}

bool JamBase::readHeaderAt(uint32_t offset) {
  problem_.clear();
  return loadHeaderAt(offset);
}

bool JamBase::loadHeaderAt(uint32_t offset) {
  uint16_t got = 0;
  if (!seekFile(hdrFile_, offset) ||
      !readBlockShared(hdrFile_, headerBuffer_.get(),
                       static_cast<uint16_t>(kJamFixedHeaderSize + kSubfieldSpace), got)) {
    lastIo_ = lastFileError();
    problem_ = describe(".JHR cannot be read at offset ", offset, " (code ", lastIo_, ")");
    return false;
  }
  // The header buffer now holds what was read: a message being composed
  // has lost its subfields, so it is void until the next beginNewMessage.
  disposeSpill();
  composeError_ = errc::kFileNotOpen;
  if (got < kJamFixedHeaderSize) {
    lastIo_ = errc::kReadPastEnd;
    problem_ = describe(".JHR ends inside the header at offset ", offset, " (", got, " of ",
                        kJamFixedHeaderSize, " bytes)");
    return false;
  }
  JamMessageHeader loaded = decodeMessageHeader(headerBuffer_.get());
  if (!hasJamSignature(loaded.signature)) {
    lastIo_ = kBadRecord;  // the index leads to something that is no header
    problem_ = describe("there is no JAM header at offset ", offset, " of .JHR");
    return false;
  }
  lastIo_ = 0;
  header_ = loaded;
  headerOffset_ = offset;
  loadedSubfieldLength_ = header_.subfieldLength;
  headerLoaded_ = true;
  subfieldBytesRead_ = std::min<uint32_t>(got - kJamFixedHeaderSize, kSubfieldSpace);

  DateTimeParts written = unixToDateTime(header_.dateWritten);
  date_ = formatDateTime(written, "MM-DD-YY");
  time_ = formatDateTime(written, "HH:II");
  from_.clear();
  to_.clear();
  subject_.clear();
  orig_ = NetAddress{};
  dest_ = NetAddress{};
  controlCount_ = 0;

  auto addControl = [this](std::string_view prefix, std::string_view text) {
    ShortText line = ShortText("\x01") + prefix;
    line += text.substr(0, kMaxControlText);
    size_t length = line.length() + 1;
    if (controlCount_ + length > kControlLineSpace) return;  // no room: dropped
    std::copy(line.view().begin(), line.view().end(), controlLines_.get() + controlCount_);
    controlCount_ = static_cast<uint16_t>(controlCount_ + line.length());
    controlLines_[controlCount_++] = kCr;
  };

  forEachSubfield([&](const JamSubfieldHeader& sub, std::string_view text) {
    if (sub.highId != 0) return;
    switch (sub.id) {
      case jamsub::kOrigAddress:
        orig_ = parseAddress(text.substr(0, kMaxAddressText), NetAddress{});
        break;
      case jamsub::kDestAddress:
        dest_ = parseAddress(text.substr(0, kMaxAddressText), NetAddress{});
        break;
      case jamsub::kSenderName: from_ = ShortText(text).cut(kMaxNameLength); break;
      case jamsub::kReceiverName: to_ = ShortText(text).cut(kMaxNameLength); break;
      case jamsub::kSubject: subject_ = ShortText(text).cut(kMaxSubjectLength); break;
      case jamsub::kEnclosedFile:
        if (isFileAttach()) subject_ = ShortText(text).cut(kMaxSubjectLength);
        break;
      case jamsub::kFileRequest:
        if (isFileRequest()) subject_ = ShortText(text).cut(kMaxSubjectLength);
        break;
      case jamsub::kMsgId: addControl("MSGID: ", text); break;
      case jamsub::kReplyId: addControl("REPLY: ", text); break;
      case jamsub::kPid: addControl("PID: ", text); break;
      case jamsub::kTrace: addControl("Via ", text); break;
      case jamsub::kFtsKludge: addControl("", text); break;
      case jamsub::kSeenBy: addControl("SEEN-BY: ", text); break;
      case jamsub::kPath: addControl("PATH: ", text); break;
      case jamsub::kFlags: addControl("FLAGS: ", text); break;
      default: break;  // not one of ours: skipped
    }
  });
  return true;
}

void JamBase::forEachSubfield(
    const std::function<void(const JamSubfieldHeader&, std::string_view)>& visit) {
  const uint8_t* fields = headerBuffer_.get() + kJamFixedHeaderSize;
  const uint32_t limit = std::min(header_.subfieldLength, subfieldBytesRead_);
  uint32_t at = 0;
  while (limit - at >= kJamSubfieldHeaderSize) {
    JamSubfieldHeader sub = decodeSubfieldHeader(fields + at);
    at += kJamSubfieldHeaderSize;
    uint32_t n = std::min(sub.dataLength, limit - at);
    visit(sub, std::string_view(reinterpret_cast<const char*>(fields + at), n));
    at += n;
  }
}

void JamBase::loadText() {
  problem_.clear();
  // The text buffer now serves reading: a message being composed is void,
  // and so is saving before the next beginNewMessage.
  disposeSpill();
  composeError_ = errc::kFileNotOpen;
  textCount_ = 0;
  spillCount_ = 0;
  // A text that would run past 4 GB of .JDT ends there.
  const uint32_t length = std::min(
      header_.textLength, UINT32_MAX - std::max(header_.textOffset, uint32_t{controlCount_}));
  textEnd_ = controlCount_ + length;
  textCached_ = false;
}

void JamBase::beginNewMessage() {
  disposeSpill();
  composeError_ = 0;
  textCount_ = 0;
  spillCount_ = 0;
  textEnd_ = 0;
  wrap_ = false;
  headerLoaded_ = false;
  header_ = JamMessageHeader{};
  header_.signature = {0, 0, 0, 0};
  header_.revision = 0;
  header_.msgIdCrc = kJamNoCrc;
  header_.replyCrc = kJamNoCrc;
  header_.passwordCrc = kJamNoCrc;
  std::fill_n(headerBuffer_.get(), kJamFixedHeaderSize + kSubfieldSpace, uint8_t{0});
  from_.clear();
  to_.clear();
  subject_.clear();
  dest_ = NetAddress{};
  orig_ = NetAddress{};
  PackedDosTime now = currentPackedDateTime(system_);
  date_ = packedDateText(now);
  time_ = packedTimeText(now).cut(kMaxTimeLength);
}

// --- Walking the area ---

uint32_t JamBase::indexEntryCount() {
  Result<uint32_t> size = sharedFileSize(idxFile_);
  if (!size.ok()) {
    lastIo_ = size.code();
    return 0;
  }
  return *size / kJamIndexEntrySize;
}

bool JamBase::indexEntry(int32_t number, JamIndexEntry* entry) {
  // Entry k of message number base + k, in the 32-bit arithmetic of the
  // numbers themselves; a number below the base lands far beyond any index.
  const int64_t k = static_cast<uint32_t>(number) - base_.baseMessageNumber;
  if (k > INT32_MAX) {
    lastIo_ = errc::kReadPastEnd;
    return false;
  }
  if (cacheStart_ >= 0 && k >= cacheStart_ && k < int64_t{cacheStart_} + cacheCount_) {
    *entry = decodeIndexEntry(indexCache_.get() + (k - cacheStart_) * kJamIndexEntrySize);
    return true;
  }
  int64_t start = k >= static_cast<int64_t>(kIndexCacheLead) ? k - kIndexCacheLead : 0;
  if (start * kJamIndexEntrySize > UINT32_MAX) {
    lastIo_ = errc::kReadPastEnd;  // no index reaches that far
    return false;
  }
  uint16_t got = 0;
  if (!seekFile(idxFile_, static_cast<uint32_t>(start * kJamIndexEntrySize)) ||
      !readBlockShared(idxFile_, indexCache_.get(),
                       static_cast<uint16_t>(kIndexCacheEntries * kJamIndexEntrySize), got)) {
    lastIo_ = lastFileError();
    cacheStart_ = -1;
    return false;
  }
  lastIo_ = 0;
  cacheStart_ = static_cast<int32_t>(start);
  cacheCount_ = static_cast<uint16_t>(got / kJamIndexEntrySize);
  if (k - start >= cacheCount_) {
    lastIo_ = errc::kReadPastEnd;
    return false;
  }
  *entry = decodeIndexEntry(indexCache_.get() + (k - start) * kJamIndexEntrySize);
  return true;
}

bool JamBase::inRange(int32_t number) {
  return number >= toSigned(base_.baseMessageNumber) && number <= getHighMsgNumber();
}

void JamBase::skipToMessage(int step) {
  const int32_t low = toSigned(base_.baseMessageNumber);
  const int32_t high = getHighMsgNumber();
  while (current_ >= low && current_ <= high) {
    JamIndexEntry entry;
    if (!indexEntry(current_, &entry)) {
      current_ = step > 0 ? stepped(high, 1) : stepped(low, -1);  // unreadable: nothing found
      return;
    }
    if (entry.isMessage()) return;
    current_ = stepped(current_, step);
  }
}

void JamBase::seekFirst(int32_t number) {
  current_ = std::max(number, toSigned(base_.baseMessageNumber));
  skipToMessage(1);
}

void JamBase::seekNext() {
  current_ = stepped(current_, 1);
  skipToMessage(1);
}

void JamBase::seekPrior() {
  current_ = stepped(current_, -1);
  skipToMessage(-1);
}

bool JamBase::seekFound() { return inRange(current_); }

void JamBase::findAddressedFirst(const ShortText& name, const ShortText& alias) {
  findName_ = name.cut(kMaxFindLength);
  findAlias_ = alias.cut(kMaxFindLength);
  findNameCrc_ = jamNameCrc(findName_.view());
  findAliasCrc_ = jamNameCrc(findAlias_.view());
  findAddressedFrom(toSigned(base_.baseMessageNumber));
}

void JamBase::findAddressedNext() { findAddressedFrom(int64_t{current_} + 1); }

void JamBase::findAddressedFrom(int64_t from) {
  findMatched_ = false;
  const int32_t high = getHighMsgNumber();
  const ShortText name = upperCaseAscii(findName_.view());
  const ShortText alias = upperCaseAscii(findAlias_.view());
  for (int64_t number = std::max<int64_t>(from, toSigned(base_.baseMessageNumber)); number <= high;
       ++number) {
    current_ = static_cast<int32_t>(number);
    JamIndexEntry entry;
    if (!indexEntry(current_, &entry)) break;
    if (!entry.isMessage()) continue;
    if (entry.toCrc != findNameCrc_ && entry.toCrc != findAliasCrc_) continue;
    readHeader();
    if (lastIo_ != 0 || isReceived()) continue;
    ShortText to = upperCaseAscii(to_.view());
    if (to == name || (!alias.empty() && to == alias)) {
      findMatched_ = true;
      return;
    }
  }
  current_ = stepped(high, 1);
}

bool JamBase::findAddressedFound() { return findMatched_ && inRange(current_); }

int32_t JamBase::getHighMsgNumber() {
  return toSigned(indexEntryCount() + base_.baseMessageNumber - 1);
}

void JamBase::setMailType(MailType type) { mailType_ = type; }
uint16_t JamBase::getBoard() { return 0; }

// --- Maintenance ---

void JamBase::rewriteHeader() {
  if (readOnly_) {
    lastIo_ = errc::kAccessDenied;
    return;
  }
  // The header goes back where it came from. One that was never read or
  // saved (a composition) has no place in the file.
  if (!headerLoaded_) {
    lastIo_ = errc::kInvalidParameter;
    return;
  }
  if (!lockBase()) return;
  // The subfields on disk stay as they are, so their length does too, even
  // when writeKludge has added to the header in memory since.
  JamMessageHeader fixedPart = header_;
  fixedPart.subfieldLength = loadedSubfieldLength_;
  std::array<uint8_t, kJamFixedHeaderSize> fixed;
  encodeMessageHeader(fixedPart, fixed.data());
  lastIo_ = writeAt(hdrFile_, headerOffset_, fixed.data(), kJamFixedHeaderSize).code();
  unlockBase();
}

void JamBase::deleteMessage() {
  if (readOnly_) {
    lastIo_ = errc::kAccessDenied;
    return;
  }
  if (isDeleted() || !lockBase()) return;
  JamIndexEntry entry;
  if (!indexEntry(current_, &entry) || !entry.isMessage() || !headerLoaded_ ||
      entry.headerOffset != headerOffset_) {
    // Only the message whose header is loaded can be deleted: the header
    // and the index entry must be the same message's.
    if (lastIo_ == 0) lastIo_ = errc::kInvalidParameter;
    unlockBase();
    return;
  }
  const JamBaseHeader before = base_;
  setAttribute(jamattr::kDeleted, true);
  if (base_.activeMessages > 0) --base_.activeMessages;
  rewriteHeader();
  if (lastIo_ != 0) {
    setAttribute(jamattr::kDeleted, false);
    base_ = before;
    releaseLock(false);
    return;
  }
  ++base_.modCounter;
  // Only this message's entry is written: the rest of the cached block may
  // be older than what other programs have written since it was read.
  const uint32_t k = static_cast<uint32_t>(current_) - base_.baseMessageNumber;
  std::array<uint8_t, kJamIndexEntrySize> bytes;
  encodeIndexEntry(JamIndexEntry{kJamNoCrc, kJamNoCrc}, bytes.data());
  lastIo_ = writeAt(idxFile_, k * kJamIndexEntrySize, bytes.data(), kJamIndexEntrySize).code();
  if (lastIo_ != 0) {
    // The header says deleted but the index still leads to it: undo both.
    setAttribute(jamattr::kDeleted, false);
    base_ = before;
    rewriteHeader();
    releaseLock(false);
    return;
  }
  if (cacheStart_ >= 0 && k >= static_cast<uint32_t>(cacheStart_) && k - cacheStart_ < cacheCount_)
    std::copy(bytes.begin(), bytes.end(),
              indexCache_.get() + (k - cacheStart_) * kJamIndexEntrySize);
  unlockBase();
}

int32_t JamBase::countMessages() { return toSigned(base_.activeMessages); }

int32_t JamBase::getLastRead(int32_t userRecord) {
  SharedFile file(files_, system_);
  setOpenMode(ModeReadDenyNone);
  if (!assignFile(file, areaFile(".jlr").view()) || !openShared(file, 1)) {
    lastIo_ = lastFileError();
    return 0;
  }
  std::array<uint8_t, 250 * kJamLastReadSize> block;
  for (;;) {
    uint16_t got = 0;
    if (!readBlockShared(file, block.data(), block.size(), got)) {
      lastIo_ = lastFileError();
      return 0;
    }
    for (uint32_t at = 0; at + kJamLastReadSize <= got; at += kJamLastReadSize) {
      JamLastReadRecord record = decodeLastRead(block.data() + at);
      if (record.userNumber == static_cast<uint32_t>(userRecord)) {
        lastIo_ = 0;
        return toSigned(record.lastRead);
      }
    }
    if (got < block.size()) break;
  }
  lastIo_ = 0;
  return 0;
}

void JamBase::setLastRead(int32_t userRecord, int32_t value) {
  if (readOnly_) {
    lastIo_ = errc::kAccessDenied;
    return;
  }
  SharedFile file(files_, system_);
  setOpenMode(ModeReadWriteDenyNone);
  ShortText path = areaFile(".jlr");
  if (!assignFile(file, path.view())) {
    lastIo_ = lastFileError();
    return;
  }
  if (!openOrCreateShared(file, 1)) {
    lastIo_ = lastFileError();
    return;
  }
  const uint32_t user = static_cast<uint32_t>(userRecord);
  const uint32_t read = static_cast<uint32_t>(value);
  std::array<uint8_t, 250 * kJamLastReadSize> block;
  uint32_t blockStart = 0;
  for (;;) {
    uint16_t got = 0;
    if (!seekFile(file, blockStart) || !readBlockShared(file, block.data(), block.size(), got)) {
      lastIo_ = lastFileError();
      return;
    }
    for (uint32_t at = 0; at + kJamLastReadSize <= got; at += kJamLastReadSize) {
      JamLastReadRecord record = decodeLastRead(block.data() + at);
      if (record.userNumber != user) continue;
      record.lastRead = read;
      record.highRead = read;
      encodeLastRead(record, block.data());
      lastIo_ = writeAt(file, blockStart + at, block.data(), kJamLastReadSize).code();
      return;
    }
    // A torn record at the end is overwritten by the new one.
    blockStart += got - got % kJamLastReadSize;
    if (got < block.size()) break;
  }
  encodeLastRead(JamLastReadRecord{user, user, read, read}, block.data());
  lastIo_ = writeAt(file, blockStart, block.data(), kJamLastReadSize).code();
}

int32_t JamBase::getTextPosition() { return toSigned(textCount_); }
void JamBase::setTextPosition(int32_t position) { textCount_ = static_cast<uint32_t>(position); }

// --- Reading without changing anything ---

Status JamBase::openReadOnly() {
  readOnly_ = true;
  problem_.clear();
  const Status opened = open();
  if (opened.ok()) return opened;
  if (opened.code() == errc::kReadPastEnd) {
    problem_ = describe(".JHR is shorter than its base header (", kJamBaseHeaderSize, " bytes)");
  } else if (opened.code() == kBadRecord) {
    problem_ = ".JHR does not begin with the JAM signature";
  } else {
    problem_ = describe("the files of the area cannot be opened (code ", opened.code(), ")");
    for (const char* extension : {".JHR", ".JDT", ".JDX"}) {
      if (!fileExists(files_, areaFile(extension).view())) {
        problem_ = describe(extension, " is missing");
        break;
      }
    }
  }
  return opened;
}

void JamBase::walkFirst() {
  problem_.clear();
  walking_ = false;
  walkOffset_ = kJamBaseHeaderSize;
  const Result<uint32_t> size = sharedFileSize(hdrFile_);
  if (!size.ok()) {
    problem_ = describe(".JHR cannot be read (code ", size.code(), ")");
    walkEnd_ = 0;
    return;
  }
  walkEnd_ = *size;
  walkNext();
}

void JamBase::walkNext() {
  walking_ = false;
  while (walkOffset_ < walkEnd_) {
    const auto offset = static_cast<uint32_t>(walkOffset_);
    if (!readHeaderAt(offset)) return;  // readProblem tells
    walkOffset_ += uint64_t{kJamFixedHeaderSize} + header_.subfieldLength;
    current_ = toSigned(header_.messageNumber);
    if (walkOffset_ > walkEnd_) {
      // Listed all the same: what was read of it can be shown.
      problem_ = describe("the subfields of the header at offset ", offset, " (#",
                          header_.messageNumber, ") run past the end of .JHR");
      walkEnd_ = 0;
      walking_ = true;
      return;
    }
    JamIndexEntry entry;
    // A header its entry marks as no message (addressee CRC FFFFFFFFh) is
    // a deleted one, left out unless the header says so itself.
    if (isDeleted() ||
        (indexEntry(current_, &entry) && entry.headerOffset == offset && entry.isMessage())) {
      walking_ = true;
      return;
    }
  }
}

bool JamBase::walkFound() { return walking_; }

ShortText JamBase::readProblem() { return problem_; }

MailType JamBase::getMailType() {
  if (attributeSet(jamattr::kTypeNet)) return MailType::kNet;
  if (attributeSet(jamattr::kTypeEcho)) return MailType::kEcho;
  return MailType::kLocal;
}

Result<uint32_t> JamBase::fileSize(AreaFile file) {
  switch (file) {
    case AreaFile::kHeaders: return sharedFileSize(hdrFile_);
    case AreaFile::kTexts: return sharedFileSize(txtFile_);
    case AreaFile::kIndex: return sharedFileSize(idxFile_);
  }
  return Status(errc::kInvalidParameter);
}

}  // namespace kelto
