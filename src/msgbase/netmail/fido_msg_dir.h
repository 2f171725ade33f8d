// FidoMsgDir: the MessageBase of a FidoNet netmail directory, one *.MSG file
// per message (fido_msg_format.h).
//
// A new message is composed in memory (header fields are set in place as
// they come) and, when it is saved, written whole into a work file that no
// other program can see (an unnamed file, or one named kelto-XXXXXXXX.tmp
// where the file system has none: Files::createWorkFile), made durable, and
// published under the next free number by a link or rename that never
// replaces anything. A reader never meets half a message, and a run killed
// at any point leaves no message file behind; a named work file that a
// killed run left is removed by a later save once it is an hour old
// (mendNote() tells).
//
// The used-number bitmap (numbers 1..31999 found by the directory scan, plus
// those given since) answers the highest and the next number without
// touching the disk; the directory is listed once, at open, and a message is
// read by opening its file by name (n.msg, which the file layer finds in any
// case of its letters), so that reading every message of a directory of
// thousands lists it no more often. A number that
// turns out to be taken (by a message of another program, in any case of its
// name, or by anything else of that name: a directory, a link) makes the
// save try a higher one. 1.msg is never written: tossers keep their
// high-water mark there, so the first message of an empty directory is 2.
//
// Names are compared case-blind: 7.MSG, 7.Msg and 7.msg are one message.
// Kelto names its own messages "N.msg" (doc/formats/fido_msg.md tells how
// numbers are chosen).
//
// Codes: open 500 (no such directory); readHeader records 200 (no file for
// the number) or 1000 (it did not open) as lastError; saveNewMessage answers
// 103 without a composition (no beginNewMessage, or saved already), 8 for a
// composition longer than kMaxMessageSize, the code of the failing step of
// making, writing or committing the work file, 5 when no free number could
// be taken, or the publish's own code.
#ifndef KELTO_MSGBASE_NETMAIL_FIDO_MSG_DIR_H_
#define KELTO_MSGBASE_NETMAIL_FIDO_MSG_DIR_H_

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/message_base.h"
#include "msgbase/netmail/fido_msg_format.h"
#include "platform/platform.h"
#include "shared/buffered_file.h"
#include "shared/net_address.h"
#include "shared/short_text.h"

namespace kelto {

class FidoMsgDir : public MessageBase {
 public:
  // The window of the message file when reading; also the room a
  // composition starts with.
  static constexpr uint16_t kWindowSize = 4000;
  // The longest message composed, header and text (far beyond any report).
  static constexpr size_t kMaxMessageSize = 1 << 20;
  // The header, the text and its zero byte within kMaxMessageSize.
  uint64_t maxReportBytes() const override;
  uint64_t composedBytes() const override;
  // How many numbers saveNewMessage tries to publish the work file under
  // before it gives up (with 5). Each collision means another writer succeeded, so
  // a directory shared by many nodes needs this many.
  static constexpr int kSaveTries = 100;

  // Own codes.
  static constexpr uint16_t kNoDirectory = 500;
  static constexpr uint16_t kCreateFailed = 1;
  static constexpr uint16_t kNoSuchMessage = 200;
  static constexpr uint16_t kMessageOpenFailed = 1000;
  // readHeader: the file is shorter than a message header.
  static constexpr uint16_t kShortMessage = 1003;

  FidoMsgDir(Files& files, System& system);
  explicit FidoMsgDir(Platform& platform) : FidoMsgDir(platform.files, platform.system) {}
  // A new object, or null when it or its buffers cannot be allocated.
  static std::unique_ptr<FidoMsgDir> create(Platform& platform);
  // 0: closes an open message; an unsaved composition is dropped.
  ~FidoMsgDir() override;

  // False when the buffers could not be allocated (the object is unusable).
  bool constructed() const { return messageFile_.hasBuffer(); }

  // 1. The first 110 characters, with a backslash appended.
  void setAreaPath(const ShortText& path) override;
  // 2. Scans the directory (its one listing); 0, or 500 when it does not
  // exist.
  Status open() override;
  // 3. Does nothing (the destructor cleans up).
  Status close() override;
  // 4. Creates the directory path: 0 when it exists afterwards, else 1.
  Status createBase(uint16_t maxMessages, uint16_t maxBlocks) override;
  // 5.
  bool baseExists() override;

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
  Status saveNewMessage() override;
  // What the last saveNewMessage removed of the work files that killed
  // saves had left; empty when nothing.
  ShortText mendNote() const override;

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
  // True when no file exists for the current number (the message open for
  // reading counts as there).
  bool isDeleted() override;
  // Always true.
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

  // 90. Zone given to addresses read back from a message without INTL line.
  virtual void setDefaultZone(uint16_t zone);
  // 91. Moves the text position past a LF and then past a ^A standing there.
  virtual void skipLineStart();
  // 92. "INTL dest orig": the zones of the second and third words become the
  // destination and origin zones. Unreadable addresses are ignored.
  virtual void parseIntlKludge(const ShortText& line);
  // 93. "TOPT n" / "FMPT n": the destination / origin point.
  virtual void parsePointKludge(const ShortText& line);
  // 94. Drops one leading LF and one leading ^A, then 92 and 93.
  virtual void parseKludgeLine(const ShortText& line);
  // 95. The date-time text of the header as MM-DD-YY and HH:MM; "09-06-89"
  // and "19:76" when it cannot be read.
  virtual void parseHeaderDate(const ShortText& text);
  // 96-98. Reads of the message file; 0 / empty when the read fails.
  virtual uint16_t readWordAt(int32_t offset);
  virtual uint8_t readByteAt(int32_t offset);
  virtual ShortText readStringAt(int32_t offset, uint16_t length);

