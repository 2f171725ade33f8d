/*
 * Builds the four files of a JAM area as byte strings in memory, writes each one out in a single
 * go, and reads numbers and subfields back out of such bytes. writeJamArea takes the messages in
 * order, so the current string sizes serve as the header and text offsets, and the message number
 * counts up from the base number. Header, text and index therefore have to grow in step, one
 * message per round. The readers work on plain strings, so a test can load a file, look at single
 * offsets and compare.
 */
#include "msgbase/jam/jam_fixture.h"

#include <algorithm>
#include <fstream>

namespace kelto::testing {
namespace {

void put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void put16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

uint32_t fixtureNameCrc(std::string_view text) {
  uint32_t crc = 0xFFFFFFFFu;
  for (char ch : text) {
    // Goes through an unsigned byte because char may be signed: 8Eh would otherwise widen to
    // FFFFFF8Eh and disturb the upper bits of the CRC.
    uint8_t b = static_cast<uint8_t>(ch);
    if (b >= 'A' && b <= 'Z') b = static_cast<uint8_t>(b + 32);
    crc ^= b;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return crc;
}

void writeJamArea(const std::string& hostBase, const FixtureArea& area) {
  std::string jhr, jdt, jdx, jlr;
  uint32_t active = 0;
  for (const FixtureMessage& m : area.messages) active += m.deleted ? 0 : 1;
  // The explicit length keeps the NUL; built from the bare literal, the string would stop after
  // "JAM".
  jhr += std::string("JAM\0", 4);
  put32(jhr, area.dateCreated);
  put32(jhr, static_cast<uint32_t>(area.messages.size()));
  put32(jhr, active);
  put32(jhr, 0xFFFFFFFFu);
  put32(jhr, area.baseNumber);
  // Six 4-byte values stand before this, so the padding brings the base header to 1024 bytes,
  // where the first message header starts.
  jhr.append(1000, '\0');

  uint32_t number = area.baseNumber;
  for (const FixtureMessage& m : area.messages) {
    std::string subs;
    uint32_t toCrc = 0xFFFFFFFFu;
    uint32_t msgIdCrc = 0xFFFFFFFFu;
    for (const FixtureSubfield& s : m.subfields) {
      put16(subs, s.id);
      put16(subs, 0);
      put32(subs, static_cast<uint32_t>(s.text.size()));
      subs += s.text;
      if (s.id == 3) toCrc = fixtureNameCrc(s.text);
      if (s.id == 4) msgIdCrc = fixtureNameCrc(s.text);
    }
    // Must be taken before the header is appended, since the index entry points at its first byte.
    const uint32_t headerOffset = static_cast<uint32_t>(jhr.size());
    jhr += std::string("JAM\0", 4);
    put16(jhr, 1);
    put16(jhr, 0);
    put32(jhr, static_cast<uint32_t>(subs.size()));
    put32(jhr, 0);  // times read
    put32(jhr, msgIdCrc);
    put32(jhr, 0xFFFFFFFFu);  // reply CRC
    put32(jhr, m.replyTo);
    put32(jhr, 0);  // first reply
    put32(jhr, 0);  // next reply
    put32(jhr, m.dateWritten);
    put32(jhr, 0);  // date received
    put32(jhr, m.dateWritten);
    put32(jhr, number);
    put32(jhr, m.attribute | (m.deleted ? 0x80000000u : 0));
    put32(jhr, 0);
    put32(jhr, static_cast<uint32_t>(jdt.size()));
    put32(jhr, static_cast<uint32_t>(m.text.size()));
    put32(jhr, 0xFFFFFFFFu);
    put32(jhr, m.cost);
    jhr += subs;
    jdt += m.text;
    // A deleted message still takes up an index slot, so entry k goes on standing for number
    // baseNumber + k.
    if (m.deleted) {
      put32(jdx, 0xFFFFFFFFu);
      put32(jdx, 0xFFFFFFFFu);
    } else {
      put32(jdx, m.indexCrc.value_or(toCrc));
      put32(jdx, headerOffset);
    }
    ++number;
  }
  for (const FixtureLastRead& r : area.lastRead) {
    put32(jlr, r.userCrc);
    put32(jlr, r.userNumber);
    put32(jlr, r.lastRead);
    put32(jlr, r.highRead);
  }
  writeFile(hostBase + ".JHR", jhr);
  writeFile(hostBase + ".JDT", jdt);
  writeFile(hostBase + ".JDX", jdx);
  writeFile(hostBase + ".JLR", jlr);
}

uint32_t le32(const std::string& bytes, size_t offset) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) {
    size_t at = offset + static_cast<size_t>(i);
    v = (v << 8) | (at < bytes.size() ? static_cast<uint8_t>(bytes[at]) : 0);
  }
  return v;
}

void put32At(std::string& bytes, size_t offset, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

uint16_t le16(const std::string& bytes, size_t offset) {
  return static_cast<uint16_t>(le32(bytes, offset) & 0xFFFF);
}

std::vector<FixtureSubfield> subfieldsAt(const std::string& jhr, uint32_t offset) {
  std::vector<FixtureSubfield> out;
  const uint32_t length = le32(jhr, offset + 8);
  size_t at = offset + 76;
  const size_t end = std::min<size_t>(at + length, jhr.size());
  while (at + 8 <= end) {
    FixtureSubfield s;
    s.id = le16(jhr, at);
    uint32_t n = le32(jhr, at + 4);
    // The loop condition keeps at + 8 within the string, so substr cannot throw; a text length
    // that runs past the end yields a shortened text.
    s.text = jhr.substr(at + 8, n);
    out.push_back(s);
    at += 8 + n;
  }
  return out;
}

}  // namespace kelto::testing
