// The stored-message file of a FidoNet netmail directory (FTS-0001 form):
// one file per message, named by its decimal number with the extension .MSG,
// a 190-byte header of fixed fields followed by the text. doc/formats/
// fido_msg.md describes it byte for byte.
//
// Every number is little-endian. Texts in the header are zero-terminated
// within their field. The text after the header is lines ended by CR (0Dh)
// alone; control lines begin with ^A (01h); one zero byte ends the text.
#ifndef KELTO_MSGBASE_NETMAIL_FIDO_MSG_FORMAT_H_
#define KELTO_MSGBASE_NETMAIL_FIDO_MSG_FORMAT_H_

#include <array>
#include <cstdint>
#include <string_view>

#include "shared/coding.h"
#include "shared/date_time.h"
#include "shared/short_text.h"

namespace kelto {

// Header layout: offsets and widths in bytes.
inline constexpr uint16_t kFidoFromOffset = 0;
inline constexpr uint16_t kFidoFromWidth = 36;
inline constexpr uint16_t kFidoToOffset = 36;
inline constexpr uint16_t kFidoToWidth = 36;
inline constexpr uint16_t kFidoSubjectOffset = 72;
inline constexpr uint16_t kFidoSubjectWidth = 72;
inline constexpr uint16_t kFidoDateTimeOffset = 144;
inline constexpr uint16_t kFidoDateTimeWidth = 20;
inline constexpr uint16_t kFidoTimesReadOffset = 164;
inline constexpr uint16_t kFidoDestNodeOffset = 166;
inline constexpr uint16_t kFidoOrigNodeOffset = 168;
inline constexpr uint16_t kFidoCostOffset = 170;
inline constexpr uint16_t kFidoOrigNetOffset = 172;
inline constexpr uint16_t kFidoDestNetOffset = 174;
inline constexpr uint16_t kFidoDateWrittenOffset = 176;
inline constexpr uint16_t kFidoDateArrivedOffset = 180;
inline constexpr uint16_t kFidoReplyToOffset = 184;
inline constexpr uint16_t kFidoAttributeOffset = 186;
inline constexpr uint16_t kFidoNextReplyOffset = 188;
inline constexpr uint16_t kFidoHeaderSize = 190;  // the text starts here

// The date-time text is written in two pieces: "DD Mon YY  " (11 characters)
// from the date, then "HH:MM:SS" and a zero byte from the time.
inline constexpr uint16_t kFidoDatePartOffset = 144;
inline constexpr uint16_t kFidoDatePartLength = 11;
inline constexpr uint16_t kFidoTimePartOffset = 155;
inline constexpr uint16_t kFidoTimePartLength = 8;

// Attribute word bits. Bits 5, 6, 9, 10 and 15 are never set by Kelto.
inline constexpr uint16_t kFidoPrivate = 0x0001;
inline constexpr uint16_t kFidoCrash = 0x0002;
inline constexpr uint16_t kFidoReceived = 0x0004;
inline constexpr uint16_t kFidoSent = 0x0008;
inline constexpr uint16_t kFidoFileAttach = 0x0010;
inline constexpr uint16_t kFidoKillSent = 0x0080;
inline constexpr uint16_t kFidoLocal = 0x0100;
inline constexpr uint16_t kFidoFileRequest = 0x0800;
inline constexpr uint16_t kFidoReceiptRequest = 0x1000;
inline constexpr uint16_t kFidoReturnReceipt = 0x2000;
inline constexpr uint16_t kFidoAuditRequest = 0x4000;

// Message numbers the directory scan counts.
inline constexpr uint16_t kFidoLowestNumber = 1;
inline constexpr uint16_t kFidoHighestNumber = 31999;

// Control characters of the text.
inline constexpr char kFidoKludge = '\x01';
inline constexpr char kFidoSoftCr = '\x8D';

using FidoHeaderBytes = std::array<uint8_t, kFidoHeaderSize>;

// The header as fields. Texts hold at most width - 1 characters; dateTime is
// the raw date-time text (at most 19 characters).
struct FidoMsgHeader {
  ShortText fromName;
  ShortText toName;
  ShortText subject;
  ShortText dateTime;
  uint16_t timesRead = 0;
  uint16_t destNode = 0;
  uint16_t origNode = 0;
  uint16_t cost = 0;
  uint16_t origNet = 0;
  uint16_t destNet = 0;
  PackedDosTime dateWritten = 0;
  PackedDosTime dateArrived = 0;
  uint16_t replyTo = 0;
  uint16_t attribute = 0;
  uint16_t nextReply = 0;

  friend bool operator==(const FidoMsgHeader&, const FidoMsgHeader&) = default;
};

// A text field: the first width - 1 characters, then zero bytes to the end
// of the field.
void putFidoText(uint8_t* at, uint16_t width, std::string_view text);
// The bytes of a field up to its first zero byte (or all `width` of them).
ShortText getFidoText(const uint8_t* at, uint16_t width);

// Field by field, texts cut to their widths; untouched bytes are 0.
FidoHeaderBytes encodeFidoMsgHeader(const FidoMsgHeader& header);
FidoMsgHeader decodeFidoMsgHeader(const FidoHeaderBytes& bytes);

// The 11-character date piece of the date-time text from a date text
// MM-DD-YY: day, blank, month name ("???" when the month does not read as
// 1..12), blank, year, two blanks. Characters missing from a short text are
// blanks.
ShortText fidoDatePart(std::string_view mmddyy);
// The time piece from a time text HH:MM: the text with ":00" appended, cut
// to 8 characters.
ShortText fidoTimePart(std::string_view hhmm);

// The DOS packed date-time of a date text MM-DD-YY and a time text HH:MM,
// seconds 0. A two-digit year up to 79 is 20xx, from 80 on 19xx.
PackedDosTime fidoPackedDateTime(std::string_view mmddyy, std::string_view hhmm);

// Turns a header date-time text back into MM-DD-YY and HH:MM. Reads the
// standard form "DD Mon YY  HH:MM:SS" and the SEAdog form
// "Www DD Mon YY HH:MM". False (outputs untouched) when the text is neither.
bool parseFidoDateTime(std::string_view text, ShortText* mmddyy, ShortText* hhmm);

// The message number a directory entry name stands for: the part before the
// first "." read as a number (textToLong: decimal, or "$" and hexadecimal
// digits) giving 1..31999; 0 otherwise.
uint16_t fidoNumberOfName(std::string_view name);

// The name Kelto gives message n: "n.msg" (lower case, as Linux tossers
// look for it; DOS programs see the same name in capitals).
ShortText fidoFileName(uint16_t number);

}  // namespace kelto

#endif  // KELTO_MSGBASE_NETMAIL_FIDO_MSG_FORMAT_H_
