#include "detect/log_scanner.h"

namespace kelto {

bool scanRaLog(Platform&, ActivityLog&, RunOptions&, const RunEnvironment&,
               const ProgramConfig&, const RaConfig&, CallerSession&) {
  return true;
}

}  // namespace kelto
