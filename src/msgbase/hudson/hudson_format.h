// The on-disk records of a Hudson message base and their little-endian
// encoding, field by field (doc/formats/hudson.md has the byte layout).
//
// A base is one directory of files shared by boards 1 to 200:
//   MSGINFO.BBS   one HudsonInfo (406 bytes)
//   MSGHDR.BBS    one HudsonHeader (187 bytes) per message
//   MSGIDX.BBS    one HudsonIndexEntry (3 bytes) per header record
//   MSGTOIDX.BBS  one addressee entry (36 bytes) per header record
//   MSGTXT.BBS    text blocks of 256 bytes
//   LASTREAD.BBS  200 last-read numbers (400 bytes) per user
//   ECHOMAIL.BBS, NETMAIL.BBS  16-bit header indexes to export
// Texts are length-prefixed: a length byte, then the characters; the bytes
// behind the text carry no meaning (Kelto writes zeros there).
#ifndef KELTO_MSGBASE_HUDSON_HUDSON_FORMAT_H_
#define KELTO_MSGBASE_HUDSON_HUDSON_FORMAT_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shared/coding.h"
#include "shared/short_text.h"

namespace kelto::hudson {

inline constexpr uint16_t kBoardCount = 200;

// True when `board` is three digits naming a board 1 to kBoardCount, as
// BOARD and the area ids of Hudson boards ("H001...") write it.
bool isBoardText(std::string_view board);

// The files' names as Kelto creates them (found in any case).
inline constexpr const char* kInfoName = "msginfo.bbs";
inline constexpr const char* kHeaderName = "msghdr.bbs";
inline constexpr const char* kIndexName = "msgidx.bbs";
inline constexpr const char* kToIndexName = "msgtoidx.bbs";
inline constexpr const char* kTextName = "msgtxt.bbs";
inline constexpr const char* kLastReadName = "lastread.bbs";
inline constexpr const char* kEchoMailName = "echomail.bbs";
inline constexpr const char* kNetMailName = "netmail.bbs";

inline constexpr size_t kInfoSize = 406;
inline constexpr size_t kHeaderSize = 187;
inline constexpr size_t kIndexEntrySize = 3;
inline constexpr size_t kToIndexEntrySize = 36;
inline constexpr size_t kTextBlockSize = 256;
inline constexpr size_t kLastReadSize = 400;
inline constexpr size_t kExportEntrySize = 2;

// Characters a text block holds behind its length byte.
inline constexpr size_t kBlockTextLength = 255;
// Widths of the header's texts.
inline constexpr size_t kTimeWidth = 5;
inline constexpr size_t kDateWidth = 8;
inline constexpr size_t kNameWidth = 35;
inline constexpr size_t kSubjectWidth = 72;

// The message number of a deleted message in MSGIDX.BBS.
inline constexpr uint16_t kDeletedNumber = 0xFFFF;

// Message attribute bits (HudsonHeader::msgAttr).
inline constexpr uint8_t kMsgDeleted = 0x01;
inline constexpr uint8_t kMsgNetPending = 0x02;  // netmail not yet exported
inline constexpr uint8_t kMsgNetmail = 0x04;
inline constexpr uint8_t kMsgPrivate = 0x08;
inline constexpr uint8_t kMsgReceived = 0x10;
inline constexpr uint8_t kMsgEchoPending = 0x20;  // echomail not yet exported
inline constexpr uint8_t kMsgLocal = 0x40;

// Net attribute bits (HudsonHeader::netAttr).
inline constexpr uint8_t kNetKillSent = 0x01;
inline constexpr uint8_t kNetSent = 0x02;
inline constexpr uint8_t kNetFileAttach = 0x04;
inline constexpr uint8_t kNetCrash = 0x08;
inline constexpr uint8_t kNetReceiptRequest = 0x10;
inline constexpr uint8_t kNetAuditRequest = 0x20;
inline constexpr uint8_t kNetReturnReceipt = 0x40;
inline constexpr uint8_t kNetFileRequest = 0x80;

// The addressee entry of a received or deleted message.
inline constexpr const char* kReceivedName = "* Received *";
inline constexpr const char* kDeletedName = "* Deleted *";
// What a header text holds when the poster set none.
inline constexpr const char* kBlankText = "* Blank *";

// MSGINFO.BBS.
struct HudsonInfo {
  uint16_t lowMsg = 1;
  uint16_t highMsg = 0;
  uint16_t totalMsgs = 0;
  std::array<uint16_t, kBoardCount> boardCounts{};  // board 1 first

  friend bool operator==(const HudsonInfo&, const HudsonInfo&) = default;
};

// One record of MSGHDR.BBS.
struct HudsonHeader {
  uint16_t msgNum = 0;
  uint16_t replyTo = 0;
  uint16_t firstReply = 0;
  uint16_t timesRead = 0;
  uint16_t startBlock = 0;  // record number in MSGTXT.BBS
  uint16_t numBlocks = 0;
  uint16_t destNet = 0;
  uint16_t destNode = 0;
  uint16_t origNet = 0;
  uint16_t origNode = 0;
  uint8_t destZone = 0;  // low 8 bits of the zone
  uint8_t origZone = 0;
  uint16_t cost = 0;
  uint8_t msgAttr = 0;
  uint8_t netAttr = 0;
  uint8_t board = 0;
  ShortText time;     // HH:MM, at most 5
  ShortText date;     // MM-DD-YY, at most 8
  ShortText to;       // at most 35
  ShortText from;     // at most 35
  ShortText subject;  // at most 72

  friend bool operator==(const HudsonHeader&, const HudsonHeader&) = default;
};

// One record of MSGIDX.BBS.
struct HudsonIndexEntry {
  uint16_t msgNum = 0;  // kDeletedNumber for a deleted message
  uint8_t board = 0;
};

// A length-prefixed text in a field of width + 1 bytes: the text is cut to
// `width`, the rest of the field is zeroed.
void putText(uint8_t* out, size_t width, const ShortText& text);
// Reads such a field; a length byte beyond `width` is taken as `width`.
ShortText getText(const uint8_t* in, size_t width);

void encodeInfo(const HudsonInfo& info, uint8_t* out);  // kInfoSize bytes
HudsonInfo decodeInfo(const uint8_t* in);

void encodeHeader(const HudsonHeader& header, uint8_t* out);  // kHeaderSize bytes
HudsonHeader decodeHeader(const uint8_t* in);

void encodeIndexEntry(const HudsonIndexEntry& entry, uint8_t* out);  // 3 bytes
HudsonIndexEntry decodeIndexEntry(const uint8_t* in);

// The addressee entry (kToIndexEntrySize bytes).
void encodeToIndexEntry(const ShortText& name, uint8_t* out);
ShortText decodeToIndexEntry(const uint8_t* in);

}  // namespace kelto::hudson

#endif  // KELTO_MSGBASE_HUDSON_HUDSON_FORMAT_H_
