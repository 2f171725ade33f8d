// The report to the sysop about a VIP call.
#ifndef KELTO_REPORT_SYSOP_MESSAGE_H_
#define KELTO_REPORT_SYSOP_MESSAGE_H_

#include "platform/platform.h"
#include "shared/activity_log.h"
#include "shared/caller_session.h"
#include "shared/run_records.h"

namespace kelto {

// Composes the report from the template and posts it into the store named by
// `areaId`; shows and logs the outcome itself.
void postVipReport(Platform& platform, ActivityLog& log, const RunEnvironment& environment,
                   const RunOptions& options, const ProgramConfig& config,
                   const CallerSession& session, const ShortText& sender,
                   const ShortText& subject, const ShortText& addressee,
                   const ShortText& areaId, const ShortText& templatePath);

}  // namespace kelto

#endif  // KELTO_REPORT_SYSOP_MESSAGE_H_
