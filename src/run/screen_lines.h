// The line prefixes of the status lines.
#ifndef KELTO_RUN_SCREEN_LINES_H_
#define KELTO_RUN_SCREEN_LINES_H_

#include <string_view>

namespace kelto {

inline constexpr std::string_view kBullet = "\xFE";  // the small square of a step
inline constexpr std::string_view kBell = "\x07";

}  // namespace kelto

#endif  // KELTO_RUN_SCREEN_LINES_H_
