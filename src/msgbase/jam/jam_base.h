// JamBase: the MessageBase over a JAM message area (jam_format.h).
//
// The area is named by its base path without extension (C:\MAIL\AREA or
// /srv/mail/AREA); the files are that path with .jhr, .jdt, .jdx and .jlr.
// Names of existing files are matched case-blind by the platform, so an area
// made by a DOS tosser (AREA.JHR) is found as well; files this store creates
// get the lower-case extensions. The base name keeps the case it was given.
//
// Composing keeps everything in memory until saveNewMessage: the header with
// its subfields in one 76 + 4000-byte buffer, the body in a 4000-byte buffer;
// a longer body moves to a spill file, a work file in the area's own
// directory (Files::createWorkFile: unnamed where the file system allows),
// closed and, when it has a name, removed again by the save (whatever its
// outcome), by beginNewMessage and by the destructor. Control lines handed
// to writeKludge become subfields, not body text.
//
// Updates are serialised with other programs through a lock on byte 0 of
// .JHR, taken with up to 150 tries 100 ms apart; the base header is re-read
// under the lock and written back before it is released. A save appends
// text, header and index entry and raises the counters under one lock; when
// a step fails, the three files are cut back to their former lengths and the
// counters stay as they were. A save killed after its index entry but
// before the counters leaves them one behind; the next save brings them in
// line, looking at the last message only (doc/formats/jam.md, "Mending"),
// and tells it through mendNote(). Each file a save wrote is committed once,
// after the lock is given back.
//
// Codes: 0 success; 2 an area file is missing (open); 5 the lock could not
// be taken (saveNewMessage, checkForSave); 5004 the area's check found
// damage no save mends (checkForSave; saveNewMessage, for a header behind
// the index whose subfields do not fit in it, readProblem saying which);
// 5002 the next number would pass 7FFFFFFFh
// (kLastMsgNumber) or be 0, 5003 the active or modification counter is FFFFFFFFh (saveNewMessage);
// 80 the area exists already (createBase, which
// leaves it alone); 87 a save of a body that is not a composition (the text
// counter moved by setTextPosition); 100 a .JHR shorter than its base header
// (open); 103 a save after readHeader or loadText without beginNewMessage
// (both reuse the composing buffers), or of a long body whose spill file an
// earlier save has disposed of; 5000 a .JHR without
// the JAM signature (open); otherwise the code of the failing file step (a
// failed spill step included). Reading operations keep the code of their
// last file step in lastIoStatus() and report nothing else: 100 for a
// message number beyond the index or a header cut short, 5000 for an index
// entry that leads to no JAM header, 87 for rewriting or deleting without a
// header of that message loaded.
//
// getMsgNumber and getMsgLocation both give the current message number: the
// one the last seek, search or setMsgLocation stood on, or the one the last
// successful save assigned.
#ifndef KELTO_MSGBASE_JAM_JAM_BASE_H_
#define KELTO_MSGBASE_JAM_JAM_BASE_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "msgbase/jam/jam_format.h"
#include "msgbase/message_base.h"
#include "platform/platform.h"
#include "shared/net_address.h"
#include "shared/shared_file.h"
#include "shared/short_text.h"

namespace kelto {

// What the next save does about the last message of an area whose index
// holds `entries` entries (`last`: the fixed part of its header), as the
// date processed that each save writes first tells it (doc/formats/jam.md,
// "Mending"): nothing; raise the counters that a killed save left one
// behind; or only put the date in.
enum class JamPendingMend : uint8_t { kNone, kCounters, kDate };
JamPendingMend jamPendingMend(const JamBaseHeader& base, uint32_t entries,
                              const JamMessageHeader& last);

// What lies in .JHR behind the last header the index reaches, as the next
// save finds it (doc/formats/jam.md, "Mending"): nothing to mend; the whole
// header of the message the next index slot belongs to, whose text is in
// .JDT (a save killed before or while it wrote its index entry, or an index
// cut short), whose entry the save rebuilds; such a header whose text lies
// past the end of .JDT, or a header cut short, which it cuts off.
struct JamUnindexed {
  enum class Kind : uint8_t { kNone, kWhole, kTextMissing, kTorn };
  Kind kind = Kind::kNone;
  uint32_t offset = 0;         // where it begins in .JHR
  JamMessageHeader header;     // its fixed part (kWhole, kTextMissing)
  uint32_t toCrc = kJamNoCrc;  // the name CRC of its addressee (kWhole)
  // Whole headers right behind it (kWhole) with the numbers after its own
  // and their texts in .JDT, as an index cut short by several entries
  // leaves them; and how many of those are not marked deleted.
  uint32_t following = 0;
  uint32_t followingActive = 0;
  // Whether the subfields of it and of those behind it fit in their
  // headers (kWhole): a rebuilt entry must not lead to a damaged header.
  bool subfieldsFit = true;
  // The index entry that the save writes for it (kWhole): the addressee
  // CRC and the offset; FFFFFFFFh twice for a header marked deleted.
  JamIndexEntry entry() const;
};

class JamBase : public MessageBase {
 public:
  static constexpr size_t kTextBufferSize = 4000;    // body block while composing
  static constexpr size_t kSubfieldSpace = 4000;     // subfield bytes per header
  static constexpr size_t kIndexCacheEntries = 500;  // index entries read at once
  static constexpr size_t kIndexCacheLead = 30;      // entries read before the wanted one
  static constexpr size_t kReadBlockSize = 4001;     // text bytes read at once
  static constexpr size_t kReadBlockLead = 80;       // bytes read before the wanted one
  static constexpr size_t kControlLineSpace = 2001;  // control lines of readHeader

