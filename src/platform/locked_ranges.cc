/*
 * Repeats a refused transfer, pausing between tries, and hands back the last code.
 */
#include "platform/locked_ranges.h"

#include "platform/status.h"

namespace kelto {

uint16_t waitOutLockedRange(const std::function<uint16_t()>& attempt,
                            const std::function<void(uint32_t)>& wait, uint32_t tries,
                            uint32_t delayMs) {
  // With zero tries this refusal is the answer.
  uint16_t code = errc::kLockViolation;
  for (uint32_t tried = 0; tried < tries; ++tried) {
    code = attempt();
    if (code != errc::kLockViolation) return code;
    // 150 tries make 149 waits.
    if (tried + 1 < tries && wait) wait(delayMs);
  }
  return code;
}

}  // namespace kelto
