// The colours of the screen lines, as DOS text attributes (the foreground
// colour in the low four bits, black background). Lines name a colour here
// rather than a number.
#ifndef KELTO_SHARED_SCREEN_COLOURS_H_
#define KELTO_SHARED_SCREEN_COLOURS_H_

#include <cstdint>

namespace kelto {

inline constexpr uint8_t kCyan = 3;        // ordinary text
inline constexpr uint8_t kLightCyan = 11;  // a name or a figure picked out
inline constexpr uint8_t kLightRed = 12;   // an error
inline constexpr uint8_t kYellow = 14;     // a warning
inline constexpr uint8_t kWhite = 15;      // a value or a word that stands out

}  // namespace kelto

#endif  // KELTO_SHARED_SCREEN_COLOURS_H_
