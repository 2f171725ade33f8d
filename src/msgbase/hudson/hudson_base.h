// HudsonBase: the MessageBase over a Hudson message base, the store that
// RemoteAccess and related programs share between up to 200 boards.
//
// The BBS on other nodes, tossers and message editors use the same files at
// the same time, so every file is opened read/write deny-none through the
// shared file routines (retried refusals), and every update runs while bytes
// 406 and 407 of MSGINFO.BBS are locked. Both bytes are locked in one
// request: some programs that share Hudson bases lock byte 406, others byte
// 407, and a lock over both conflicts with either. The counters are re-read
// right after locking and written back right before unlocking, so that no two
// posters take the same number.
//
// A save writes the text first, then the header, the addressee entry, the
// index entry, the export entry and MSGINFO.BBS last, so that a save killed
// at any point leaves no header without its text. The next save mends what
// such a save left, under the lock, before it appends (doc/formats/
// hudson.md, "Mending"), and tells it through mendNote(). Each file a save
// wrote is committed once, after the lock is given back.
//
// Files that Kelto creates get lower-case names (msginfo.bbs, ...); lookups
// are case-blind, so files written by DOS programs are found as well.
//
// The area path is the board number in its first three characters and the
// base directory after them: "001C:\RA\MSGBASE\" (board 1).
#ifndef KELTO_MSGBASE_HUDSON_HUDSON_BASE_H_
#define KELTO_MSGBASE_HUDSON_HUDSON_BASE_H_

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "msgbase/hudson/hudson_format.h"
#include "msgbase/message_base.h"
#include "platform/platform.h"
#include "shared/shared_file.h"
#include "shared/short_text.h"

namespace kelto {

// Codes of open, createBase and saveNewMessage besides the file-service codes.
namespace hudson {
inline constexpr uint16_t kInfoReadFailed = 1;       // open: MSGINFO.BBS unreadable;
                                                     // createBase: no directory
inline constexpr uint16_t kLockFailed = 5;           // lock held through all tries
inline constexpr uint16_t kTextFileFull = 99;        // MSGTXT.BBS over 65280 blocks
inline constexpr uint16_t kInconsistent = 5000;      // files missing or sizes disagree
inline constexpr uint16_t kBadBoard = 5001;          // board outside 1..200
inline constexpr uint16_t kNumbersExhausted = 5002;  // no 16-bit number or
                                                     // header index left
inline constexpr uint16_t kCounterFull = 5003;       // a total or board count is
                                                     // 65535 and cannot count more

// Read status of the reading operations (readStatus()).
inline constexpr uint16_t kIndexReadFailed = 1000;
inline constexpr uint16_t kShortText = 1111;  // fewer text blocks than named
inline constexpr uint16_t kTextSeekFailed = 2222;

// The lock: bytes 406 and 407 of MSGINFO.BBS, just behind its record.
inline constexpr uint32_t kLockOffset = 406;
inline constexpr uint32_t kLockLength = 2;

// Text blocks that MSGTXT.BBS may hold before a save is refused with 99.
inline constexpr uint32_t kMaxTextBlocks = 65280;
// Text blocks of one message at most.
inline constexpr uint16_t kMaxMessageBlocks = 64;
// The highest number a message can be given (FFFFh marks deleted ones).
inline constexpr uint16_t kLastMsgNumber = 0xFFFE;

}  // namespace hudson

class HudsonBase : public MessageBase {
 public:
  // A new, unopened base; null when its buffers cannot be had. Lock waits
  // sleep through `system`.
  static std::unique_ptr<HudsonBase> create(Files& files, System& system);

  HudsonBase(Files& files, System& system);  // use create()
  ~HudsonBase() override;

