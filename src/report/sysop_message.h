// The report to the sysop about a VIP call.
//
// The report is built from the template KELTO.MSG ("@" macros for facts about
// the call, "%" lines that change the header), followed by one line for each
// thing the caller did (worded by the language file), a footer and, for
// echomail, the tear and origin lines. It is written through the MessageBase
// interface into the store that the area identifier names.
//
// The template is one file, opened by its path: of names that differ only in
// case, the exact one wins. Its lines end at CR LF, CR or LF, and the codes a
// message text must not hold (messageSafeText) become blanks, so a NUL can
// never end a netmail text early.
#ifndef KELTO_REPORT_SYSOP_MESSAGE_H_
#define KELTO_REPORT_SYSOP_MESSAGE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "shared/activity_log.h"
#include "shared/caller_session.h"
#include "shared/net_address.h"
#include "shared/run_records.h"
#include "shared/short_text.h"

namespace kelto {

// Composes the report from the template file `templatePath` and posts it
// into the store named by `areaId`; shows and logs the outcome itself, each
// failure with its reason. True when the report was saved. Nothing is
// opened when FROMNODE (or, for netmail, TONODE) is not a valid address;
// a template line %O or %D whose address is not valid drops the report
// unsaved. Each failure is shown and logged; the run goes on to its end.
[[nodiscard]] bool postVipReport(Platform& platform, ActivityLog& log,
                                 const RunEnvironment& environment, const ProgramConfig& config,
                                 const CallerSession& session, const ShortText& sender,
                                 const ShortText& subject, const ShortText& addressee,
                                 const ShortText& areaId, const ShortText& templatePath);

// The pieces of the report, for the composer and its tests.

// Replaces the "@" macros of one template line and trims the result, which
// may be longer than 255 characters (the composer wraps it). Every value a
// macro inserts has its control characters (0-31) turned into blanks, so a
// caller's name can never forge a control line or break a line.
std::string expandMacros(std::string_view line, const ProgramConfig& config,
                       const CallerSession& session);

// The CRC-32 register (from FFFFFFFFh, not inverted) over `text` upper-cased
// with the code page 437 rule: the serial number of the MSGID line.
uint32_t crc32OfUpperText(std::string_view text);

// What is wrong with the addresses of the settings, as the error line says
// it: FROMNODE, which stands in the MSGID line of every report, or, for
// netmail, TONODE is not a valid address. Empty when both are sound.
std::string addressProblem(const ProgramConfig& config);

// Reads a FROMNODE/TONODE text as zone:net/node.point; a part that is
// missing is 0. *valid (when given) is false when a part is unreadable or
// outside 0..65535 (that part is then 0).
NetAddress parseNodeText(std::string_view text, bool* valid = nullptr);

}  // namespace kelto

#endif  // KELTO_REPORT_SYSOP_MESSAGE_H_
