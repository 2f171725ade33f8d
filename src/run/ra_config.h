// CONFIG.RA: the two settings Kelto takes from the BBS's configuration.
//
// A file of 6331-byte records; the first record holds, as length-prefixed
// texts, the directory of the user index (offset 995) and the path of the
// BBS activity log (offset 1410).
#ifndef KELTO_RUN_RA_CONFIG_H_
#define KELTO_RUN_RA_CONFIG_H_

#include <cstddef>
#include <string_view>

#include "platform/platform.h"
#include "shared/activity_log.h"
#include "shared/run_records.h"

namespace kelto {

inline constexpr size_t kRaConfigRecordSize = 6331;
inline constexpr size_t kRaConfigUserIndexDirOffset = 995;
inline constexpr size_t kRaConfigLogPathOffset = 1410;

// Takes the two fields out of one record (exactly kRaConfigRecordSize bytes)
// into `raConfig`: the log path with its "*N" replaced, the user-index
// directory trimmed and cut to 60 characters.
void decodeRaConfigRecord(std::string_view record, std::string_view nodeId, RaConfig& raConfig);

// Reads CONFIG.RA from the current directory when one is there, else from the
// RA directory, writing its path on the screen line the caller has begun.
// The file is opened for reading and writing, deny-none, as the BBS's other
// users expect; nothing is written. Returns false when the run must end
// (the file cannot be opened, or it names no log; shown with the reason, and
// logged where that applies). A file shorter than one record, or a failed read, ends the
// program with the run-time stop.
bool readRaConfig(Platform& platform, ActivityLog& log, const RunEnvironment& environment,
                  RaConfig& raConfig);

}  // namespace kelto

#endif  // KELTO_RUN_RA_CONFIG_H_
