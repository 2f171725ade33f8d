// The JAM message base format (revision 1), record by record.
//
// A JAM area is four files sharing one base path: .JHR (a 1024-byte base
// header, then the message headers, each a 76-byte fixed part followed by its
// subfields), .JDT (the message texts, back to back), .JDX (one 8-byte index
// entry per message number) and .JLR (16-byte last-read records). Every
// number is little-endian; texts carry neither a length byte nor a
// terminator, their length comes from the record around them.
//
// The records here are plain values; encode and decode work field by field
// on byte buffers of the exact record size. doc/formats/jam.md has the
// layout byte for byte.
#ifndef KELTO_MSGBASE_JAM_JAM_FORMAT_H_
#define KELTO_MSGBASE_JAM_JAM_FORMAT_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shared/coding.h"

namespace kelto {

inline constexpr uint32_t kJamBaseHeaderSize = 1024;
inline constexpr uint32_t kJamFixedHeaderSize = 76;
inline constexpr uint32_t kJamSubfieldHeaderSize = 8;
inline constexpr uint32_t kJamIndexEntrySize = 8;
inline constexpr uint32_t kJamLastReadSize = 16;

// "JAM" and a zero byte, at the start of the base header and of every
// message header.
inline constexpr std::array<uint8_t, 4> kJamSignature = {'J', 'A', 'M', 0};
inline constexpr uint16_t kJamRevision = 1;
// The value of a CRC field that holds nothing (no password, no MSGID, ...).
inline constexpr uint32_t kJamNoCrc = 0xFFFFFFFFu;

// Message attribute bits.
namespace jamattr {
inline constexpr uint32_t kLocal = 0x00000001;
inline constexpr uint32_t kInTransit = 0x00000002;
inline constexpr uint32_t kPrivate = 0x00000004;
inline constexpr uint32_t kRead = 0x00000008;
inline constexpr uint32_t kSent = 0x00000010;
inline constexpr uint32_t kKillSent = 0x00000020;
inline constexpr uint32_t kCrash = 0x00000100;
inline constexpr uint32_t kFileRequest = 0x00001000;
inline constexpr uint32_t kFileAttach = 0x00002000;
inline constexpr uint32_t kReceiptRequest = 0x00010000;
inline constexpr uint32_t kAuditRequest = 0x00020000;
inline constexpr uint32_t kTypeLocal = 0x00800000;
inline constexpr uint32_t kTypeEcho = 0x01000000;
inline constexpr uint32_t kTypeNet = 0x02000000;
inline constexpr uint32_t kDeleted = 0x80000000;
}  // namespace jamattr

// Subfield identifiers.
namespace jamsub {
inline constexpr uint16_t kOrigAddress = 0;
inline constexpr uint16_t kDestAddress = 1;
inline constexpr uint16_t kSenderName = 2;
inline constexpr uint16_t kReceiverName = 3;
inline constexpr uint16_t kMsgId = 4;
inline constexpr uint16_t kReplyId = 5;
inline constexpr uint16_t kSubject = 6;
inline constexpr uint16_t kPid = 7;
inline constexpr uint16_t kTrace = 8;
inline constexpr uint16_t kEnclosedFile = 9;
inline constexpr uint16_t kFileRequest = 11;
inline constexpr uint16_t kFtsKludge = 2000;
inline constexpr uint16_t kSeenBy = 2001;
inline constexpr uint16_t kPath = 2002;
inline constexpr uint16_t kFlags = 2003;
}  // namespace jamsub

// The first 1024 bytes of .JHR.
struct JamBaseHeader {
  std::array<uint8_t, 4> signature = kJamSignature;
  uint32_t dateCreated = 0;     // seconds since 1970, local time
  uint32_t modCounter = 0;      // bumped by every saved or deleted message
  uint32_t activeMessages = 0;  // messages not deleted
  uint32_t passwordCrc = kJamNoCrc;
  uint32_t baseMessageNumber = 1;        // number of the first .JDX entry
  std::array<uint8_t, 1000> reserved{};  // kept as found when rewritten

