/*
 * Turns the records of a JAM area into byte buffers and back, and computes the CRC that the index
 * keeps of names. Encode and decode come in pairs that use the same fixed offsets, so a layout
 * change has to be made in both halves. The functions share no state and do no file access; the
 * caller supplies a buffer large enough for the whole record, since no size is passed or checked.
 */
#include "msgbase/jam/jam_format.h"

#include <algorithm>

#include "shared/crc32.h"
#include "shared/text_helpers.h"

namespace kelto {

void encodeBaseHeader(const JamBaseHeader& h, uint8_t* out) {
  std::copy(h.signature.begin(), h.signature.end(), out);
  putLe32(out + 4, h.dateCreated);
  putLe32(out + 8, h.modCounter);
  putLe32(out + 12, h.activeMessages);
  putLe32(out + 16, h.passwordCrc);
  putLe32(out + 20, h.baseMessageNumber);
  // The 1000 reserved bytes fill offsets 24 to 1023, so all 1024 bytes are written and none of the
  // caller's old buffer content remains.
  std::copy(h.reserved.begin(), h.reserved.end(), out + 24);
}

// The signature is copied as found, so a wrong one survives decoding and can still be tested with
// hasJamSignature.
JamBaseHeader decodeBaseHeader(const uint8_t* in) {
  JamBaseHeader h;
  std::copy(in, in + 4, h.signature.begin());
  h.dateCreated = getLe32(in + 4);
  h.modCounter = getLe32(in + 8);
  h.activeMessages = getLe32(in + 12);
  h.passwordCrc = getLe32(in + 16);
  h.baseMessageNumber = getLe32(in + 20);
  std::copy(in + 24, in + kJamBaseHeaderSize, h.reserved.begin());
  return h;
}

void encodeMessageHeader(const JamMessageHeader& h, uint8_t* out) {
  std::copy(h.signature.begin(), h.signature.end(), out);
  putLe16(out + 4, h.revision);
  putLe16(out + 6, h.reservedWord);
  putLe32(out + 8, h.subfieldLength);
  putLe32(out + 12, h.timesRead);
  putLe32(out + 16, h.msgIdCrc);
  putLe32(out + 20, h.replyCrc);
  putLe32(out + 24, h.replyTo);
  putLe32(out + 28, h.firstReply);
  putLe32(out + 32, h.nextReply);
  putLe32(out + 36, h.dateWritten);
  putLe32(out + 40, h.dateReceived);
  putLe32(out + 44, h.dateProcessed);
  putLe32(out + 48, h.messageNumber);
  putLe32(out + 52, h.attribute);
  putLe32(out + 56, h.attribute2);
  putLe32(out + 60, h.textOffset);
  putLe32(out + 64, h.textLength);
  putLe32(out + 68, h.passwordCrc);
  // The last field ends at 72 + 4 = 76, which is kJamFixedHeaderSize; subfields start right there.
  putLe32(out + 72, h.cost);
}

JamMessageHeader decodeMessageHeader(const uint8_t* in) {
  JamMessageHeader h;
  std::copy(in, in + 4, h.signature.begin());
  h.revision = getLe16(in + 4);
  h.reservedWord = getLe16(in + 6);
  h.subfieldLength = getLe32(in + 8);
  h.timesRead = getLe32(in + 12);
  h.msgIdCrc = getLe32(in + 16);
  h.replyCrc = getLe32(in + 20);
  h.replyTo = getLe32(in + 24);
  h.firstReply = getLe32(in + 28);
  h.nextReply = getLe32(in + 32);
  h.dateWritten = getLe32(in + 36);
  h.dateReceived = getLe32(in + 40);
  h.dateProcessed = getLe32(in + 44);
  h.messageNumber = getLe32(in + 48);
  h.attribute = getLe32(in + 52);
  h.attribute2 = getLe32(in + 56);
  h.textOffset = getLe32(in + 60);
  h.textLength = getLe32(in + 64);
  h.passwordCrc = getLe32(in + 68);
  h.cost = getLe32(in + 72);
  return h;
}

void encodeIndexEntry(const JamIndexEntry& e, uint8_t* out) {
  putLe32(out, e.toCrc);
  putLe32(out + 4, e.headerOffset);
}

JamIndexEntry decodeIndexEntry(const uint8_t* in) {
  // The braces fill the members by position, so reordering the struct's fields would swap the
  // values without a compile error.
  return JamIndexEntry{getLe32(in), getLe32(in + 4)};
}

void encodeLastRead(const JamLastReadRecord& r, uint8_t* out) {
  putLe32(out, r.userCrc);
  putLe32(out + 4, r.userNumber);
  putLe32(out + 8, r.lastRead);
  putLe32(out + 12, r.highRead);
}

JamLastReadRecord decodeLastRead(const uint8_t* in) {
  return JamLastReadRecord{getLe32(in), getLe32(in + 4), getLe32(in + 8), getLe32(in + 12)};
}

void encodeSubfieldHeader(const JamSubfieldHeader& h, uint8_t* out) {
  putLe16(out, h.id);
  putLe16(out + 2, h.highId);
  putLe32(out + 4, h.dataLength);
}

JamSubfieldHeader decodeSubfieldHeader(const uint8_t* in) {
  return JamSubfieldHeader{getLe16(in), getLe16(in + 2), getLe32(in + 4)};
}

// Names differing only in ASCII case give the same value. Empty text returns the start value,
// FFFFFFFFh, which equals kJamNoCrc, so an index entry holding it fails isMessage().
uint32_t jamNameCrc(std::string_view text) {
  uint32_t crc = kCrc32Start;
  for (char c : text) crc = crc32Update(static_cast<uint8_t>(toLowerAscii(c)), crc);
  return crc;
}

}  // namespace kelto
