// What a read or write does when it meets a byte range that another program
// has locked, on a system that enforces such locks (Windows refuses the
// transfer with 33, where Linux locks are advisory and never do): it is
// tried again, waiting between tries, for as long as a region lock waits for
// a range held elsewhere (150 tries 100 ms apart, about 15 s), and only then
// reported with 33. Nothing here asks the system: the transfer and the wait
// are passed in, so a test can play any number of refusals.
#ifndef KELTO_PLATFORM_LOCKED_RANGES_H_
#define KELTO_PLATFORM_LOCKED_RANGES_H_

#include <cstdint>
#include <functional>

namespace kelto {

inline constexpr uint32_t kLockedTransferTries = 150;
inline constexpr uint32_t kLockedTransferDelayMs = 100;

// Runs `attempt` (which answers a DOS code, 0 = done) until it answers
// anything but 33 or `tries` attempts have been made, calling `wait` with
// `delayMs` after each refusal but the last. Returns the last answer.
uint16_t waitOutLockedRange(const std::function<uint16_t()>& attempt,
                            const std::function<void(uint32_t)>& wait,
                            uint32_t tries = kLockedTransferTries,
                            uint32_t delayMs = kLockedTransferDelayMs);

}  // namespace kelto

#endif  // KELTO_PLATFORM_LOCKED_RANGES_H_
