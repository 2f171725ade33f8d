#include "platform/locked_ranges.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/status.h"

namespace kelto {
namespace {

// A transfer refused `refusals` times with 33, then answering `last`.
struct PlayedLock {
  PlayedLock(int refusals, uint16_t last) : refusals(refusals), last(last) {}
  int refusals;
  uint16_t last;
  int attempts = 0;
  std::vector<uint32_t> waits;
  uint16_t run(uint32_t tries = kLockedTransferTries) {
    return waitOutLockedRange(
        [this]() -> uint16_t { return ++attempts <= refusals ? errc::kLockViolation : last; },
        [this](uint32_t ms) { waits.push_back(ms); }, tries);
  }
};

TEST(LockedRangesTest, RefusalsAreWaitedOutThenReported) {
  PlayedLock brief{3, 0};
  EXPECT_EQ(brief.run(), 0);
  EXPECT_EQ(brief.attempts, 4);
  EXPECT_EQ(brief.waits, std::vector<uint32_t>(3, kLockedTransferDelayMs));

  // Held past every try: 33, after the whole wait and no sleep after the
  // last try.
  PlayedLock held{1000, 0};
  EXPECT_EQ(held.run(), errc::kLockViolation);
  EXPECT_EQ(held.attempts, static_cast<int>(kLockedTransferTries));
  EXPECT_EQ(held.waits.size(), kLockedTransferTries - 1);

  // Any other failure is no lock: it is reported at once.
  PlayedLock failing{0, errc::kDiskFull};
  EXPECT_EQ(failing.run(), errc::kDiskFull);
  EXPECT_EQ(failing.attempts, 1);
  EXPECT_TRUE(failing.waits.empty());
}

}  // namespace
}  // namespace kelto