  // Own result codes.
  static constexpr uint16_t kLockFailed = 5;
  // A base header or message header without the JAM signature.
  static constexpr uint16_t kBadRecord = 5000;
  // No 32-bit number is left for a new message.
  static constexpr uint16_t kNumbersExhausted = 5002;
  // The highest number a new message can be given: every operation takes
  // message numbers as signed 32-bit numbers.
  static constexpr uint32_t kLastMsgNumber = 0x7FFFFFFF;
  // A counter of the base header would wrap to 0.
  static constexpr uint16_t kCounterFull = 5003;
  // checkForSave: the area's check found a problem that no save mends
  // (readProblem gives it).
  static constexpr uint16_t kInconsistent = 5004;

  // Makes a store with its buffers; null when memory for them is lacking.
  static std::unique_ptr<JamBase> create(Platform& platform);

  // Closes what is still open and removes a spill file left by a message
  // that was composed but not saved.
  ~JamBase() override;

  void setAreaPath(const ShortText& path) override;
  Status open() override;
  Status close() override;
  Status createBase(uint16_t maxMessages, uint16_t maxBlocks) override;
  bool baseExists() override;
  bool lockBase() override;
  bool unlockBase() override;

  void setDest(const NetAddress& address) override;
  void setOrig(const NetAddress& address) override;
  void setFrom(const ShortText& name) override;
  void setTo(const ShortText& name) override;
  void setSubject(const ShortText& subject) override;
  void setCost(uint16_t cost) override;
  void setReplyTo(int32_t number) override;
  void setFirstReply(int32_t number) override;
  void setDate(const ShortText& date) override;
  void setTime(const ShortText& time) override;
  void setLocal(bool on) override;
  void setReceived(bool on) override;
  void setPrivate(bool on) override;
  void setCrash(bool on) override;
  void setKillSent(bool on) override;
  void setSent(bool on) override;
  void setFileAttach(bool on) override;
  void setReceiptRequest(bool on) override;
  void setAuditRequest(bool on) override;
  void setReturnReceipt(bool on) override;
  void setFileRequest(bool on) override;

  void writeText(const ShortText& text) override;
  void writeChar(uint8_t c) override;
  void writeLine(const ShortText& text) override;
  void writeKludge(const ShortText& text) override;
  Status saveNewMessage() override;
  // What the last saveNewMessage mended of a killed save's leftovers.
  ShortText mendNote() const override;
  bool savedUnconfirmed() const override { return savedUnconfirmed_; }

  uint8_t readChar() override;
  bool endOfText() override;
  ShortText readLine(uint8_t maxLength) override;
  bool lastLineWrapped() override;

  ShortText getFrom() override;
  ShortText getTo() override;
  ShortText getSubject() override;
  uint16_t getCost() override;
  ShortText getDate() override;
  ShortText getTime() override;
  int32_t getReplyTo() override;
  int32_t getFirstReply() override;
  int32_t getNextReply() override;
  void setNextReply(int32_t number) override;
  int32_t getMsgNumber() override;
  void getOrig(NetAddress& address) override;
  void getDest(NetAddress& address) override;
  bool isLocal() override;
  bool isCrash() override;
  bool isKillSent() override;
  bool isSent() override;
  bool isFileAttach() override;
  bool isReceiptRequest() override;
  bool isAuditRequest() override;
  bool isReturnReceipt() override;
  bool isFileRequest() override;
  bool isReceived() override;
  bool isPrivate() override;
  bool isDeleted() override;
  bool isEchoed() override;
  int32_t getMsgLocation() override;
  void setMsgLocation(int32_t location) override;
  void readHeader() override;
  void loadText() override;
  void beginNewMessage() override;

