// What a message store needs before a report can go into it, and why it
// failed when it did.
//
// The area identifier names the store as the composer opens it: "H" with a
// three-digit board and the Hudson directory, "J" with the JAM base path,
// "F" with the netmail directory (the letter in either case).
#ifndef KELTO_REPORT_STORE_READINESS_H_
#define KELTO_REPORT_STORE_READINESS_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "shared/short_text.h"

namespace kelto {

// What BOARD must be for a Hudson base, as the error line says it.
inline constexpr std::string_view kHudsonBoardRule =
    "BOARD must be three digits from 001 to 200 for a Hudson base";

// The longest MSGBASE (for the letter H, J) or MAILPATH (F) a store takes;
// a longer path is refused, never cut.
size_t maxStorePathLength(char letter);

// The step of a store that failed.
enum class StoreStep { kOpen, kSave };

// Why the store named by `areaId` failed at `step` with `code`, in words,
// followed by the host path of what failed (failure_reason.h). Code 0 at
// kOpen stands for a store that was not even made: an unknown type letter.
// `problem` is what the store said it met (openMessageBase): for a base
// refused as inconsistent, the damage its check found, which the reason
// gives as /T does.
std::string storeFailureReason(Files& files, const ShortText& areaId, StoreStep step, uint16_t code,
                               std::string_view problem = {});

// The reason a report that does not fit its store whole is refused: its
// size, the store's limit and what to shorten. The composer and /T give it
// alike.
std::string reportTooLongReason(uint64_t bytes, uint64_t limit);

// For /T: the reason a report made from the template at `templatePath`
// would not fit the store named by `areaId` (reportTooLongReason, with the
// bytes the template's text alone puts into the body); empty when it fits
// or the template cannot be read.
std::string reportSizeProblem(Platform& platform, const ShortText& areaId,
                              const ShortText& templatePath);

// What storeReadiness found. `problem` is empty when a report could be stored;
// `note` then says what the first report will meet besides a sound base.
struct StoreReadiness {
  std::string problem = {};
  std::string note = {};
};

// Whether a report could be stored into the store named by `areaId`,
// without writing or creating anything. The store is opened read-only and,
// under its lock taken shared, checked through the store's own consistency
// check (checkMessageBase); besides, a Hudson area needs a valid board and
// a netmail directory must take new files. The problem is the first one
// the check found that no save mends, with the host path and the number of
// the others. A base that holds only what a killed save of Kelto's left,
// which the next save mends, passes with a note naming it. A Hudson
// directory without any of the five files passes with a note too, when
// the first report can make the base: the directory, or the one above it
// where it is still to be made, takes new files.
StoreReadiness storeReadiness(Platform& platform, const ShortText& areaId);

}  // namespace kelto

#endif  // KELTO_REPORT_STORE_READINESS_H_
