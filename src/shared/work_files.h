// Work files that had to be given a name (platform.h, createWorkFile), and
// those that runs killed before they could publish or remove them left.
#ifndef KELTO_SHARED_WORK_FILES_H_
#define KELTO_SHARED_WORK_FILES_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace kelto {

// A work file is left alone until it is this old: a younger one may belong
// to a run that is still going on another node.
inline constexpr uint32_t kStaleWorkFileSeconds = 3600;

// A name of the form the platform gives work files that need a name
// (kWorkFilePrefix, 8 letters and digits, kWorkFileSuffix), in any case.
bool isWorkFileName(std::string_view name);

// The names of the work files in `directory` (ending in its separator)
// that are older than kStaleWorkFileSeconds; none when it cannot be
// listed.
std::vector<std::string> staleWorkFiles(Files& files, System& system, std::string_view directory);

}  // namespace kelto

#endif  // KELTO_SHARED_WORK_FILES_H_