  void seekFirst(int32_t number) override;
  void seekNext() override;
  void seekPrior() override;
  bool seekFound() override;
  void findAddressedFirst(const ShortText& name, const ShortText& alias) override;
  void findAddressedNext() override;
  bool findAddressedFound() override;
  int32_t getHighMsgNumber() override;
  void setMailType(MailType type) override;
  uint16_t getBoard() override;
  void rewriteHeader() override;
  void deleteMessage() override;
  int32_t countMessages() override;
  int32_t getLastRead(int32_t userRecord) override;
  void setLastRead(int32_t userRecord, int32_t value) override;
  int32_t getTextPosition() override;
  void setTextPosition(int32_t position) override;

  // --- Not part of MessageBase ---

  // The code of the last file step of a reading operation or of the spill
  // file (0 = success).
  uint16_t lastIoStatus() const { return lastIo_; }
  // The in-memory image of the base header (as last read or written).
  const JamBaseHeader& baseHeader() const { return base_; }
  // The fixed part of the current header.
  const JamMessageHeader& header() const { return header_; }
  // The path of the spill file while one with a name exists; empty
  // otherwise (also for an unnamed one).
  const ShortText& spillPath() const { return spillPath_; }
  // Body bytes moved to the spill file so far.
  uint32_t spilledBytes() const { return spillCount_; }

  // --- Reading without changing anything ---
  // Opens .JHR, .JDT and .JDX read-only (.JLR is not needed): 2 when one is
  // missing, 100 / 5000 for a .JHR without a whole base header / without
  // the signature, readProblem saying which.
  Status openReadOnly() override;
  // Walks the headers of .JHR one after another from the base header on,
  // those of deleted messages included; a header that its index entry does
  // not lead to and that is not marked deleted (what a failed save of some
  // program may leave) is passed over. The walk ends at the end of .JHR or
  // at bytes that are no header.
  void walkFirst() override;
  void walkNext() override;
  bool walkFound() override;
  ShortText readProblem() override;
  // checkJamBase under the lock; kInconsistent for damage no save mends,
  // 5 when the lock cannot be had.
  Status checkForSave() override;
  // From the message type bits; Local when none is set.
  MailType getMailType() override;

  // What the checker reads.
  enum class AreaFile : uint8_t { kHeaders, kTexts, kIndex };
  // The current size of .JHR, .JDT or .JDX, in bytes.
  Result<uint32_t> fileSize(AreaFile file);
  // The index entry of message `number`; false past the index or when the
  // read fails.
  bool readIndexEntry(int32_t number, JamIndexEntry& entry) { return indexEntry(number, &entry); }
  // Loads the header at `offset` of .JHR as readHeader does; false (and
  // readProblem) when there is none there.
  bool readHeaderAt(uint32_t offset);
  // The subfields of the loaded header as they stand in .JHR, within its
  // subfield length, the part of it that was read (up to 4000 bytes) and
  // the file: each with its data, shorter than the length it claims when
  // the subfield does not fit in what is left.
  void forEachSubfield(
      const std::function<void(const JamSubfieldHeader& subfield, std::string_view data)>& visit);
  // Where the loaded header lies in .JHR.
  uint32_t headerOffset() const { return headerOffset_; }
  // What lies behind the last header the index reaches (JamUnindexed).
  // Reads through buffers of its own: the loaded or composed header stays.
  // 0, or the code of a failing read.
  Status findUnindexed(JamUnindexed* found);

 private:
  explicit JamBase(Platform& platform);
  bool allocated() const;

  ShortText areaFile(const char* extension) const;
  // The base path up to its last separator; empty for a bare name.
  ShortText areaDirectory() const;
  // Each mend adds what it did to `notes` (mendLine).
  Status mendCounters(std::vector<std::string>& notes);
  // Rebuilds the index entries of whole headers behind the index and cuts
  // off a header without its text or cut short (findUnindexed).
  // kInconsistent, before it writes anything, when a header it would
  // index has a subfield longer than the header holds.
  Status mendIndex(std::vector<std::string>& notes);
  // Whether the subfields of the header at `offset` fit in it (`fit`); 0
  // or the code of a failing read.
  Status subfieldsFit(uint32_t offset, const JamMessageHeader& header, bool* fit);
  // The commits of what the last save wrote; the first failure's code.
  Status commitWritten();

