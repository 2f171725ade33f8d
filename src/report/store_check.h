// What a message store needs before a report can go into it, and why it
// failed when it did.
//
// The area identifier names the store as the composer opens it: "H" with a
// three-digit board and the Hudson directory, "J" with the JAM base path,
// "F" with the netmail directory (the letter in either case).
#ifndef KELTO_REPORT_STORE_CHECK_H_
#define KELTO_REPORT_STORE_CHECK_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "shared/short_text.h"

namespace kelto {

// What BOARD must be for a Hudson base, as the error line says it.
inline constexpr std::string_view kHudsonBoardRule =
    "BOARD must be three digits from 001 to 200 for a Hudson base";

// True when `board` is three digits naming a board 1 to 200.
bool isHudsonBoard(std::string_view board);

// The step of a store that failed.
enum class StoreStep { kOpen, kSave };

// Why the store named by `areaId` failed at `step` with `code`, in words,
// followed by the host path of what failed (failure_reason.h). Code 0 at
// kOpen stands for a store that was not even made: an unknown type letter.
std::string storeFailureReason(Files& files, const ShortText& areaId, StoreStep step,
                               uint16_t code);

// Whether a report could be stored into the store named by `areaId`,
// without writing or creating anything: a Hudson base with a valid board
// whose five files are present with sizes that agree and whose MSGINFO.BBS
// counters agree with MSGIDX.BBS; a JAM area that opens; a netmail
// directory that exists and can be written. Empty when it could; otherwise
// the reason.
std::string checkStore(Platform& platform, const ShortText& areaId);

}  // namespace kelto

#endif  // KELTO_REPORT_STORE_CHECK_H_