  friend bool operator==(const JamBaseHeader&, const JamBaseHeader&) = default;
};

// The 76-byte fixed part of a message header.
struct JamMessageHeader {
  std::array<uint8_t, 4> signature = kJamSignature;
  uint16_t revision = kJamRevision;
  uint16_t reservedWord = 0;
  uint32_t subfieldLength = 0;  // bytes of subfields after the fixed part
  uint32_t timesRead = 0;
  uint32_t msgIdCrc = kJamNoCrc;
  uint32_t replyCrc = kJamNoCrc;
  uint32_t replyTo = 0;
  uint32_t firstReply = 0;
  uint32_t nextReply = 0;
  uint32_t dateWritten = 0;  // seconds since 1970
  uint32_t dateReceived = 0;
  uint32_t dateProcessed = 0;
  uint32_t messageNumber = 0;
  uint32_t attribute = 0;  // jamattr bits
  uint32_t attribute2 = 0;
  uint32_t textOffset = 0;  // in .JDT
  uint32_t textLength = 0;
  uint32_t passwordCrc = kJamNoCrc;
  uint32_t cost = 0;

  friend bool operator==(const JamMessageHeader&, const JamMessageHeader&) = default;
};

// One .JDX entry. Entry k belongs to message number base + k.
struct JamIndexEntry {
  uint32_t toCrc = kJamNoCrc;         // jamNameCrc of the addressee
  uint32_t headerOffset = kJamNoCrc;  // offset of the message header in .JHR

  // An addressee CRC of FFFFFFFFh (no addressee, or a deleted message) or a
  // header offset with the top bit set stands for no message.
  bool isMessage() const { return toCrc != kJamNoCrc && (headerOffset & 0x80000000u) == 0; }
  friend bool operator==(const JamIndexEntry&, const JamIndexEntry&) = default;
};

// One .JLR record.
struct JamLastReadRecord {
  uint32_t userCrc = 0;
  uint32_t userNumber = 0;
  uint32_t lastRead = 0;
  uint32_t highRead = 0;

  friend bool operator==(const JamLastReadRecord&, const JamLastReadRecord&) = default;
};

// The subfield header in front of each subfield's data.
struct JamSubfieldHeader {
  uint16_t id = 0;
  uint16_t highId = 0;
  uint32_t dataLength = 0;
};

// Each encode fills exactly the record's size in bytes at `out`; each decode
// reads exactly that many from `in`. Decoding never fails: what the bytes
// mean (a signature that is not "JAM") is for the caller to judge.
void encodeBaseHeader(const JamBaseHeader& header, uint8_t* out);
JamBaseHeader decodeBaseHeader(const uint8_t* in);

void encodeMessageHeader(const JamMessageHeader& header, uint8_t* out);
JamMessageHeader decodeMessageHeader(const uint8_t* in);

void encodeIndexEntry(const JamIndexEntry& entry, uint8_t* out);
JamIndexEntry decodeIndexEntry(const uint8_t* in);

void encodeLastRead(const JamLastReadRecord& record, uint8_t* out);
JamLastReadRecord decodeLastRead(const uint8_t* in);

void encodeSubfieldHeader(const JamSubfieldHeader& header, uint8_t* out);
JamSubfieldHeader decodeSubfieldHeader(const uint8_t* in);

inline bool hasJamSignature(const std::array<uint8_t, 4>& signature) {
  return signature == kJamSignature;
}

// The CRC JAM keeps of names and identifiers: CRC-32 from FFFFFFFFh over the
// text with "A".."Z" lowered, without the final inversion.
uint32_t jamNameCrc(std::string_view text);

}  // namespace kelto

#endif  // KELTO_MSGBASE_JAM_JAM_FORMAT_H_