  // The steps of saveNewMessage, in their order.
  // Where a save appends: the three files' sizes before it, the index slot
  // of its entry and the number it gives.
  struct AppendPoint {
    uint32_t textSize = 0;
    uint32_t headerSize = 0;
    uint32_t indexSize = 0;
    uint32_t entryNumber = 0;
    uint32_t number = 0;
  };
  // What a failed save puts back.
  struct BeforeSave {
    uint32_t attribute = 0;  // of the composed header
    JamBaseHeader base;      // as the mends left it
    uint32_t subfieldLength = 0;
  };
  void finishBody();
  void stampHeader();
  uint16_t mendBeforeAppend();
  // The files' sizes after the mends; a failing size read sets `code`
  // unless it holds a failure already.
  AppendPoint measureAppendPoint(uint16_t& code);
  // 0, kNumbersExhausted or kCounterFull.
  uint16_t numberingProblem(const AppendPoint& at) const;
  void addMessageSubfields();
  // The first failing write's code.
  uint16_t appendMessage(const AppendPoint& at);
  bool undoFailedSave(const AppendPoint& at, bool appended, const BeforeSave& before);
  Status endSave(uint16_t code, bool writeImage, const AppendPoint& at);

  void addSubfield(uint16_t id, std::string_view text);
  void setAttribute(uint32_t bit, bool on);
  bool attributeSet(uint32_t bit) const { return (header_.attribute & bit) != 0; }
  void disposeSpill();
  Status spillBuffer();
  Status appendText(uint32_t textOffset);
  Status writeBaseHeaderImage();
  bool releaseLock(bool writeImage);
  // The index entry of message `number`; false when it cannot be read (or
  // lies beyond the index).
  bool indexEntry(int32_t number, JamIndexEntry* entry);
  uint32_t indexEntryCount();
  void skipToMessage(int step);
  void findAddressedFrom(int64_t from);
  // The composing counters describe bytes in the text buffer: at most 4000
  // of them past the spilled ones.
  bool composeStateSound() const {
    return spillCount_ <= textCount_ && textCount_ - spillCount_ <= kTextBufferSize;
  }
  bool inRange(int32_t number);
  bool loadHeaderAt(uint32_t offset);
  bool fillTextBlock(uint32_t offset);
  Status writeAt(SharedFile& file, uint32_t offset, const uint8_t* bytes, uint32_t count);

  Files& files_;
  System& system_;
  SharedFile hdrFile_;
  SharedFile txtFile_;
  SharedFile idxFile_;
  ShortText basePath_;
  JamBaseHeader base_;

  NetAddress dest_;
  NetAddress orig_;
  ShortText from_, to_, subject_, date_, time_;
  int32_t current_ = 0;

  ShortText findName_, findAlias_;
  uint32_t findNameCrc_ = kJamNoCrc;
  uint32_t findAliasCrc_ = kJamNoCrc;
  bool findMatched_ = false;

  // Composing: body bytes written, and how many of them are in the spill
  // file. Reading: the read position (the control lines first, then the
  // text) and its end; the text buffer then caches lastBlock_ bytes of .JDT
  // from blockStart_. Both use the one text buffer, so loading a text ends
  // a composition.
  uint32_t textCount_ = 0;
  uint32_t textEnd_ = 0;
  uint32_t spillCount_ = 0;
  uint32_t blockStart_ = 0;
  uint16_t lastBlock_ = 0;
  bool textCached_ = false;
  MailType mailType_ = MailType::kLocal;

  FileHandle spillHandle_ = kNoHandle;
  ShortText spillPath_;
  uint16_t composeError_ = 0;  // a spill step failed: the body is incomplete

  int32_t lockDepth_ = 0;
  // Files a save wrote, to commit once the lock is given back.
  bool commitText_ = false;
  bool commitHeaders_ = false;
  bool commitIndex_ = false;
  ShortText mendNote_;
  bool savedUnconfirmed_ = false;
  Status lastCommit_;  // what the last release of the lock committed
  int32_t cacheStart_ = -1;
  uint16_t cacheCount_ = 0;

  uint16_t controlCount_ = 0;
  // Where the header in memory lives in .JHR, and its subfield length
  // there: set by readHeader and by a successful save.
  bool headerLoaded_ = false;
  uint32_t headerOffset_ = 0;
  uint32_t loadedSubfieldLength_ = 0;
  bool wrap_ = false;
  uint16_t lastIo_ = 0;
  uint32_t subfieldBytesRead_ = 0;  // of the loaded header, up to 4000

  bool readOnly_ = false;
  ShortText problem_;        // what the last reading step met (readProblem)
  uint64_t walkOffset_ = 0;  // of the next header the walk reads
  uint64_t walkEnd_ = 0;     // size of .JHR when the walk began
  bool walking_ = false;

  JamMessageHeader header_;
  std::unique_ptr<uint8_t[]> headerBuffer_;  // fixed part + subfields
  std::unique_ptr<uint8_t[]> indexCache_;    // raw .JDX entries
  std::unique_ptr<uint8_t[]> textBuffer_;
  std::unique_ptr<uint8_t[]> controlLines_;
};

}  // namespace kelto

#endif  // KELTO_MSGBASE_JAM_JAM_BASE_H_
