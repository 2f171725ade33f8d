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
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/message_base.h"
#include "platform/platform.h"
#include "report/report_target.h"
#include "report/store_readiness.h"
#include "shared/activity_log.h"
#include "shared/caller_session.h"
#include "shared/net_address.h"
#include "shared/run_records.h"
#include "shared/short_text.h"

namespace kelto {

// One line of a report's body: a text line, or a control line (its text
// begins with ^A) that a store may keep apart from the text.
struct ReportLine {
  bool kludge = false;
  ShortText text;

  friend bool operator==(const ReportLine&, const ReportLine&) = default;
};

// A report composed whole in memory: every header field and every line of
// its body, as a store is given them. What a kept report holds, so that a
// later run stores it exactly as it was composed.
struct ComposedReport {
  MailType mailType = MailType::kLocal;
  bool echoed = false;
  bool crash = false;
  bool killSent = false;
  bool isPrivate = false;
  NetAddress origin;
  NetAddress destination;
  ShortText fromName;
  ShortText toName;
  ShortText subject;
  ShortText date;  // MM-DD-YY
  ShortText time;  // HH:MM
  std::vector<ReportLine> lines;

  void writeLine(const ShortText& text) { lines.push_back({false, text}); }
  void writeKludge(const ShortText& text) { lines.push_back({true, text}); }

  friend bool operator==(const ComposedReport&, const ComposedReport&) = default;
};

// Composes the report for the call from the template `target.templatePath`,
// with the language file of the program directory (loaded, or made, with
// its screen line). Shows and logs each failure with its reason: the
// template cannot be opened, FROMNODE (or, for netmail, TONODE) or a
// template line %O or %D is not a valid address, the report has no
// addressee: `composed` is false then, there is no report, and nothing was
// opened. A language file that cannot be made or read is `error`, which
// the run ends with; nothing is composed then either.
struct [[nodiscard]] ComposeOutcome {
  bool composed = false;
  RuntimeError error;
};
ComposeOutcome composeVipReport(Platform& platform, ActivityLog& log,
                                const RunEnvironment& environment, const ProgramConfig& config,
                                const CallerSession& session, const ReportTarget& target,
                                ComposedReport* report);

// One activity line of a composed report, trimmed, without its count:
// "* Downloaded File(s):" and 2.
struct ReportActivity {
  ShortText text;
  std::optional<uint8_t> count;  // none for a line without one
};

// The activity lines of `report`, composed for `session`, in its order
// (the off-line line is none). Empty when the report has no footer where
// the composer puts it.
std::vector<ReportActivity> reportActivities(const ComposedReport& report,
                                             const CallerSession& session);

// How a store took a report.
enum class StoreResult {
  kSaved,        // stored, and the disk confirmed it
  kUnconfirmed,  // stored, under `number`, but the disk did not confirm it
  kNotStored,    // not in the store: nothing of it stays there
};

struct StoreOutcome {
  StoreResult result = StoreResult::kNotStored;
  StoreStep step = StoreStep::kOpen;  // where a failure happened
  uint16_t code = 0;                  // the failure's code; 0 when saved
  ShortText problem;                  // a refused open: the damage the store met
  uint64_t reportBytes = 0;           // a report too long for the store:
  uint64_t storeLimit = 0;            //   its size and the store's limit
  int32_t number = 0;                 // the message number, once stored
  ShortText mendNote;                 // what the save mended (mendNote)

  // Whether a report the store did not take can wait for a later run: not
  // one too long for the store, which no later run can store either.
  bool keepable() const { return result == StoreResult::kNotStored && code != kReportTooLong; }
};

// Puts the report into the store that `areaId` names: opened, the report
// written and saved, closed. Shows and logs nothing.
StoreOutcome storeReport(Platform& platform, const ShortText& areaId, const ComposedReport& report);

// The lines of a store's outcome, on the screen and in the log: "Message
// #N Saved..." with the mend note; "The disk did not confirm message #N"
// with its reason; or the line of the failed open or save, with its reason.
void showStoreOutcome(Platform& platform, ActivityLog& log, const ShortText& areaId,
                      const StoreOutcome& outcome);

// The reason of a failed store, for the line that says the report was kept:
// the store's reason with its host path, as the failure's Reason line says.
std::string storeFailureSummary(Files& files, const ShortText& areaId, const StoreOutcome& outcome);

// Empties the mailer's rescan semaphore SEMAPHORE (creating it when
// missing), with its line; a failure is shown and logged, and the run goes
// on.
void touchSemaphore(Platform& platform, ActivityLog& log, const ProgramConfig& config);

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
