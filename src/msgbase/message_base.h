// MessageBase: one interface over the three message stores Kelto writes to
// (a Hudson base, a JAM base, a netmail directory of *.MSG files).
//
// The report composer builds its message once through these operations,
// whatever the store. The interface is a complete message-base abstraction:
// besides composing and saving it reads messages, walks an area, searches for
// messages addressed to a user, changes attributes, deletes and keeps
// last-read pointers. The operations are declared in a fixed order (the order
// of the table of virtual operations), the same in every store; a store may
// add operations of its own after them.
//
// Conventions of every operation below:
// - A result of type Status is a 16-bit code: 0 = success, anything else a
//   store-specific code. Callers of the stores test only for 0.
// - 32-bit numbers are signed; texts are ShortText values; a store whose
//   field is narrower cuts the text to its field.
// - Header fields may be set after the body has been written: a store keeps
//   header and body in memory until saveNewMessage.
#ifndef KELTO_MSGBASE_MESSAGE_BASE_H_
#define KELTO_MSGBASE_MESSAGE_BASE_H_

#include <cstdint>
#include <memory>

#include "platform/platform.h"
#include "platform/status.h"
#include "shared/net_address.h"
#include "shared/short_text.h"

namespace kelto {

// The kind of a message. Each store turns it into its own attribute bits
// when the message is saved.
enum class MailType : uint8_t {
  kLocal = 0,  // stays on this system
  kEcho = 1,   // echomail, to be exported by a tosser
  kNet = 2,    // netmail
};

class MessageBase {
 public:
  // 0 destroy: finishes whatever the store still holds open for the object
  // and releases its buffers. Never calls close.
  virtual ~MessageBase() = default;

  MessageBase() = default;
  MessageBase(const MessageBase&) = delete;
  MessageBase& operator=(const MessageBase&) = delete;

  // 1. Takes the area path (the area identifier from its second character)
  // and derives the store's file names from it. Does not touch the disk.
  virtual void setAreaPath(const ShortText& path) = 0;
  // 2. Opens the store's files for shared use.
  virtual Status open() = 0;
  // 3. Closes the store's files.
  virtual Status close() = 0;
  // 4. Creates an empty store. The two numbers are size hints; every store
  // ignores them.
  virtual Status createBase(uint16_t maxMessages, uint16_t maxBlocks) = 0;
  // 5. True when the store's files (or directory) are present.
  virtual bool baseExists() = 0;
  // 6. Takes the store's cross-process update lock; true when held.
  // Default: takes nothing and answers true.
  virtual bool lockBase();
  // 7. Writes back what the lock protected and releases the lock.
  // Default: does nothing and answers true.
  virtual bool unlockBase();

  // 8-28: header of the new message.
  virtual void setDest(const NetAddress& address) = 0;
  virtual void setOrig(const NetAddress& address) = 0;
  virtual void setFrom(const ShortText& name) = 0;
  virtual void setTo(const ShortText& name) = 0;
  virtual void setSubject(const ShortText& subject) = 0;
  virtual void setCost(uint16_t cost) = 0;
  virtual void setReplyTo(int32_t number) = 0;
  virtual void setFirstReply(int32_t number) = 0;
  virtual void setDate(const ShortText& date) = 0;  // MM-DD-YY
  virtual void setTime(const ShortText& time) = 0;  // HH:MM
  virtual void setLocal(bool on) = 0;
  virtual void setReceived(bool on) = 0;
  virtual void setPrivate(bool on) = 0;
  virtual void setCrash(bool on) = 0;
  virtual void setKillSent(bool on) = 0;
  virtual void setSent(bool on) = 0;
  virtual void setFileAttach(bool on) = 0;
  virtual void setReceiptRequest(bool on) = 0;
  virtual void setAuditRequest(bool on) = 0;
  virtual void setReturnReceipt(bool on) = 0;
  virtual void setFileRequest(bool on) = 0;

  // 29. Appends the characters of the text to the body, without a line end.
  virtual void writeText(const ShortText& text) = 0;
  // 30. Appends one character to the body.
  virtual void writeChar(uint8_t c) = 0;
  // 31. writeText of the text, then writeChar of 13.
  virtual void writeLine(const ShortText& text) = 0;
  // 32. Adds a control line; the text includes its leading ^A.
  // Default: writeLine of the same text.
  virtual void writeKludge(const ShortText& text);
  // 33. Stores the composed message as a new message at the end of the
  // area under the next message number (getMsgNumber tells it afterwards).
  virtual Status saveNewMessage() = 0;

