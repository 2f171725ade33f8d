#include "msgbase/hudson/hudson_base.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "msgbase/check_problem.h"
#include "msgbase/hudson/hudson_base_check.h"
#include "shared/text_helpers.h"

namespace kelto {

using namespace hudson;

namespace {

constexpr size_t kBodyBytes = kMaxMessageBlocks * kTextBlockSize;  // 16384
constexpr int32_t kIndexBufferEntries = 250;
constexpr int32_t kToBufferEntries = 100;

// Above every 16-bit message number: where a forward scan leaves the current
// number when it runs off the end, so that a backward scan finds the last.
constexpr int32_t kPastLastNumber = 0x10000;

// The last user record whose LASTREAD.BBS offset a DOS file position can
// hold; a larger one would wrap onto another user's record.
constexpr int32_t kMaxUserRecord = 0x7FFFFFFF / static_cast<int32_t>(kLastReadSize) - 1;

enum EndSlot { kIdxEnd = 0, kToIdxEnd = 1, kTxtEnd = 2, kHdrEnd = 3 };

Status fileStatus() { return Status(lastFileError()); }

}  // namespace

std::unique_ptr<HudsonBase> HudsonBase::create(Files& files, System& system) {
  std::unique_ptr<HudsonBase> base(new (std::nothrow) HudsonBase(files, system));
  if (!base) return nullptr;
  base->body_.reset(new (std::nothrow) uint8_t[kBodyBytes]);
  base->idxBuf_.reset(new (std::nothrow) uint8_t[kIndexBufferEntries * kIndexEntrySize]);
  base->toBuf_.reset(new (std::nothrow) uint8_t[kToBufferEntries * kToIndexEntrySize]);
  if (!base->body_ || !base->idxBuf_ || !base->toBuf_) return nullptr;
  std::memset(base->body_.get(), 0, kBodyBytes);
  return base;
}

std::unique_ptr<MessageBase> createHudsonBase(Platform& platform) {
  return HudsonBase::create(platform.files, platform.system);
}

HudsonBase::HudsonBase(Files& files, System& system)
    : files_(files),
      system_(system),
      info_(files, system),
      txt_(files, system),
      hdr_(files, system),
      toIdx_(files, system),
      idx_(files, system),
      echoList_(files, system),
      netList_(files, system) {}

// A lock still held is given back with the counters it protected; the
// SharedFiles close whatever is still open.
HudsonBase::~HudsonBase() {
  if (locked_) unlockBase();
}

// --- Opening, creating, closing ---

void HudsonBase::setAreaPath(const ShortText& path) {
  board_ = static_cast<uint16_t>(textToLong(path.view().substr(0, 3)));
  // The directory is kept whole: a host path is often longer than the 50
  // characters a DOS path could have, and a cut one would name some other
  // directory.
  ShortText dir = path.view().substr(std::min<size_t>(3, path.length()));
  appendBackslash(dir);
  dir_ = dir;
  assignFile(idx_, pathOf(kIndexName));
  assignFile(toIdx_, pathOf(kToIndexName));
  assignFile(hdr_, pathOf(kHeaderName));
  assignFile(txt_, pathOf(kTextName));
  assignFile(info_, pathOf(kInfoName));
}

int HudsonBase::checkFiles() {
  int status = fileExists(files_, pathOf(kInfoName)) ? 0 : 1;
  for (const char* name : {kHeaderName, kTextName, kIndexName, kToIndexName}) {
    const bool present = fileExists(files_, pathOf(name));
    if ((!present && status == 0) || (present && status == 1)) status = 2;
  }
  if (status != 0) return status;
  if (fileSizeOf(files_, pathOf(kInfoName)) != static_cast<int32_t>(kInfoSize)) return 2;
  const int32_t headers = fileSizeOf(files_, pathOf(kHeaderName)) /
                          static_cast<int32_t>(kHeaderSize);
  if (fileSizeOf(files_, pathOf(kIndexName)) / static_cast<int32_t>(kIndexEntrySize) != headers ||
      fileSizeOf(files_, pathOf(kToIndexName)) / static_cast<int32_t>(kToIndexEntrySize) !=
          headers) {
    return 2;
  }
  return 0;
}

// A base that looks inconsistent may be one that another node is appending
// to (MSGHDR.BBS a record ahead of MSGIDX.BBS) or creating: look again while
// holding the lock, which both of them hold until they are done. An empty
// MSGINFO.BBS is a base being created whose maker has not taken the lock
// yet (it writes the whole record at once); wait for it.
int HudsonBase::recheckUnderLock() {
  for (uint16_t tries = 0; tries < shareRetryCount; ++tries) {
    if (!fileExists(files_, pathOf(kInfoName))) return 2;
    SharedFile info(files_, system_);
    setOpenMode(ModeReadWriteDenyNone);
    if (!assignFile(info, pathOf(kInfoName)) || !openShared(info, kInfoSize)) return 2;
    if (lockRegionWaiting(info, kLockOffset, kLockLength) != 0) return 2;
    const int status = checkFiles() == 0 || interruptedShape() ? 0 : 2;
    const int32_t infoSize = fileSizeOf(files_, pathOf(kInfoName));
    unlockRegion(info, kLockOffset, kLockLength);
    closeShared(info);
    if (status == 0) return 0;
    if (infoSize != 0) return 2;
    system_.sleepMs(lockRetryDelayMs);
  }
  return 2;
}

Status HudsonBase::open() {
  uint16_t result = 0;
  if (!open_) {
    int check = readOnly_ ? presentForReading() : checkFiles();
    if (check == 1) {
      if (readOnly_) return Status(errc::kFileNotFound);
      const Status created = createBase(100, 100);
      if (created.ok()) {
        check = 0;
      } else if (created.code() == errc::kFileExists) {
        check = 2;  // another node is creating it: look under the lock
      } else {
        return created;
      }
    }
    // What a killed save leaves is opened as it is; the next save mends it
    // under the lock.
    if (check == 2 && interruptedShape()) check = 0;
    if (check == 2) check = recheckUnderLock();
    if (check != 0) return Status(kInconsistent);

    setOpenMode(readOnly_ ? ModeReadDenyNone : ModeReadWriteDenyNone);
    SharedFile* files[] = {&idx_, &toIdx_, &txt_, &hdr_, &info_};
    const uint16_t sizes[] = {kIndexEntrySize, kToIndexEntrySize, kTextBlockSize, kHeaderSize,
                              kInfoSize};
    for (int i = 0; i < 5; ++i) {
      if (!openShared(*files[i], sizes[i])) result = lastFileError();
    }
  }
  if (result == 0) {
    uint8_t record[kInfoSize];
    uint16_t got = 0;
    if (!seekFile(info_, 0) || !readBlockShared(info_, record, kInfoSize, got) ||
        got != kInfoSize) {
      result = kInfoReadFailed;
    } else {
      infoRec_ = decodeInfo(record);
    }
  }
  open_ = result == 0;
  return Status(result);
}

Status HudsonBase::checkForSave() {
  if (!open_ || readOnly_) return Status(errc::kFileNotOpen);
  if (!lockBase()) return Status(kLockFailed);
  CheckProblems problems;
  Status checked = checkHudsonBase(*this, problems, CheckScope::kSave);
  std::string refusal = checked.ok() ? refusalText(problems) : std::string();
  // A refused base is told as /T and keltomsg check tell it: the whole
  // check runs for the reason, only then.
  if (!refusal.empty()) {
    CheckProblems all;
    checked = checkHudsonBase(*this, all);
    if (checked.ok() && !refusalText(all).empty()) refusal = refusalText(all);
  }
  releaseLock();
  if (!checked.ok()) return checked;
  if (refusal.empty()) return Status();
  problem_ = ShortText(refusal);
  return Status(kInconsistent);
}

Status HudsonBase::createBase(uint16_t, uint16_t) {
  if (readOnly_) return Status(errc::kAccessDenied);
  if (!dir_.empty() && !makeDirectoryPath(files_, dir_)) return Status(kInfoReadFailed);

  // Whoever makes MSGINFO.BBS makes the base; everyone else opens it.
  const Result<FileHandle> first = files_.createNew(pathOf(kInfoName));
  if (!first.ok()) return first.status();
  files_.close(*first).ignore();

  // A creation that fails takes back the files it made: an empty or short
  // MSGINFO.BBS left behind would have every later run refuse the base.
  const char* made[5] = {kInfoName};
  int madeCount = 1;
  SharedFile info(files_, system_);
  uint16_t result = 0;
  setOpenMode(ModeReadWriteDenyNone);
  if (!assignFile(info, pathOf(kInfoName)) || !openShared(info, kInfoSize)) {
    result = lastFileError();
  } else if (lockRegionWaiting(info, kLockOffset, kLockLength) != 0) {
    result = kLockFailed;
  } else {
    for (const char* name : {kIndexName, kToIndexName, kHeaderName, kTextName}) {
      const Result<FileHandle> file = files_.createNew(pathOf(name));
      if (file.ok()) {
        files_.close(*file).ignore();
        made[madeCount++] = name;
      } else if (file.code() != errc::kFileExists) {
        result = file.code();
        break;
      }
    }
    if (result == 0) {
      infoRec_ = HudsonInfo{};
      uint8_t record[kInfoSize];
      encodeInfo(infoRec_, record);
      if (!seekFile(info, 0) || !writeBlockShared(info, record, kInfoSize)) {
        result = lastFileError();
      }
    }
    unlockRegion(info, kLockOffset, kLockLength);
  }
  if (info.isOpen() && !closeShared(info) && result == 0) result = lastFileError();
  if (result != 0) {
    for (int i = 0; i < madeCount; ++i) files_.remove(pathOf(made[i])).ignore();
  }
  return Status(result);
}

bool HudsonBase::baseExists() { return checkFiles() != 1; }

Status HudsonBase::close() {
  if (!open_) return Status();
  if (locked_) unlockBase();
  uint16_t result = 0;
  for (SharedFile* file : {&idx_, &toIdx_, &txt_, &hdr_, &info_}) {
    if (file->isOpen() && !closeShared(*file) && result == 0) result = lastFileError();
  }
  open_ = false;
  return Status(result);
}

// --- The lock ---

bool HudsonBase::lockBase() {
  if (locked_) return true;
  if (lockRegionWaiting(info_, kLockOffset, kLockLength) != 0) return false;
  uint8_t record[kInfoSize];
  uint16_t got = 0;
  if (!seekFile(info_, 0) || !readBlockShared(info_, record, kInfoSize, got) || got != kInfoSize) {
    unlockRegion(info_, kLockOffset, kLockLength);
    return false;
  }
  infoRec_ = decodeInfo(record);
  locked_ = true;
  return true;
}

bool HudsonBase::unlockBase() {
  if (readOnly_) return unlockShared();
  if (!locked_) return true;
  uint8_t record[kInfoSize];
  encodeInfo(infoRec_, record);
  const bool written = seekFile(info_, 0) && writeBlockShared(info_, record, kInfoSize);
  const bool released = unlockRegion(info_, kLockOffset, kLockLength) == 0;
  locked_ = false;
  const bool committed = commitWritten().ok();
  return written && released && committed;
}

void HudsonBase::releaseLock() {
  unlockRegion(info_, kLockOffset, kLockLength);
  locked_ = false;
}

// --- Composing ---

void HudsonBase::beginNewMessage() {
  header_ = HudsonHeader{};
  header_.time = "00:00";
  header_.date = "00-00-00";
  header_.to = kBlankText;
  header_.from = kBlankText;
  header_.subject = kBlankText;
  std::memset(body_.get(), 0, kBodyBytes);
  block_ = 1;
  pos_ = 0;
  dropped_ = 0;
  echoed_ = false;
  lastWasCr_ = true;
}

uint64_t HudsonBase::maxReportBytes() const {
  return uint64_t{kMaxMessageBlocks} * kBlockTextLength;
}

uint64_t HudsonBase::composedBytes() const {
  const uint64_t kept = uint64_t{block_ - 1u} * kBlockTextLength + pos_;
  return kept + dropped_ + (lastWasCr_ ? 0 : 1);
}

void HudsonBase::setBit(uint8_t& field, uint8_t bit, bool on) {
  field = on ? static_cast<uint8_t>(field | bit) : static_cast<uint8_t>(field & ~bit);
}

void HudsonBase::setDest(const NetAddress& address) {
  header_.destZone = static_cast<uint8_t>(address.zone & 0xFF);
  header_.destNet = address.net;
  header_.destNode = address.node;
  destPoint_ = address.point;
  if (address.point != 0 && mailType_ == MailType::kNet) {
    writeLine("\x01TOPT " + longToText(address.point));
  }
}

void HudsonBase::setOrig(const NetAddress& address) {
  header_.origZone = static_cast<uint8_t>(address.zone & 0xFF);
  header_.origNet = address.net;
  header_.origNode = address.node;
  origPoint_ = address.point;
  if (address.point != 0 && mailType_ == MailType::kNet) {
    writeLine(
        "\x01"
        "FMPT " +
        longToText(address.point));
  }
}

void HudsonBase::setFrom(const ShortText& name) { header_.from = name.cut(kNameWidth); }
void HudsonBase::setTo(const ShortText& name) { header_.to = name.cut(kNameWidth); }
void HudsonBase::setSubject(const ShortText& subject) {
  header_.subject = subject.cut(kSubjectWidth);
}
void HudsonBase::setCost(uint16_t cost) { header_.cost = cost; }
void HudsonBase::setReplyTo(int32_t number) { header_.replyTo = static_cast<uint16_t>(number); }
void HudsonBase::setFirstReply(int32_t number) {
  header_.firstReply = static_cast<uint16_t>(number);
}

void HudsonBase::setDate(const ShortText& date) {
  std::string text = padLeft(date, '0', kDateWidth).str();
  text[2] = '-';
  text[5] = '-';
  header_.date = text;
}

void HudsonBase::setTime(const ShortText& time) {
  std::string text = padLeft(time, '0', kTimeWidth).str();
  text[2] = ':';
  header_.time = text;
}

void HudsonBase::setLocal(bool on) { setBit(header_.msgAttr, kMsgLocal, on); }
void HudsonBase::setReceived(bool on) { setBit(header_.msgAttr, kMsgReceived, on); }
void HudsonBase::setPrivate(bool on) { setBit(header_.msgAttr, kMsgPrivate, on); }
void HudsonBase::setCrash(bool on) { setBit(header_.netAttr, kNetCrash, on); }
void HudsonBase::setKillSent(bool on) { setBit(header_.netAttr, kNetKillSent, on); }
void HudsonBase::setSent(bool on) { setBit(header_.netAttr, kNetSent, on); }
void HudsonBase::setFileAttach(bool on) { setBit(header_.netAttr, kNetFileAttach, on); }
void HudsonBase::setReceiptRequest(bool on) { setBit(header_.netAttr, kNetReceiptRequest, on); }
void HudsonBase::setAuditRequest(bool on) { setBit(header_.netAttr, kNetAuditRequest, on); }
void HudsonBase::setReturnReceipt(bool on) { setBit(header_.netAttr, kNetReturnReceipt, on); }
void HudsonBase::setFileRequest(bool on) { setBit(header_.netAttr, kNetFileRequest, on); }

void HudsonBase::writeText(const ShortText& text) {
  for (size_t i = 0; i < text.length(); ++i) writeChar(text.byte(i));
}

// Reading a body to its end leaves the cursor behind the last block, and
// setTextPosition takes any value: writing and saving stay inside the body
// buffer all the same.
void HudsonBase::keepCursorInBody() {
  block_ = std::clamp<uint16_t>(block_, 1, kMaxMessageBlocks);
  pos_ = std::min<uint16_t>(pos_, kBlockTextLength);
}

void HudsonBase::writeChar(uint8_t c) {
  keepCursorInBody();
  if (c == 13) {
    lastWasCr_ = true;
  } else if (c != 10 && c != 141) {
    lastWasCr_ = false;
  }
  // Past the full buffer a character is counted, not kept: such a body is
  // refused whole (kReportTooLong).
  if (block_ >= kMaxMessageBlocks && pos_ >= kBlockTextLength) {
    ++dropped_;
    return;
  }
  if (pos_ >= kBlockTextLength) {
    body_[(block_ - 1) * kTextBlockSize] = kBlockTextLength;
    ++block_;
    pos_ = 0;
  }
  ++pos_;
  body_[(block_ - 1) * kTextBlockSize + pos_] = c;
}

void HudsonBase::writeLine(const ShortText& text) {
  writeText(text);
  writeChar(13);
}

void HudsonBase::setMailType(MailType type) { mailType_ = type; }
void HudsonBase::setEchoed(bool on) { echoed_ = on; }

// --- Saving ---

Status HudsonBase::seekAllToEnd() {
  SharedFile* files[] = {&idx_, &toIdx_, &txt_, &hdr_};
  const uint32_t sizes[] = {kIndexEntrySize, kToIndexEntrySize, kTextBlockSize, kHeaderSize};
  for (int i = 0; i < 4; ++i) {
    const Result<uint32_t> size = sharedFileSize(*files[i]);
    if (!size.ok()) return size.status();
    ends_[i].bytes = *size;
    ends_[i].records = *size / sizes[i];
    if (!seekFile(*files[i], ends_[i].records * sizes[i])) return fileStatus();
  }
  return Status();
}

Status HudsonBase::seekRecord(uint32_t headerIndex) {
  if (!seekFile(idx_, headerIndex * kIndexEntrySize) ||
      !seekFile(toIdx_, headerIndex * kToIndexEntrySize) ||
      !seekFile(hdr_, headerIndex * kHeaderSize)) {
    return fileStatus();
  }
  return Status();
}

// The appends of a new message, at the positions seekAllToEnd left, text
// first: a header only ever points at text that is there, and the index
// entry that readers go by comes last of the three records.
Status HudsonBase::writeRecordSet() {
  if (!writeBlockShared(txt_, body_.get(),
                        static_cast<uint16_t>(header_.numBlocks * kTextBlockSize))) {
    return fileStatus();
  }
  uint8_t header[kHeaderSize];
  encodeHeader(header_, header);
  if (!writeBlockShared(hdr_, header, kHeaderSize)) return fileStatus();
  uint8_t to[kToIndexEntrySize];
  encodeToIndexEntry(header_.to, to);
  if (!writeBlockShared(toIdx_, to, kToIndexEntrySize)) return fileStatus();
  uint8_t entry[kIndexEntrySize];
  encodeIndexEntry(HudsonIndexEntry{header_.msgNum, header_.board}, entry);
  if (!writeBlockShared(idx_, entry, kIndexEntrySize)) return fileStatus();
  return Status();
}

// Puts the base back as it was before a failed save: the appended records
// are cut off, an export entry is taken back (a file the save created is
// removed), MSGINFO.BBS gets its old record when its rewrite failed half-way,
// and the counters in memory are the ones read under the lock.
void HudsonBase::rollBack(const HudsonInfo& before, bool infoWritten, int32_t exportSize,
                          const ShortText& exportName) {
  SharedFile* files[] = {&idx_, &toIdx_, &txt_, &hdr_};
  for (int i = 0; i < 4; ++i) {
    if (files[i]->isOpen()) files_.truncate(files[i]->handle(), ends_[i].bytes).ignore();
  }
  if (!exportName.empty()) {
    SharedFile& list = exportList(exportName);
    if (exportSize < 0) {
      if (list.isOpen()) closeShared(list);
      if (fileExists(files_, pathOf(exportName.str().c_str()))) {
        files_.remove(pathOf(exportName.str().c_str())).ignore();
      }
    } else if (list.isOpen()) {
      files_.truncate(list.handle(), static_cast<uint64_t>(exportSize)).ignore();
    }
  }
  if (infoWritten) {
    uint8_t record[kInfoSize];
    encodeInfo(before, record);
    if (seekFile(info_, 0)) writeBlockShared(info_, record, kInfoSize);
  }
  infoRec_ = before;
}

SharedFile& HudsonBase::exportList(const ShortText& name) {
  return name == kNetMailName ? netList_ : echoList_;
}

// The body's last line ended, its block count and the length byte of its
// last block.
void HudsonBase::finishBody() {
  keepCursorInBody();
  if (!lastWasCr_) writeChar(13);
  header_.numBlocks = block_;
  body_[(block_ - 1) * kTextBlockSize] = static_cast<uint8_t>(pos_);
}

// The header fields that a save sets: the bits of its type and the board.
void HudsonBase::stampHeader() {
  switch (mailType_) {
    case MailType::kLocal:
      header_.msgAttr &= static_cast<uint8_t>(~(kMsgNetPending | kMsgNetmail | kMsgEchoPending));
      break;
    case MailType::kEcho:
      header_.msgAttr &= static_cast<uint8_t>(~(kMsgNetPending | kMsgNetmail));
      if (echoed_) header_.msgAttr |= kMsgEchoPending;
      break;
    case MailType::kNet:
      header_.msgAttr &= static_cast<uint8_t>(~kMsgEchoPending);
      header_.msgAttr |= kMsgNetmail;
      if (echoed_) header_.msgAttr |= kMsgNetPending;
      break;
  }
  header_.board = static_cast<uint8_t>(board_);
}

// Other nodes may have filled the text file since it was measured before
// the lock; a first block beyond 16 bits would point into some other
// message. The new number must not reach FFFFh (the mark of a deleted
// message) nor wrap to 0, the header index must fit the 16-bit export
// lists, and no count may wrap to 0.
Status HudsonBase::numberingProblem() const {
  if (ends_[kTxtEnd].records > kMaxTextBlocks) return Status(kTextFileFull);
  if (infoRec_.highMsg >= kLastMsgNumber || ends_[kHdrEnd].records > 0xFFFF) {
    return Status(kNumbersExhausted);
  }
  if (infoRec_.totalMsgs == 0xFFFF || infoRec_.boardCounts[board_ - 1] == 0xFFFF) {
    return Status(kCounterFull);
  }
  return Status();
}

// The message's place at the ends of the files, and its number and counts
// in the info record.
void HudsonBase::giveNumber() {
  header_.startBlock = static_cast<uint16_t>(ends_[kTxtEnd].records);
  location_ = ends_[kHdrEnd].records;
  ++infoRec_.highMsg;
  header_.msgNum = infoRec_.highMsg;
  // A lowest number above the new one (left by another program) would hide
  // the new message from readers that start at the lowest.
  if (infoRec_.lowMsg > header_.msgNum) infoRec_.lowMsg = header_.msgNum;
  ++infoRec_.totalMsgs;
  ++infoRec_.boardCounts[board_ - 1];
  currentNumber_ = header_.msgNum;
}

// The export entry of echomail or netmail that waits to be exported; the
// list's name and former size (-1: none written) go to `exportName` and
// `exportSize` for a roll-back.
Status HudsonBase::listForExport(ShortText& exportName, int32_t& exportSize) {
  if (!echoed_ || mailType_ == MailType::kLocal) return Status();
  exportName = mailType_ == MailType::kEcho ? kEchoMailName : kNetMailName;
  exportSize = fileSizeOf(files_, pathOf(exportName.str().c_str()));
  return appendExportEntry(exportName, static_cast<uint16_t>(location_));
}

// From here the message is in the base. A lock that cannot be given back
// is given back when the base is closed; a commit that fails is told, and
// the message, which readers meet, must not be saved again.
Status HudsonBase::endSave(bool wasLocked) {
  Status result;
  commitDue_ = true;
  if (!wasLocked) {
    locked_ = false;
    unlockRegion(info_, kLockOffset, kLockLength);
    result = commitWritten();
  }
  savedUnconfirmed_ = !result.ok();
  return result;
}

Status HudsonBase::saveNewMessage() {
  savedUnconfirmed_ = false;
  if (readOnly_) return Status(errc::kAccessDenied);
  mendNote_.clear();
  if (!open_) return Status(errc::kFileNotOpen);
  // The info record counts boards 1..200 only.
  if (board_ < 1 || board_ > kBoardCount) return Status(kBadBoard);
  // A body cut to what the buffer holds would be saved as if it were whole.
  if (composedBytes() > maxReportBytes()) return Status(kReportTooLong);

  const Result<uint32_t> textSize = sharedFileSize(txt_);
  if (!textSize.ok()) return textSize.status();
  if (*textSize / kTextBlockSize > kMaxTextBlocks) return Status(kTextFileFull);

  finishBody();
  stampHeader();
  const bool wasLocked = locked_;
  if (!wasLocked && !lockBase()) return Status(kLockFailed);

  Status result = mendInterruptedSave();
  if (result.ok()) result = seekAllToEnd();
  if (result.ok()) result = numberingProblem();
  if (!result.ok()) {
    for (FileEnd& end : ends_) end = FileEnd{};
    if (!wasLocked) releaseLock();
    return result;
  }
  const HudsonInfo before = infoRec_;
  giveNumber();
  result = writeRecordSet();
  ShortText exportName;
  int32_t exportSize = -1;
  if (result.ok()) result = listForExport(exportName, exportSize);

  // MSGINFO.BBS last: until it is rewritten, the new message is a complete
  // record set that the next save counts if this one is killed.
  bool infoWritten = false;
  if (result.ok() && !wasLocked) {
    uint8_t record[kInfoSize];
    encodeInfo(infoRec_, record);
    infoWritten = true;
    if (!seekFile(info_, 0) || !writeBlockShared(info_, record, kInfoSize)) result = fileStatus();
  }
  if (!result.ok()) {
    rollBack(before, infoWritten, exportSize, exportName);
    if (!wasLocked) releaseLock();
    return result;
  }
  return endSave(wasLocked);
}

// One commit per file a save wrote, once the lock is given back: other
// programs read the new message from the page cache at once, and none of
// them waits for the disk.
Status HudsonBase::commitWritten() {
  if (!commitDue_) return {};
  commitDue_ = false;
  // The export lists are open only when the save added to them.
  const uint16_t failure =
      commitFiles({&txt_, &hdr_, &toIdx_, &idx_, &info_, &echoList_, &netList_});
  for (SharedFile* list : {&echoList_, &netList_}) {
    if (list->isOpen()) closeShared(*list);
  }
  return Status(failure);
}

ShortText HudsonBase::mendNote() const { return mendNote_; }

// The list stays open until the save's commits (commitWritten).
Status HudsonBase::appendExportEntry(const ShortText& name, uint16_t headerIndex) {
  if (readOnly_) return Status(errc::kAccessDenied);
  SharedFile& file = exportList(name);
  if (!file.isOpen()) {
    if (!assignFile(file, pathOf(name.str().c_str()))) return fileStatus();
    if (!openOrCreateShared(file, kExportEntrySize)) return fileStatus();
  }
  const Result<uint32_t> size = sharedFileSize(file);
  if (!size.ok()) return size.status();
  uint8_t entry[kExportEntrySize];
  putLe16(entry, headerIndex);
  if (!seekFile(file, *size / kExportEntrySize * kExportEntrySize) ||
      !writeBlockShared(file, entry, kExportEntrySize)) {
    return fileStatus();
  }
  return Status();
}

// --- Reading ---

void HudsonBase::readHeader() {
  problem_.clear();
  origPoint_ = 0;
  destPoint_ = 0;
  Status status = seekRecord(location_);
  if (status.ok()) {
    uint8_t record[kHeaderSize];
    uint16_t got = 0;
    if (!readBlockShared(hdr_, record, kHeaderSize, got)) {
      status = fileStatus();
    } else if (got != kHeaderSize) {
      status = Status(errc::kReadPastEnd);
    } else {
      header_ = decodeHeader(record);
      currentNumber_ = header_.msgNum;
    }
  }
  readStatus_ = status.code();
}

void HudsonBase::loadText() {
  const uint16_t wanted = std::min<uint16_t>(header_.numBlocks, kMaxMessageBlocks);
  loadedBlocks_ = 0;
  block_ = 1;
  pos_ = 1;
  eot_ = false;
  carry_.clear();
  wrapped_ = false;
  readStatus_ = 0;
  problem_.clear();
  if (!seekFile(txt_, static_cast<uint32_t>(header_.startBlock) * kTextBlockSize)) {
    readStatus_ = kTextSeekFailed;
    return;
  }
  uint16_t got = 0;
  if (!readBlockShared(txt_, body_.get(), static_cast<uint16_t>(wanted * kTextBlockSize), got)) {
    readStatus_ = lastFileError();
    return;
  }
  loadedBlocks_ = static_cast<uint16_t>(got / kTextBlockSize);
  if (loadedBlocks_ < wanted) readStatus_ = kShortText;
}

uint8_t HudsonBase::readChar() {
  while (!eot_) {
    if (block_ > loadedBlocks_) {
      eot_ = true;
      break;
    }
    const uint8_t* block = body_.get() + (block_ - 1) * kTextBlockSize;
    if (pos_ > block[0]) {
      ++block_;
      pos_ = 1;
      continue;
    }
    return block[pos_++];
  }
  return 0;
}

bool HudsonBase::peekChar(uint8_t& c) {
  const uint16_t block = block_;
  const uint16_t pos = pos_;
  const bool eot = eot_;
  do {
    c = readChar();
  } while (!eot_ && (c == 0 || c == 10 || c == 141));
  const bool got = !eot_;
  block_ = block;
  pos_ = pos;
  eot_ = eot;
  return got;
}

bool HudsonBase::endOfText() { return eot_ && carry_.empty(); }

ShortText HudsonBase::readLine(uint8_t maxLength) {
  const size_t width = maxLength == 0 ? 1 : maxLength;
  if (carry_.length() >= width) {  // a word carried over from a wider line
    const ShortText line = carry_.cut(width);
    carry_ = carry_.view().substr(width);
    wrapped_ = true;
    return line;
  }
  ShortText line = carry_;
  carry_.clear();
  bool dropBlank = wrapped_ && line.empty();
  wrapped_ = false;
  for (;;) {
    const uint8_t c = readChar();
    if (eot_) return line;
    // A zero byte is no text: writers pad the last block with it.
    if (c == 0 || c == 10 || c == 141) continue;
    if (c == 13) return line;
    if (dropBlank) {
      dropBlank = false;
      if (c == ' ') continue;
    }
    line += static_cast<char>(c);
    if (line.length() < width) continue;

    // The line is full: a CR right behind it ends it as usual; a blank or
    // the end of the body behind it ends it without cutting a word.
    uint8_t next = 0;
    if (!peekChar(next)) return line;
    if (next == 13) {
      while (!eot_ && readChar() != 13) {
      }
      return line;
    }
    wrapped_ = true;
    if (next == ' ' || line.back() == ' ') return line;
    const size_t blank = line.view().rfind(' ');
    if (blank != std::string_view::npos) {
      carry_ = line.view().substr(blank + 1);
      line = line.cut(blank + 1);
    }
    return line;
  }
}

bool HudsonBase::lastLineWrapped() { return wrapped_; }

// --- Header getters ---

ShortText HudsonBase::getFrom() { return header_.from; }
ShortText HudsonBase::getTo() { return header_.to; }
ShortText HudsonBase::getSubject() { return header_.subject; }
uint16_t HudsonBase::getCost() { return header_.cost; }
ShortText HudsonBase::getDate() { return header_.date; }
ShortText HudsonBase::getTime() { return header_.time; }
int32_t HudsonBase::getReplyTo() { return header_.replyTo; }
int32_t HudsonBase::getFirstReply() { return header_.firstReply; }
int32_t HudsonBase::getMsgNumber() { return currentNumber_; }

void HudsonBase::getOrig(NetAddress& address) {
  address = NetAddress{header_.origZone, header_.origNet, header_.origNode, origPoint_};
}

void HudsonBase::getDest(NetAddress& address) {
  address = NetAddress{header_.destZone, header_.destNet, header_.destNode, destPoint_};
}

bool HudsonBase::isLocal() { return header_.msgAttr & kMsgLocal; }
bool HudsonBase::isCrash() { return header_.netAttr & kNetCrash; }
bool HudsonBase::isKillSent() { return header_.netAttr & kNetKillSent; }
bool HudsonBase::isSent() { return header_.netAttr & kNetSent; }
bool HudsonBase::isFileAttach() { return header_.netAttr & kNetFileAttach; }
bool HudsonBase::isReceiptRequest() { return header_.netAttr & kNetReceiptRequest; }
bool HudsonBase::isAuditRequest() { return header_.netAttr & kNetAuditRequest; }
bool HudsonBase::isReturnReceipt() { return header_.netAttr & kNetReturnReceipt; }
bool HudsonBase::isFileRequest() { return header_.netAttr & kNetFileRequest; }
bool HudsonBase::isReceived() { return header_.msgAttr & kMsgReceived; }
bool HudsonBase::isPrivate() { return header_.msgAttr & kMsgPrivate; }
bool HudsonBase::isDeleted() { return header_.msgAttr & kMsgDeleted; }
bool HudsonBase::isEchoed() { return echoed_; }

int32_t HudsonBase::getMsgLocation() { return static_cast<int32_t>(location_); }
void HudsonBase::setMsgLocation(int32_t location) {
  location_ = static_cast<uint32_t>(location) & 0xFFFF;
}

uint16_t HudsonBase::getBoard() { return header_.board; }

int32_t HudsonBase::getTextPosition() { return block_ * 65536 + pos_; }
void HudsonBase::setTextPosition(int32_t position) {
  block_ = static_cast<uint16_t>(static_cast<uint32_t>(position) >> 16);
  pos_ = static_cast<uint16_t>(position & 0xFFFF);
  keepCursorInBody();
}

// --- Seeks over MSGIDX.BBS ---

// The index entry at `record`, reading 250 entries around it when the
// buffer does not hold it (starting at it going forward, ending at it going
// backward). False past the end of the index or when the read fails.
bool HudsonBase::indexEntryAt(int32_t record, bool forward, HudsonIndexEntry& entry) {
  if (record < 0) return false;
  if (record < idxFirst_ || record >= idxFirst_ + idxCount_) {
    idxFirst_ = forward ? record : std::max(0, record - (kIndexBufferEntries - 1));
    idxCount_ = 0;
    uint16_t got = 0;
    if (!seekFile(idx_, static_cast<uint32_t>(idxFirst_) * kIndexEntrySize) ||
        !readBlockShared(idx_, idxBuf_.get(), kIndexBufferEntries * kIndexEntrySize, got)) {
      readStatus_ = kIndexReadFailed;
      return false;
    }
    idxCount_ = got / static_cast<int32_t>(kIndexEntrySize);
    if (record >= idxFirst_ + idxCount_) return false;
  }
  entry = decodeIndexEntry(idxBuf_.get() + (record - idxFirst_) * kIndexEntrySize);
  return true;
}

void HudsonBase::seekFirst(int32_t number) {
  idxFirst_ = 0;
  idxCount_ = 0;  // read the index afresh
  scanRecord_ = -1;
  currentNumber_ = number - 1;
  seekNext();
}

void HudsonBase::seekNext() {
  HudsonIndexEntry entry;
  for (int32_t record = scanRecord_ + 1;; ++record) {
    if (!indexEntryAt(record, true, entry)) {
      notFound_ = true;
      scanRecord_ = record;
      currentNumber_ = kPastLastNumber;
      return;
    }
    if (entry.board == board_ && entry.msgNum != kDeletedNumber && entry.msgNum > currentNumber_) {
      notFound_ = false;
      scanRecord_ = record;
      currentNumber_ = entry.msgNum;
      location_ = static_cast<uint32_t>(record);
      return;
    }
  }
}

void HudsonBase::seekPrior() {
  HudsonIndexEntry entry;
  for (int32_t record = scanRecord_ - 1; record >= 0; --record) {
    if (!indexEntryAt(record, false, entry)) break;
    if (entry.board == board_ && entry.msgNum != kDeletedNumber && entry.msgNum < currentNumber_) {
      notFound_ = false;
      scanRecord_ = record;
      currentNumber_ = entry.msgNum;
      location_ = static_cast<uint32_t>(record);
      return;
    }
  }
  notFound_ = true;
  scanRecord_ = -1;
  currentNumber_ = 0;
}

bool HudsonBase::seekFound() { return !notFound_; }

int32_t HudsonBase::getHighMsgNumber() { return infoRec_.highMsg; }

// --- The addressee search over MSGTOIDX.BBS ---

bool HudsonBase::toEntryAt(int32_t record, ShortText& name) {
  if (record < toFirst_ || record >= toFirst_ + toCount_) {
    toFirst_ = record;
    toCount_ = 0;
    uint16_t got = 0;
    if (!seekFile(toIdx_, static_cast<uint32_t>(record) * kToIndexEntrySize) ||
        !readBlockShared(toIdx_, toBuf_.get(), kToBufferEntries * kToIndexEntrySize, got)) {
      readStatus_ = lastFileError();
      return false;
    }
    toCount_ = got / static_cast<int32_t>(kToIndexEntrySize);
    if (record >= toFirst_ + toCount_) return false;
  }
  name = decodeToIndexEntry(toBuf_.get() + (record - toFirst_) * kToIndexEntrySize);
  return true;
}

void HudsonBase::findAddressedFirst(const ShortText& name, const ShortText& alias) {
  searchName_ = stripBoth(upperCaseAscii(name), ' ').cut(kNameWidth);
  searchAlias_ = stripBoth(upperCaseAscii(alias), ' ').cut(kNameWidth);
  toFirst_ = 0;
  toCount_ = 0;
  toRecord_ = -1;
  findAddressedNext();
}

void HudsonBase::findAddressedNext() {
  toFound_ = false;
  ShortText entry;
  while (toEntryAt(++toRecord_, entry)) {
    const ShortText upper = upperCaseAscii(entry);
    const bool match = (!searchName_.empty() && upper == searchName_) ||
                       (!searchAlias_.empty() && upper == searchAlias_);
    if (!match) continue;
    location_ = static_cast<uint32_t>(toRecord_);
    readHeader();
    if (readStatus_ == 0 && !isReceived()) {
      toFound_ = true;
      return;
    }
  }
}

bool HudsonBase::findAddressedFound() { return toFound_; }

// --- Changing stored messages ---

void HudsonBase::rewriteHeader() {
  if (readOnly_) {
    readStatus_ = errc::kAccessDenied;
    return;
  }
  Status status = seekRecord(location_);
  if (status.ok()) {
    uint8_t header[kHeaderSize];
    encodeHeader(header_, header);
    ShortText name = header_.to;
    if (header_.msgAttr & kMsgReceived) name = kReceivedName;
    if (header_.msgAttr & kMsgDeleted) name = kDeletedName;
    uint8_t to[kToIndexEntrySize];
    encodeToIndexEntry(name, to);
    uint8_t entry[kIndexEntrySize];
    const uint16_t number = (header_.msgAttr & kMsgDeleted) ? kDeletedNumber : header_.msgNum;
    encodeIndexEntry(HudsonIndexEntry{number, header_.board}, entry);
    if (!writeBlockShared(hdr_, header, kHeaderSize) ||
        !writeBlockShared(toIdx_, to, kToIndexEntrySize) ||
        !writeBlockShared(idx_, entry, kIndexEntrySize)) {
      status = fileStatus();
    }
  }
  readStatus_ = status.code();
}

void HudsonBase::deleteMessage() {
  if (readOnly_) {
    readStatus_ = errc::kAccessDenied;
    return;
  }
  if (!lockBase()) {
    readStatus_ = kLockFailed;
    return;
  }
  readHeader();
  if (readStatus_ == 0) {
    if (!(header_.msgAttr & kMsgDeleted)) {
      if (infoRec_.totalMsgs > 0) --infoRec_.totalMsgs;
      if (header_.board >= 1 && header_.board <= kBoardCount &&
          infoRec_.boardCounts[header_.board - 1] > 0) {
        --infoRec_.boardCounts[header_.board - 1];
      }
    }
    header_.msgAttr |= kMsgDeleted;
    rewriteHeader();
  }
  const uint16_t status = readStatus_;
  if (!unlockBase()) {
    readStatus_ = kLockFailed;
  } else {
    readStatus_ = status;
  }
}

int32_t HudsonBase::countMessages() {
  uint8_t record[kInfoSize];
  if (readFileBlock(files_, pathOf(kInfoName), record, kInfoSize, 0) != 0) return 0;
  if (board_ < 1 || board_ > kBoardCount) return 0;
  return decodeInfo(record).boardCounts[board_ - 1];
}

// --- Last-read records ---

void HudsonBase::readLastReadRecord(int32_t userRecord,
                                    std::array<uint16_t, kBoardCount>& numbers) {
  numbers.fill(0);
  if (userRecord < 0 || userRecord > kMaxUserRecord) return;
  uint8_t record[kLastReadSize];
  if (readFileBlock(files_, pathOf(kLastReadName), record, kLastReadSize,
                    static_cast<uint32_t>(userRecord) * kLastReadSize) != 0) {
    return;
  }
  for (size_t i = 0; i < kBoardCount; ++i) numbers[i] = getLe16(record + 2 * i);
}

int32_t HudsonBase::getLastRead(int32_t userRecord) {
  if (board_ < 1 || board_ > kBoardCount) return 0;
  std::array<uint16_t, kBoardCount> numbers;
  readLastReadRecord(userRecord, numbers);
  return numbers[board_ - 1];
}

void HudsonBase::setLastRead(int32_t userRecord, int32_t value) {
  if (readOnly_) {
    readStatus_ = errc::kAccessDenied;
    return;
  }
  if (userRecord < 0 || userRecord > kMaxUserRecord || board_ < 1 || board_ > kBoardCount) {
    return;
  }
  const ShortText path = pathOf(kLastReadName);
  const uint32_t offset = static_cast<uint32_t>(userRecord) * kLastReadSize;
  uint16_t code = extendFile(files_, path, offset + kLastReadSize);
  uint8_t record[kLastReadSize];
  if (code == 0) code = readFileBlock(files_, path, record, kLastReadSize, offset);
  if (code == 0) {
    putLe16(record + 2 * (board_ - 1), static_cast<uint16_t>(value));
    code = writeFileBlock(files_, path, record, kLastReadSize, offset);
  }
  readStatus_ = code;
}

// --- Other operations of its own ---

int32_t HudsonBase::indexRecordCount() {
  if (dir_.empty()) return 0;
  const int32_t size = fileSizeOf(files_, pathOf(kIndexName));
  return size < 0 ? 0 : size / static_cast<int32_t>(kIndexEntrySize);
}

uint16_t HudsonBase::getTotalMessages() { return infoRec_.totalMsgs; }

int32_t HudsonBase::getLowMsgNumber() { return infoRec_.lowMsg; }

void HudsonBase::scanHighestPerBoard(std::array<uint16_t, kBoardCount>& numbers) {
  std::array<uint16_t, kBoardCount> lowest;
  scanNumberRanges(lowest, numbers);
}

void HudsonBase::scanNumberRanges(std::array<uint16_t, kBoardCount>& lowest,
                                  std::array<uint16_t, kBoardCount>& highest) {
  lowest.fill(0);
  highest.fill(0);
  std::array<bool, kBoardCount> seen{};
  SharedFile file(files_, system_);
  setOpenMode(ModeReadDenyNone);
  if (!assignFile(file, pathOf(kIndexName)) || !openShared(file, kIndexEntrySize)) return;
  uint8_t buffer[kIndexBufferEntries * kIndexEntrySize];
  for (;;) {
    uint16_t got = 0;
    if (!readBlockShared(file, buffer, sizeof buffer, got) || got < kIndexEntrySize) break;
    for (uint16_t at = 0; at + kIndexEntrySize <= got; at += kIndexEntrySize) {
      const HudsonIndexEntry entry = decodeIndexEntry(buffer + at);
      if (entry.msgNum == kDeletedNumber || entry.board < 1 || entry.board > kBoardCount) continue;
      const size_t board = entry.board - 1;
      lowest[board] = seen[board] ? std::min(lowest[board], entry.msgNum) : entry.msgNum;
      highest[board] = std::max(highest[board], entry.msgNum);
      seen[board] = true;
    }
    if (got < sizeof buffer) break;
  }
  closeShared(file);
}

// --- Reading without changing anything ---

int HudsonBase::presentForReading() {
  for (const char* name : {kInfoName, kHeaderName, kIndexName, kToIndexName, kTextName}) {
    if (!fileExists(files_, pathOf(name))) {
      problem_ = describe(upperCaseAscii(name), " is missing");
      return 1;
    }
  }
  return 0;
}

Status HudsonBase::openReadOnly() {
  readOnly_ = true;
  problem_.clear();
  const Status opened = open();
  if (opened.code() == kInfoReadFailed) {
    problem_ = "MSGINFO.BBS holds no whole info record (406 bytes)";
  } else if (!opened.ok() && problem_.empty()) {
    problem_ = describe("the files of the base cannot be opened (code ", opened.code(), ")");
  }
  return opened;
}

// A reader's lock protected nothing that is to be written back.
bool HudsonBase::unlockShared() {
  if (!locked_) return true;
  locked_ = false;
  return unlockRegion(info_, kLockOffset, kLockLength) == 0;
}

void HudsonBase::walkFirst() {
  problem_.clear();
  walking_ = false;
  walkRecord_ = -1;
  walkEnd_ = 0;
  walkTail_ = 0;
  const Result<uint32_t> size = sharedFileSize(hdr_);
  if (!size.ok()) {
    problem_ = describe("MSGHDR.BBS cannot be read (code ", size.code(), ")");
    return;
  }
  walkEnd_ = static_cast<int32_t>(*size / kHeaderSize);
  walkTail_ = *size % kHeaderSize;
  walkNext();
}

void HudsonBase::walkNext() {
  walking_ = false;
  while (++walkRecord_ < walkEnd_) {
    location_ = static_cast<uint32_t>(walkRecord_);
    readHeader();
    if (readStatus_ != 0) return;  // readProblem tells
    if (header_.board == board_) {
      walking_ = true;
      return;
    }
  }
  walkRecord_ = walkEnd_;
  if (walkTail_ != 0) {
    problem_ = describe("MSGHDR.BBS ends in ", walkTail_,
                        " bytes of a header cut short, after header ", walkEnd_ - 1);
  }
}

bool HudsonBase::walkFound() { return walking_; }

ShortText HudsonBase::readProblem() {
  if (!problem_.empty() || readStatus_ == 0) return problem_;
  switch (readStatus_) {
    case errc::kReadPastEnd: return describe("MSGHDR.BBS ends before header ", location_);
    case kShortText:
      return describe("header ", location_, " (#", header_.msgNum, "): its text blocks ",
                      header_.startBlock, " to ", header_.startBlock + header_.numBlocks - 1,
                      " go past the end of MSGTXT.BBS");
    case kTextSeekFailed:
      return describe("header ", location_, " (#", header_.msgNum,
                      "): MSGTXT.BBS cannot be read at block ", header_.startBlock);
    case kIndexReadFailed: return "MSGIDX.BBS cannot be read";
    default: return describe("header ", location_, " cannot be read (code ", readStatus_, ")");
  }
}

MailType HudsonBase::getMailType() {
  if (header_.msgAttr & kMsgNetmail) return MailType::kNet;
  if (header_.msgAttr & kMsgEchoPending) return MailType::kEcho;
  return MailType::kLocal;
}

Result<uint32_t> HudsonBase::fileSize(BaseFile file) {
  switch (file) {
    case BaseFile::kInfo: return sharedFileSize(info_);
    case BaseFile::kHeaders: return sharedFileSize(hdr_);
    case BaseFile::kIndex: return sharedFileSize(idx_);
    case BaseFile::kToIndex: return sharedFileSize(toIdx_);
    case BaseFile::kText: return sharedFileSize(txt_);
  }
  return Status(errc::kInvalidParameter);
}

bool HudsonBase::readIndexEntry(int32_t record, HudsonIndexEntry& entry) {
  readStatus_ = 0;
  return indexEntryAt(record, true, entry);
}

bool HudsonBase::readToIndexEntry(int32_t record, ShortText& name) {
  readStatus_ = 0;
  return record >= 0 && toEntryAt(record, name);
}

Status HudsonBase::forEachExportEntry(ExportList list, uint32_t& strayBytes,
                                      const std::function<void(uint32_t, uint16_t)>& visit) {
  strayBytes = 0;
  const ShortText path = pathOf(list == ExportList::kEchoMail ? kEchoMailName : kNetMailName);
  if (!fileExists(files_, path)) return Status(errc::kFileNotFound);
  SharedFile file(files_, system_);
  setOpenMode(ModeReadDenyNone);
  if (!assignFile(file, path) || !openShared(file, kExportEntrySize)) return fileStatus();
  uint8_t buffer[1024];
  uint32_t position = 0;
  for (;;) {
    uint16_t got = 0;
    if (!readBlockShared(file, buffer, sizeof buffer, got)) return fileStatus();
    const uint16_t whole = static_cast<uint16_t>(got - got % kExportEntrySize);
    for (uint16_t at = 0; at < whole; at += kExportEntrySize)
      visit(position++, getLe16(buffer + at));
    if (got < sizeof buffer) {
      strayBytes = got % kExportEntrySize;
      break;
    }
  }
  closeShared(file);
  return Status();
}

}  // namespace kelto