  // --- MessageBase ---
  void setAreaPath(const ShortText& path) override;
  // Creates an empty base first when none of the five files exists. A base
  // whose files disagree the way a killed save leaves them is opened (the
  // next save mends it); one that disagrees otherwise is looked at again
  // under the lock (another node may be appending to it) before it is
  // refused with 5000.
  Status open() override;
  // Closes the five files. A lock the caller took and still holds is
  // released first, with the info record written back.
  Status close() override;
  // Creates the directory (1 when that fails) and an empty base in it. Only
  // one node creates: MSGINFO.BBS is made exclusively (80 when it exists
  // already) and the lock is held until the base is complete. Files other
  // than MSGINFO.BBS that exist already are kept as they are.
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
  // The body holds at most 64 blocks of 255 characters; more is dropped.
  void writeChar(uint8_t c) override;
  void writeLine(const ShortText& text) override;
  // Mends what a killed save left, then appends the message, under the
  // lock. Codes: 5001 for a board outside 1..200, 99 when MSGTXT.BBS is
  // full, 5 when the lock stays held, 5002 when the base has used up the
  // 16-bit message numbers (65534 is the last) or header indexes, 5003 when
  // the total or the board's count is 65535, 5000 when the files disagree
  // in a way no killed save leaves, else the code of the failing file step.
  // A save that fails leaves the base as it was before (records appended so
  // far are cut off again; a mend stays done) and releases a lock it took
  // itself.
  Status saveNewMessage() override;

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
  int32_t getMsgLocation() override;  // the header index
  void setMsgLocation(int32_t location) override;
  void readHeader() override;
  void loadText() override;
  void beginNewMessage() override;

  // Seeks walk MSGIDX.BBS for this board's messages; deleted ones are
  // skipped. After a seek has run off the end, seekPrior finds the board's
  // last message; after it has run off the start, seekNext finds the first.
  void seekFirst(int32_t number) override;
  void seekNext() override;
  void seekPrior() override;
  bool seekFound() override;
  // Matches are compared without regard to ASCII case; received messages
  // are passed over.
  void findAddressedFirst(const ShortText& name, const ShortText& alias) override;
  void findAddressedNext() override;
  bool findAddressedFound() override;
  int32_t getHighMsgNumber() override;
  void setMailType(MailType type) override;
  uint16_t getBoard() override;
  void rewriteHeader() override;
  void deleteMessage() override;
  void setEchoed(bool on) override;
  int32_t countMessages() override;
  int32_t getLastRead(int32_t userRecord) override;
  void setLastRead(int32_t userRecord, int32_t value) override;
  int32_t getTextPosition() override;  // block * 65536 + position
  void setTextPosition(int32_t position) override;

  // What the last saveNewMessage mended of a killed save's leftovers, as one
  // line for the activity log; empty when there was nothing to mend.
  ShortText mendNote() const override;
  bool savedUnconfirmed() const override { return savedUnconfirmed_; }

  // --- Operations of its own ---
  // Positions MSGIDX.BBS, MSGTOIDX.BBS, MSGTXT.BBS and MSGHDR.BBS behind
  // their last whole record; the code of the first failing step.
  Status seekAllToEnd();
  // Positions MSGIDX.BBS, MSGTOIDX.BBS and MSGHDR.BBS at a header index.
  Status seekRecord(uint32_t headerIndex);
  // 0: all five files present with sizes that agree; 1: all five missing;
  // 2: anything else.
  int checkFiles();
  // Appends a header index to ECHOMAIL.BBS or NETMAIL.BBS (`name`),
  // creating the file when missing. The file stays open until the save's
  // commits.
  Status appendExportEntry(const ShortText& name, uint16_t headerIndex);
  // Records in MSGIDX.BBS (0 when the base directory is empty).
  int32_t indexRecordCount();
  uint16_t getTotalMessages();
  int32_t getLowMsgNumber();
  // The user's LASTREAD.BBS record; all zero when the file is too short.
  void readLastReadRecord(int32_t userRecord, std::array<uint16_t, hudson::kBoardCount>& numbers);
  // The highest message number of every board (board 1 first), from one
  // pass over MSGIDX.BBS.
  void scanHighestPerBoard(std::array<uint16_t, hudson::kBoardCount>& numbers);

