// Hand-built JAM areas for tests, written straight from the format
// (doc/formats/jam.md) with their own little-endian and CRC code, so that
// they check the store instead of repeating it. Also readers of raw bytes
// for the byte-level checks.
#ifndef KELTO_TESTS_MSGBASE_JAM_JAM_FIXTURE_H_
#define KELTO_TESTS_MSGBASE_JAM_JAM_FIXTURE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelto::testing {

struct FixtureSubfield {
  uint16_t id = 0;
  std::string text;
  friend bool operator==(const FixtureSubfield&, const FixtureSubfield&) = default;
};

struct FixtureMessage {
  std::vector<FixtureSubfield> subfields;
  std::string text;
  uint32_t attribute = 0;
  uint32_t dateWritten = 0;
  uint32_t replyTo = 0;
  uint32_t cost = 0;
  // The index entry holds FFFFFFFFh twice (and the header the deleted bit).
  bool deleted = false;
  // The index entry's addressee CRC; by default the name CRC of subfield 3
  // (FFFFFFFFh when there is none).
  std::optional<uint32_t> indexCrc;
};

struct FixtureLastRead {
  uint32_t userCrc = 0;
  uint32_t userNumber = 0;
  uint32_t lastRead = 0;
  uint32_t highRead = 0;
};

struct FixtureArea {
  uint32_t baseNumber = 1;
  uint32_t dateCreated = 0;
  std::vector<FixtureMessage> messages;  // numbered from baseNumber on
  std::vector<FixtureLastRead> lastRead;
};

// Writes hostBase + ".JHR", ".JDT", ".JDX", ".JLR" (upper-case extensions,
// as DOS programs leave them). The active count is the number of messages
// not deleted; the modification counter equals the number of messages.
void writeJamArea(const std::string& hostBase, const FixtureArea& area);

// CRC-32 from FFFFFFFFh over the text with A-Z lowered, no final inversion,
// computed bit by bit.
uint32_t fixtureNameCrc(std::string_view text);

// Little-endian numbers in a byte string (0 past its end).
uint32_t le32(const std::string& bytes, size_t offset);
uint16_t le16(const std::string& bytes, size_t offset);
// Overwrites the 32-bit number at `offset` (which must lie inside).
void put32At(std::string& bytes, size_t offset, uint32_t v);

// The subfields of the header at `offset` in .JHR bytes.
std::vector<FixtureSubfield> subfieldsAt(const std::string& jhr, uint32_t offset);

}  // namespace kelto::testing

#endif  // KELTO_TESTS_MSGBASE_JAM_JAM_FIXTURE_H_
