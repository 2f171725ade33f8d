/*
 * Converts the records of the base between structures and bytes at fixed offsets, with 16-bit
 * numbers in little-endian order and texts as a length byte followed by a field of fixed width.
 * Each encoder and its decoder repeat the same offsets, so a change to one must be made in the
 * other. No function is told the size of its buffer: the caller must supply room for a whole
 * record.
 */
#include "msgbase/hudson/hudson_format.h"

#include <cstring>

namespace kelto::hudson {

// Exactly three digits are needed: "005" is board 5, while "5", "000" and "201" are refused.
bool isBoardText(std::string_view board) {
  if (board.size() != 3) return false;
  int number = 0;
  for (char c : board) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + (c - '0');
  }
  return number >= 1 && number <= kBoardCount;
}

// Fills width + 1 bytes. Clearing them first keeps old buffer contents behind a short text out of
// the record.
void putText(uint8_t* out, size_t width, const ShortText& text) {
  std::memset(out, 0, width + 1);
  const ShortText cut = text.cut(width);
  out[0] = static_cast<uint8_t>(cut.length());
  // memcpy must not be given a null pointer even for length 0, hence the test.
  if (!cut.empty()) std::memcpy(out + 1, cut.view().data(), cut.length());
}

ShortText getText(const uint8_t* in, size_t width) {
  size_t length = in[0];
  // The length byte comes from the file: a 200 in a field of width 5 would otherwise read on into
  // the following fields.
  if (length > width) length = width;
  return ShortText(std::string_view(reinterpret_cast<const char*>(in + 1), length));
}

void encodeInfo(const HudsonInfo& info, uint8_t* out) {
  putLe16(out + 0, info.lowMsg);
  putLe16(out + 2, info.highMsg);
  putLe16(out + 4, info.totalMsgs);
  // Board 1 is at offset 6 and board 200 at 404, the last two of 406 bytes.
  for (size_t i = 0; i < kBoardCount; ++i) putLe16(out + 6 + 2 * i, info.boardCounts[i]);
}

HudsonInfo decodeInfo(const uint8_t* in) {
  HudsonInfo info;
  info.lowMsg = getLe16(in + 0);
  info.highMsg = getLe16(in + 2);
  info.totalMsgs = getLe16(in + 4);
  for (size_t i = 0; i < kBoardCount; ++i) info.boardCounts[i] = getLe16(in + 6 + 2 * i);
  return info;
}

void encodeHeader(const HudsonHeader& h, uint8_t* out) {
  putLe16(out + 0, h.msgNum);
  putLe16(out + 2, h.replyTo);
  putLe16(out + 4, h.firstReply);
  putLe16(out + 6, h.timesRead);
  putLe16(out + 8, h.startBlock);
  putLe16(out + 10, h.numBlocks);
  putLe16(out + 12, h.destNet);
  putLe16(out + 14, h.destNode);
  putLe16(out + 16, h.origNet);
  putLe16(out + 18, h.origNode);
  out[20] = h.destZone;
  out[21] = h.origZone;
  putLe16(out + 22, h.cost);
  out[24] = h.msgAttr;
  out[25] = h.netAttr;
  out[26] = h.board;
  putText(out + 27, kTimeWidth, h.time);
  putText(out + 33, kDateWidth, h.date);
  // Each text takes its width plus the length byte: from 42 to 78 are 36 bytes, so a name has 35
  // characters at most. A larger width would run into the next field.
  putText(out + 42, kNameWidth, h.to);
  putText(out + 78, kNameWidth, h.from);
  putText(out + 114, kSubjectWidth, h.subject);
}

HudsonHeader decodeHeader(const uint8_t* in) {
  HudsonHeader h;
  h.msgNum = getLe16(in + 0);
  h.replyTo = getLe16(in + 2);
  h.firstReply = getLe16(in + 4);
  h.timesRead = getLe16(in + 6);
  h.startBlock = getLe16(in + 8);
  h.numBlocks = getLe16(in + 10);
  h.destNet = getLe16(in + 12);
  h.destNode = getLe16(in + 14);
  h.origNet = getLe16(in + 16);
  h.origNode = getLe16(in + 18);
  h.destZone = in[20];
  h.origZone = in[21];
  h.cost = getLe16(in + 22);
  h.msgAttr = in[24];
  h.netAttr = in[25];
  h.board = in[26];
  h.time = getText(in + 27, kTimeWidth);
  h.date = getText(in + 33, kDateWidth);
  h.to = getText(in + 42, kNameWidth);
  h.from = getText(in + 78, kNameWidth);
  h.subject = getText(in + 114, kSubjectWidth);
  return h;
}

void encodeIndexEntry(const HudsonIndexEntry& entry, uint8_t* out) {
  putLe16(out, entry.msgNum);
  out[2] = entry.board;
}

HudsonIndexEntry decodeIndexEntry(const uint8_t* in) {
  return HudsonIndexEntry{getLe16(in), in[2]};
}

// The whole record is one text field, encoded like the names in the header.
void encodeToIndexEntry(const ShortText& name, uint8_t* out) { putText(out, kNameWidth, name); }

ShortText decodeToIndexEntry(const uint8_t* in) { return getText(in, kNameWidth); }

}  // namespace kelto::hudson
