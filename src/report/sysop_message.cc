#include "report/sysop_message.h"

namespace kelto {

void postVipReport(Platform&, ActivityLog&, const RunEnvironment&, const RunOptions&,
                   const ProgramConfig&, const CallerSession&, const ShortText&,
                   const ShortText&, const ShortText&, const ShortText&, const ShortText&) {}

}  // namespace kelto