  // 34. The next body character of the message being read.
  virtual uint8_t readChar() = 0;
  // 35. True when the body being read has no more characters.
  virtual bool endOfText() = 0;
  // 36. The next body line, word-wrapped to maxLength; sets the wrap flag.
  virtual ShortText readLine(uint8_t maxLength) = 0;
  // 37. The next body line that is not a control line. Default: readLine
  // until a line that is empty or does not begin with ^A, or the end of the
  // body; returns the last line read.
  virtual ShortText readTextLine(uint8_t maxLength);
  // 38. True when the last readLine ended by wrapping, not at a CR.
  virtual bool lastLineWrapped() = 0;

  // 39-66: header of the current message.
  virtual ShortText getFrom() = 0;
  virtual ShortText getTo() = 0;
  virtual ShortText getSubject() = 0;
  virtual uint16_t getCost() = 0;
  virtual ShortText getDate() = 0;  // MM-DD-YY
  virtual ShortText getTime() = 0;  // HH:MM
  virtual int32_t getReplyTo() = 0;
  virtual int32_t getFirstReply() = 0;
  // 47. Default: 0.
  virtual int32_t getNextReply();
  // 48. Default: does nothing.
  virtual void setNextReply(int32_t number);
  // 49. Number of the current message; after saveNewMessage, the number
  // just assigned.
  virtual int32_t getMsgNumber() = 0;
  virtual void getOrig(NetAddress& address) = 0;
  virtual void getDest(NetAddress& address) = 0;
  virtual bool isLocal() = 0;
  virtual bool isCrash() = 0;
  virtual bool isKillSent() = 0;
  virtual bool isSent() = 0;
  virtual bool isFileAttach() = 0;
  virtual bool isReceiptRequest() = 0;
  virtual bool isAuditRequest() = 0;
  virtual bool isReturnReceipt() = 0;
  virtual bool isFileRequest() = 0;
  virtual bool isReceived() = 0;
  virtual bool isPrivate() = 0;
  virtual bool isDeleted() = 0;
  virtual bool isEchoed() = 0;
  // 65. Where the current message is stored.
  virtual int32_t getMsgLocation() = 0;
  // 66. Makes that location current.
  virtual void setMsgLocation(int32_t location) = 0;
  // 67. Loads the header of the message at the current location.
  virtual void readHeader() = 0;
  // 68. Loads the body of the current message for readChar/readLine.
  virtual void loadText() = 0;
  // 69. Clears header, attributes, reply links and body for a new message.
  virtual void beginNewMessage() = 0;

  // 70. Makes current the first message of the area numbered at least n.
  virtual void seekFirst(int32_t number) = 0;
  virtual void seekNext() = 0;
  virtual void seekPrior() = 0;
  // 73. True when the last seek stands on a message.
  virtual bool seekFound() = 0;
  // 74. Starts a scan for messages addressed to the name or the alias.
  virtual void findAddressedFirst(const ShortText& name, const ShortText& alias) = 0;
  virtual void findAddressedNext() = 0;
  virtual bool findAddressedFound() = 0;
  // 77. Highest message number of the store.
  virtual int32_t getHighMsgNumber() = 0;
  // 78. Kind of the new message; call before setOrig/setDest for their point
  // lines to appear.
  virtual void setMailType(MailType type) = 0;
  // 79. Area (board) number of the current message.
  virtual uint16_t getBoard() = 0;
  // 80. Writes the current header back in place.
  virtual void rewriteHeader() = 0;
  // 81. Marks the current message deleted.
  virtual void deleteMessage() = 0;
  // 82. The message is to be exported by a tosser. Default: does nothing.
  virtual void setEchoed(bool on);
  // 83. Number of messages in the area.
  virtual int32_t countMessages() = 0;
  // 84-85. A user's last-read message number for this area.
  virtual int32_t getLastRead(int32_t userRecord) = 0;
  virtual void setLastRead(int32_t userRecord, int32_t value) = 0;
  // 86. Number shown to users. Default: getMsgNumber.
  virtual int32_t getDisplayNumber();
  // 87-88. Read position in the body.
  virtual int32_t getTextPosition() = 0;
  virtual void setTextPosition(int32_t position) = 0;
  // 89. Highest number of an existing message, 0 when there is none.
  // Default: seekFirst(getHighMsgNumber()), seekPrior when nothing is found
  // there, then getMsgNumber when a message was found.
  virtual int32_t getHighActiveNumber();

  // --- Beyond the common operations ---
  // What the last saveNewMessage mended of what an interrupted save of an
  // earlier run had left in the store, as one line for the activity log;
  // empty when it mended nothing. Default: empty.
  virtual ShortText mendNote() const;

