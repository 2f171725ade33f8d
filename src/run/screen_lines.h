// The text attributes and line prefixes of the status lines.
#ifndef KELTO_RUN_SCREEN_LINES_H_
#define KELTO_RUN_SCREEN_LINES_H_

#include <cstdint>
#include <string_view>

namespace kelto {

inline constexpr uint8_t kAttrText = 3;        // ordinary text
inline constexpr uint8_t kAttrHighlight = 11;
inline constexpr uint8_t kAttrError = 12;
inline constexpr uint8_t kAttrWarning = 14;
inline constexpr uint8_t kAttrEmphasis = 15;

inline constexpr std::string_view kBullet = "\xFE";  // the small square of a step
inline constexpr std::string_view kBell = "\x07";

}  // namespace kelto

#endif  // KELTO_RUN_SCREEN_LINES_H_