  // 0, or the code of the last failed reading step (kIndexReadFailed, ...).
  uint16_t readStatus() const { return readStatus_; }
  uint16_t board() const { return board_; }
  const ShortText& directory() const { return dir_; }

  // --- Reading without changing anything ---
  // All five files must be there (2 otherwise, readProblem naming the
  // missing one); sizes that disagree are no reason to refuse. 1 when
  // MSGINFO.BBS holds no whole record. lockBase then locks through the
  // read-only handle of MSGINFO.BBS, which the platform makes a shared lock.
  Status openReadOnly() override;
  // Walks this board's headers in MSGHDR.BBS order, deleted ones included.
  void walkFirst() override;
  void walkNext() override;
  bool walkFound() override;
  ShortText readProblem() override;
  // checkHudsonBase under the lock; 5000 (kInconsistent) for damage no
  // save mends, 5 when the lock cannot be had.
  Status checkForSave() override;
  // 64 blocks of 255 characters.
  uint64_t maxReportBytes() const override;
  uint64_t composedBytes() const override;
  // Net for the netmail bit, Echo for an echomail message not yet exported
  // (the header keeps no other trace of echomail), else Local.
  MailType getMailType() override;

  // What the checker reads besides the messages.
  enum class BaseFile : uint8_t { kInfo, kHeaders, kIndex, kToIndex, kText };
  enum class ExportList : uint8_t { kEchoMail, kNetMail };
  // The current size of one of the five open files, in bytes.
  Result<uint32_t> fileSize(BaseFile file);
  // Record `record` of MSGIDX.BBS / MSGTOIDX.BBS, read 250 / 100 records at
  // a time; false past the end or when the read fails (readStatus() tells).
  bool readIndexEntry(int32_t record, hudson::HudsonIndexEntry& entry);
  bool readToIndexEntry(int32_t record, ShortText& name);
  // Hands every entry of ECHOMAIL.BBS or NETMAIL.BBS, with its position, to
  // `visit`; `strayBytes` gets the bytes of a partial entry at the end. 2
  // when the file does not exist, else the code of a failing read.
  Status forEachExportEntry(
      ExportList list, uint32_t& strayBytes,
      const std::function<void(uint32_t position, uint16_t headerIndex)>& visit);
  // The lowest and highest message number of every board (board 1 first,
  // 0 for a board without messages), from one pass over MSGIDX.BBS.
  void scanNumberRanges(std::array<uint16_t, hudson::kBoardCount>& lowest,
                        std::array<uint16_t, hudson::kBoardCount>& highest);
  // The current header and the info record as last read.
  const hudson::HudsonHeader& header() const { return header_; }
  const hudson::HudsonInfo& info() const { return infoRec_; }

 private:
  struct FileEnd {
    uint32_t bytes = 0;    // the size before the save
    uint32_t records = 0;  // whole records in it
  };

  ShortText pathOf(const char* name) const { return dir_ + name; }
  int recheckUnderLock();
  // The mend of what a killed save left (hudson_mend.cc). The five files
  // are there, MSGINFO.BBS whole, and the record files disagree only as a
  // killed save leaves them (interruptedShapeOf).
  bool interruptedShape();
  Status mendInterruptedSave();
  // The steps of the mend, over its files and what it did.
  struct Mend;
  Status mendHeaderAhead(Mend& mend);
  Status cutRecords(Mend& mend, int file, uint32_t records);
  Status mendLastSet(Mend& mend);
  Status countLastSet(const hudson::HudsonHeader& header, const hudson::HudsonIndexEntry& entry,
                      uint16_t headerIndex, std::vector<std::string>& notes);
  Status exportListHolds(const char* name, uint16_t headerIndex, bool* listed);
  SharedFile& exportList(const ShortText& name);
  // The commits of what the last save wrote; the first failure's code.
  Status commitWritten();
  void releaseLock();
  void rollBack(const hudson::HudsonInfo& before, bool infoWritten, int32_t exportSize,
                const ShortText& exportName);
  Status writeRecordSet();
  // The steps of saveNewMessage besides the mend, in their order.
  void finishBody();
  void stampHeader();
  // 0, 99 (kTextFileFull), 5002 (kNumbersExhausted) or 5003 (kCounterFull).
  Status numberingProblem() const;
  void giveNumber();
  Status listForExport(ShortText& exportName, int32_t& exportSize);
  Status endSave(bool wasLocked);
  void keepCursorInBody();
  bool indexEntryAt(int32_t record, bool forward, hudson::HudsonIndexEntry& entry);
  bool toEntryAt(int32_t record, ShortText& name);
  bool peekChar(uint8_t& c);
  uint8_t messageAttribute(uint8_t bit) const { return header_.msgAttr & bit; }
  void setBit(uint8_t& field, uint8_t bit, bool on);

