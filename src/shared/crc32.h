// One step of the standard reflected CRC-32 (polynomial EDB88320h, as in IEEE
// 802.3). No inversion is done here: the start value and any final inversion
// belong to the caller. Kelto's users start from FFFFFFFFh and keep the
// register without the final inversion ("abc" then gives CADBBE3Dh).
#ifndef KELTO_SHARED_CRC32_H_
#define KELTO_SHARED_CRC32_H_

#include <cstdint>
#include <string_view>

namespace kelto {

inline constexpr uint32_t kCrc32Start = 0xFFFFFFFFu;

// (crc >> 8) ^ table[(crc ^ b) & 255].
uint32_t crc32Update(uint8_t b, uint32_t crc);

// crc32Update applied to every byte of `bytes`, starting from `crc`.
uint32_t crc32Bytes(std::string_view bytes, uint32_t crc = kCrc32Start);

}  // namespace kelto

#endif  // KELTO_SHARED_CRC32_H_
