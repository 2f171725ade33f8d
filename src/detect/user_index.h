// The BBS's user index, USERSIDX.BBS: is a caller's name a known user?
//
// The index holds one 8-byte record per user, without header: two 32-bit
// little-endian CRC values of names of the user. A name matches a record
// when its CRC equals either value.
#ifndef KELTO_DETECT_USER_INDEX_H_
#define KELTO_DETECT_USER_INDEX_H_

#include <cstdint>
#include <string_view>

#include "platform/platform.h"
#include "shared/activity_log.h"
#include "shared/run_records.h"
#include "shared/short_text.h"

namespace kelto {

inline constexpr size_t kUserIndexRecordSize = 8;

// The index's own upper-casing: "a" to "z", and of the national letters only
// 84h -> 8Eh, 82h -> 90h, 94h -> 99h and 81h -> 9Ah. Everything else stays.
ShortText upperCaseName(std::string_view name);

// The CRC-32 register (start FFFFFFFFh, no final inversion) over the name
// after upperCaseName. "abc" gives 5C7CFCB7h.
uint32_t userNameCrc(std::string_view name);

// True when a record of raConfig.userIndexDir + "\usersidx.bbs" matches the
// name (blanks and control characters at both ends do not count). When the
// index cannot be opened the error is shown and logged and the name counts
// as found. A read failure after the open is put in `readError` (for the
// run's run-time stop) and the name counts as found.
bool isInUserIndex(Platform& platform, ActivityLog& log, const RaConfig& raConfig,
                   std::string_view name, RuntimeError* readError);

}  // namespace kelto

#endif  // KELTO_DETECT_USER_INDEX_H_