  bool unlockShared();
  int presentForReading();

  Files& files_;
  System& system_;
  bool readOnly_ = false;
  ShortText problem_;     // what openReadOnly or the walk met (readProblem)
  uint64_t dropped_ = 0;  // body characters written past the full buffer
  int32_t walkRecord_ = -1;
  int32_t walkEnd_ = 0;    // whole headers in MSGHDR.BBS when the walk began
  uint32_t walkTail_ = 0;  // bytes of a partial header behind them
  bool walking_ = false;

  ShortText dir_;
  SharedFile info_;
  SharedFile txt_;
  SharedFile hdr_;
  SharedFile toIdx_;
  SharedFile idx_;
  SharedFile echoList_;  // ECHOMAIL.BBS, open from an append to the commits
  SharedFile netList_;   // NETMAIL.BBS, likewise
  bool open_ = false;
  bool locked_ = false;
  uint16_t readStatus_ = 0;

  hudson::HudsonHeader header_;
  hudson::HudsonInfo infoRec_;
  uint32_t location_ = 0;  // header index of the current message

  // Index scan over MSGIDX.BBS.
  int32_t idxCount_ = 0;
  int32_t idxFirst_ = 0;
  int32_t scanRecord_ = -1;
  bool notFound_ = true;
  int32_t currentNumber_ = 0;

  // Text cursor (writing and reading). Blocks count from 1.
  uint16_t block_ = 1;
  uint16_t pos_ = 0;
  bool eot_ = true;
  uint16_t loadedBlocks_ = 0;
  ShortText carry_;  // the start of a word that the last readLine wrapped
  bool wrapped_ = false;

  uint16_t origPoint_ = 0;
  uint16_t destPoint_ = 0;
  bool echoed_ = false;
  bool lastWasCr_ = true;
  uint16_t board_ = 0;
  MailType mailType_ = MailType::kLocal;

  // Addressee search over MSGTOIDX.BBS.
  int32_t toCount_ = 0;
  int32_t toFirst_ = 0;
  int32_t toRecord_ = -1;
  bool toFound_ = false;
  ShortText searchName_;
  ShortText searchAlias_;

  FileEnd ends_[4];         // idx, toIdx, txt, hdr as seekAllToEnd found them
  bool commitDue_ = false;  // a save wrote the files; commit them after unlocking
  ShortText mendNote_;
  bool savedUnconfirmed_ = false;

  // Fixed buffers, allocated by create().
  std::unique_ptr<uint8_t[]> body_;    // 64 blocks of 256 bytes
  std::unique_ptr<uint8_t[]> idxBuf_;  // 250 index entries
  std::unique_ptr<uint8_t[]> toBuf_;   // 100 addressee entries
};

// openMessageBase's maker for the letter H: a new, unopened HudsonBase;
// null when it cannot be had.
std::unique_ptr<MessageBase> createHudsonBase(Platform& platform);

}  // namespace kelto

#endif  // KELTO_MSGBASE_HUDSON_HUDSON_BASE_H_