  // Whether the last saveNewMessage put the message into the store, where
  // readers meet it, even though it then failed: the disk did not confirm
  // what was written (the commit failed). Such a message has its number
  // (getMsgNumber) and must not be stored a second time. False after a
  // save that stored nothing, and after one that succeeded. Default: false.
  virtual bool savedUnconfirmed() const;

  // --- Reading without changing anything ---
  // Opens the store's existing files read-only, in place of open: nothing
  // is created, mended or written, and the operations that would change the
  // store (saveNewMessage, rewriteHeader, deleteMessage, setLastRead,
  // createBase, and the body of a new message) do nothing or refuse with 5.
  // lockBase then takes the update lock shared: writers wait while a reader
  // holds it, other readers do not; unlockBase releases it and writes
  // nothing back. A store whose records disagree is opened all the same, so
  // that it can be read up to the damage and checked. On failure
  // readProblem says why. Default: refuses with 1.
  virtual Status openReadOnly();

  // Every message as the store keeps it, deleted ones included, in the
  // order of its files. walkFirst and walkNext make the first / next such
  // message current and load its header, as readHeader does (loadText
  // then loads its body). walkFound is false once the walk has passed the
  // last message or met damage that ends it; readProblem then says what it
  // met. Default: seekFirst(0) / seekNext, each followed by readHeader.
  virtual void walkFirst();
  virtual void walkNext();
  virtual bool walkFound();

  // What the last reading step (openReadOnly, a walk step, readHeader,
  // loadText and the reading of that body) met that it could not read, in
  // words naming the record ("MSGHDR.BBS ends inside header 7"); empty
  // when it read everything. Default: empty.
  virtual ShortText readProblem();

  // Whether a report may be saved into the open store: it is checked under
  // its lock with the checker that /T and keltomsg check use, in its save
  // scope (CheckScope::kSave, a cost that does not grow with the store),
  // writing nothing. 0 when nothing there is wrong or only what the next
  // save mends (refusalText); else a code, readProblem giving the first
  // problem no save mends as the whole check tells it. Default: 0.
  virtual Status checkForSave();

  // The longest body the store holds whole, in bytes (control lines that
  // go into the body included): a save of a longer one is refused with
  // kReportTooLong before anything is written. Default: no limit.
  virtual uint64_t maxReportBytes() const;
  // The bytes of the body composed since beginNewMessage, as a save would
  // store them (a line end it adds included). Default: 0.
  virtual uint64_t composedBytes() const;

  // The kind of the current message as its header tells it. Default: Local.
  virtual MailType getMailType();
};

// What every store's saveNewMessage answers for a body longer than
// maxReportBytes; nothing is written.
inline constexpr uint16_t kReportTooLong = 5010;

// The longest area path a store takes: what is left of a 255-character path
// when the longest name of a store's files (MSGTOIDX.BBS, 31999.msg, the
// extension of a JAM file, a work file) is added. A longer path would be
// cut and name some other place, so it is refused, never cut.
inline constexpr size_t kMaxAreaPathLength = 240;

// A new, unopened store for a type letter (case-blind: H Hudson base; J
// JAM base; F netmail directory); null for any other letter or when there
// is no memory for it.
std::unique_ptr<MessageBase> createMessageBase(Platform& platform, char typeLetter);

// Creates the store named by the first character of `areaId` (case-blind:
// H Hudson base; J JAM base; F netmail directory), hands it the rest of the
// identifier (at most kMaxAreaPathLength characters) as its area path and
// opens it. True:
// `base` holds the open store. False (an unknown letter, an empty
// identifier, no memory, or a failed open): `base` is empty and nothing is
// left open. When `openCode` is given it receives the code that open
// returned (0 when open was not reached or succeeded; 87 for an area path
// longer than kMaxAreaPathLength, which is not opened).
// After open, checkForSave: a store damaged in a way no save mends is
// refused here, untouched, with its code. When `problem` is given it
// receives, for a failed open, what the store says it met (readProblem:
// the damage a Hudson or JAM base is refused for).
bool openMessageBase(Platform& platform, std::unique_ptr<MessageBase>& base,
                     const ShortText& areaId, Status* openCode = nullptr,
                     ShortText* problem = nullptr);

// Closes and destroys the store and empties `base`. True when close
// reported 0; false when `base` was already empty or close failed (the
// store is destroyed all the same).
bool closeMessageBase(std::unique_ptr<MessageBase>& base);

}  // namespace kelto

#endif  // KELTO_MSGBASE_MESSAGE_BASE_H_
