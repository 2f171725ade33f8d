/*
 * Computes CRC-32 one byte at a time through a 256-entry table built as a constant expression.
 */
#include "shared/crc32.h"

#include <array>

namespace kelto {
namespace {

constexpr std::array<uint32_t, 256> makeTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    // Index 128 is shifted seven times down to 1, so the eighth step leaves EDB88320h.
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    table[i] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kTable = makeTable();

}  // namespace

uint32_t crc32Update(uint8_t b, uint32_t crc) { return (crc >> 8) ^ kTable[(crc ^ b) & 0xFF]; }

uint32_t crc32Bytes(std::string_view bytes, uint32_t crc) {
  for (char c : bytes) crc = crc32Update(static_cast<uint8_t>(c), crc);
  return crc;
}

}  // namespace kelto