  // Not part of the table: what tests and callers may look at.
  uint16_t lastError() const { return lastError_; }
  const ShortText& directory() const { return directory_; }
  bool messageOpen() const { return messageOpen_; }
  // Rebuilds the used-number bitmap from one listing of the directory.
  void scanMessageNumbers() { scanDirectory().ignore(); }

  // --- Reading without changing anything ---
  // Scans the directory as open does; message files are then opened for
  // reading only, and no work file is made.
  Status openReadOnly() override;
  // Walks the messages by number; a file that has gone since the scan (a
  // mailer sent it) is passed over, one that cannot be opened ends the walk.
  void walkFirst() override;
  void walkNext() override;
  bool walkFound() override;
  ShortText readProblem() override;
  // Always Net.
  MailType getMailType() override;

  // What the checker reads of the current message (after readHeader): the
  // length of its file, and whether a zero byte ends its text before the
  // end of the file.
  int32_t messageLength() const { return fileLength_; }
  bool textTerminated() const { return textEnd_ < fileLength_; }
  // Whether the scan met more than one name for message n (7.MSG beside
  // 7.msg, or 007.MSG); only for such a number is fileNamesOf worth its
  // search.
  bool namedTwice(uint16_t number) {
    ensureScanned();
    return bitSet(namedTwice_, number);
  }
  // The names of the files of message n in the directory, any case.
  std::vector<ShortText> fileNamesOf(uint16_t number) { return namesOfNumber(number); }
  // The name of the file of message n as it is stored (7.MSG for 7.msg),
  // found without a listing; n.msg when there is none.
  ShortText messageFileName(uint16_t number);
  // The named work files (kelto-XXXXXXXX.tmp) that saves which never ended
  // left in the directory: those older than an hour, which a later save
  // removes. A younger one may be a save still under way on another node.
  // None without a search when the scan met no such name.
  std::vector<std::string> leftoverWorkFiles();

 private:
  void writeWordAt(int32_t offset, uint16_t value);
  void writeLongAt(int32_t offset, uint32_t value);
  void writeBytesAt(int32_t offset, const void* bytes, uint16_t count);
  void writeTextField(int32_t offset, uint16_t width, const ShortText& text);
  void setAttribute(uint16_t bit, bool on);
  bool attribute(uint16_t bit);
  void startFreshLine();
  void writeIntlLine();
  void closeMessage();
  using NumberBits = std::array<uint8_t, 4001>;  // bit n: number n
  static void setBit(NumberBits& bits, uint16_t number);
  static bool bitSet(const NumberBits& bits, uint16_t number);
  void markUsed(uint16_t number);
  bool isUsed(uint16_t number) const;
  // The lowest used number from `number` up to 31999 / the highest from
  // `number` down to 1 (in the bitmap's range); 0 when there is none.
  int32_t usedAtOrAbove(int32_t number) const;
  int32_t usedAtOrBelow(int32_t number) const;
  // The path under which message n is opened and published: its n.msg,
  // which the file layer finds in any case.
  ShortText messagePath(uint16_t number) const;
  // The names of the files of message n in the directory, any case.
  std::vector<ShortText> namesOfNumber(uint16_t number);
  ShortText pathOf(std::string_view name) const;
  // scanMessageNumbers with the listing's code: 0, 18 for a directory
  // without entries, 3 when there is none.
  Status scanDirectory();
  // The scan that open left for the first use of the numbers, if not made.
  void ensureScanned();
  Status writeWorkFile(FileHandle handle);
  Status publishUnderNextNumber(FileHandle handle);
  void removeStaleWorkFiles();

  void skipVanished();

  Files& files_;
  System& system_;
  bool readOnly_ = false;
  BufferedFile messageFile_;  // a message being read
  int32_t textPosition_ = kFidoHeaderSize;
  // The message being composed: header and text as they will be stored.
  std::string image_;
  bool composing_ = false;
  bool textEnded_ = false;      // saveNewMessage has written the end and dates
  uint16_t writeError_ = 0;     // the composition outgrew kMaxMessageSize
  bool workFilesSeen_ = false;  // the scan met work files of other saves
  bool scanPending_ = false;    // open left the scan for the numbers' first use
  ShortText mendNote_;
  bool messageOpen_ = false;
  uint16_t lastError_ = 0;
  ShortText directory_;
  NetAddress dest_;
  NetAddress orig_;
  int32_t textStart_ = kFidoHeaderSize;
  int32_t textEnd_ = 0;
  int32_t fileLength_ = 0;
  uint16_t defaultZone_ = 1;
  ShortText date_;
  ShortText time_;
  bool endOfText_ = false;
  bool wrapped_ = false;
  int32_t currentNumber_ = 0;
  ShortText searchName_;
  ShortText searchAlias_;
  MailType mailType_ = MailType::kLocal;
  NumberBits usedNumbers_{};
  NumberBits namedTwice_{};  // numbers the scan met under more than one name
  int32_t openNumber_ = 0;   // the number of the message open for reading
};

}  // namespace kelto

#endif  // KELTO_MSGBASE_NETMAIL_FIDO_MSG_DIR_H_
