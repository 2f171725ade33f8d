#include "run/report_call.h"

#include <string>
#include <vector>

#include "report/call_event.h"
#include "report/kept_reports.h"
#include "report/report_target.h"
#include "report/sysop_message.h"
#include "run/notify_call.h"
#include "run/screen_lines.h"
#include "shared/exit_status.h"
#include "shared/failure_reason.h"
#include "shared/screen_colours.h"
#include "shared/shared_file.h"
#include "shared/text_helpers.h"
#include "shared/trim.h"

namespace kelto {
namespace {

void showLine(Screen& screen, uint8_t attribute, std::string_view text) {
  screen.setAttribute(attribute);
  screen.writeLine(text);
  screen.setAttribute(kCyan);
}

void showStep(RunState& run, const std::string& text) {
  run.platform.screen.writeLine(std::string(kBullet) + "  " + text);
  run.log.logLine(text);
}

// A line with "!  " on the screen, without it in the log.
void showProblem(RunState& run, uint8_t attribute, const std::string& text) {
  showLine(run.platform.screen, attribute, "!  " + text);
  run.log.logLine(text);
}

std::string fileName(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// "12-22-26 13:45:10": when a report was kept.
ShortText clockText(const ClockReading& now) {
  auto two = [](unsigned value) { return padLeft(longToText(value % 100), '0', 2); };
  return two(now.month) + "-" + two(now.day).view() + "-" + two(now.year).view() + " " +
         two(now.hour).view() + ":" + two(now.minute).view() + ":" + two(now.second).view();
}

// A report in its store, waiting for the notification command: it runs
// once the locks are released, so that a slow command holds up no other
// node.
struct Notification {
  CallEvent event;
  std::string text;
};
using Notifications = std::vector<Notification>;

void queueNotification(RunState& run, Notifications& queue, const CallerSession& session,
                       const ShortText& nodeId, const ShortText& areaId,
                       const ComposedReport& report, int32_t number) {
  if (trimBlanksAndControls(run.config.notify.view()).empty()) return;
  queue.push_back({reportEvent(run.platform.system, session, nodeId.view(),
                               run.config.systemName.view(), areaId, report, number),
                   reportText(report)});
}

void runNotifications(RunState& run, const Notifications& queue) {
  for (const Notification& notification : queue) {
    runNotifyCommand(run, notification.event, notification.text);
  }
}

// The kept reports as the run has met them.
struct KeptPosting {
  int posted = 0;
  bool blocked = false;       // one could not be stored: the rest wait
  std::string summary;        // why, in a few words
  bool semaphoreDue = false;  // netmail was stored
  bool unconfirmed = false;   // one is in the store, but not confirmed
};

// Posts the kept reports, oldest first, into the store of the settings.
// The caller holds the lock of its call; the kept-report lock is taken
// here for as long as the posting lasts.
KeptPosting postKeptReports(RunState& run, ReportLocks& locks, const ShortText& areaId,
                            Notifications& notifications) {
  KeptPosting posting;
  Files& files = run.platform.files;
  const ShortText& programDir = run.environment.programDir;
  if (listKeptReports(files, programDir).empty()) return posting;
  if (const uint16_t locked = locks.lockKept()) {
    // Another run has held it past the wait: it is posting them now.
    showProblem(run, kYellow,
                "Kept reports not posted: " + failureReason(files, locks.path().view(), locked));
    return posting;
  }
  // Under the lock, the list as it is now: another run may have posted
  // some meanwhile.
  const std::vector<std::string> paths = listKeptReports(files, programDir);
  size_t left = paths.size();
  for (const std::string& path : paths) {
    Result<KeptReport> loaded = loadKeptReport(files, path);
    if (!loaded.ok() && loaded.code() == kDamagedKeptReport) {
      const Result<std::string> aside = setAsideKeptReport(files, path);
      showProblem(run, kYellow,
                  "Kept report " + fileName(path) + " is damaged: " +
                      (aside.ok() ? "set aside as " + fileName(*aside)
                                  : "left as it is (" + failureWords(aside.code()) + ")"));
      --left;
      continue;
    }
    if (!loaded.ok()) {
      // Gone meanwhile; or one the sysop must mend, which must not hold up
      // the others: it stays, and the line names it.
      if (loaded.code() == errc::kFileNotFound) {
        --left;
      } else {
        showProblem(run, kLightRed,
                    "Kept report " + fileName(path) +
                        " cannot be read: " + failureReason(files, path, loaded.code()));
      }
      continue;
    }
    const KeptReport& kept = *loaded;
    showStep(run, "Posting kept report of " +
                      std::string(trimBlanksAndControls(kept.call.callerName.view())) +
                      " (call of " + kept.call.sessionDate.str() + " at " +
                      kept.call.sessionTime.str() + ", kept " + kept.keptAt.str() + ")");
    const StoreOutcome outcome = storeReport(run.platform, areaId, kept.report);
    showStoreOutcome(run.platform, run.log, areaId, outcome);
    if (outcome.result == StoreResult::kNotStored && !outcome.keepable()) {
      // Too long for the store it goes to now: it stays kept, and the
      // others go on.
      continue;
    }
    if (outcome.result == StoreResult::kNotStored) {
      posting.blocked = true;
      posting.summary = storeFailureSummary(files, areaId, outcome);
      break;
    }
    // In the store: it must never be posted again.
    --left;
    ++posting.posted;
    if (outcome.result == StoreResult::kUnconfirmed) posting.unconfirmed = true;
    if (kept.report.mailType == MailType::kNet) posting.semaphoreDue = true;
    queueNotification(run, notifications, kept.call, kept.nodeId, areaId, kept.report,
                      outcome.number);
    const Status removed = files.remove(path);
    if (!removed.ok()) {
      showProblem(run, kLightRed,
                  "Kept report " + fileName(path) + " could not be removed; a later run posts it " +
                      "again: " + failureReason(files, path, removed.code()));
    }
  }
  locks.unlockKept();
  if (posting.posted > 0) {
    showStep(run, "Posted " + std::to_string(posting.posted) +
                      (posting.posted == 1 ? " kept report" : " kept reports"));
  }
  if (posting.blocked) {
    showProblem(run, kLightRed,
                "Kept reports not posted: " + posting.summary + "; " + reportsWaitingText(left));
  }
  return posting;
}

// Keeps the report that its store did not take; true when it is kept.
bool keepVipReport(RunState& run, ReportLocks& locks, const ReportedCall& call,
                   const ShortText& areaId, const ComposedReport& report,
                   const std::string& summary) {
  Files& files = run.platform.files;
  KeptReport kept;
  kept.keptAt = clockText(run.platform.system.now());
  kept.reason = summary;
  kept.areaId = areaId;
  kept.logPath = call.logPath;
  kept.nodeId = call.nodeId;
  kept.call = run.session;
  kept.report = report;
  const uint16_t locked = locks.lockKept();
  Result<std::string> path = locked == 0 ? keepReport(files, run.environment.programDir, kept)
                                         : Result<std::string>(Status(locked));
  const size_t waiting = listKeptReports(files, run.environment.programDir).size();
  locks.unlockKept();
  if (!path.ok()) {
    showProblem(run, kLightRed,
                "Unable to keep the report: " +
                    failureReason(files, run.environment.programDir.view(), path.code()));
    return false;
  }
  showProblem(run, kYellow, "Report kept: " + summary + "; " + reportsWaitingText(waiting));
  return true;
}

// Records the call; a failure is shown and the run goes on (the report is
// in its store or kept, and must not be posted again by this run's
// ending).
void recordCall(RunState& run, ReportLocks& locks, const ReportedCall& call) {
  const Status recorded = recordReportedCall(run.platform, locks, run.environment, call);
  if (recorded.ok()) return;
  Screen& screen = run.platform.screen;
  screen.setAttribute(kYellow);
  screen.writeLine("!  Unable to record the reported call");
  run.log.logLine("Unable to record the reported call");
  showFailureReason(screen, run.log,
                    failureReason(run.platform.files,
                                  run.environment.programDir + kReportedCallsName,
                                  recorded.code()));
  screen.setAttribute(kCyan);
}

void touchSemaphoreIfDue(RunState& run, bool due) {
  if (due && run.config.netmail && !run.config.semaphorePath.empty()) {
    touchSemaphore(run.platform, run.log, run.config);
  }
}

}  // namespace

namespace {

int reportUnderLock(RunState& run, Notifications& notifications) {
  const std::string problem = reportTargetProblem(run.config);
  if (!problem.empty()) {
    showProblem(run, kLightRed, problem);
    return kExitNotDone;
  }
  const ReportedCall call =
      reportedCallOf(run.platform.files, run.raConfig, run.environment, run.session);
  ReportLocks locks(run.platform, run.environment.programDir);
  if (const uint16_t locked = locks.lockCall(call)) {
    // Another run of this node has held the call past the wait: it reports
    // it, so this one posts nothing.
    showProblem(run, kLightRed,
                "Unable to lock the record of reported calls: " +
                    failureReason(run.platform.files, locks.path().view(), locked));
    return kExitNotDone;
  }
  const ReportedLookup lookup = lookUpReportedCall(run.platform, locks, run.environment, call);
  if (!lookup.damageNote.empty()) showProblem(run, kYellow, lookup.damageNote);
  const ReportTarget target = reportTarget(run.options, run.environment, run.config);
  if (lookup.reported) {
    showStep(run, "Call already reported");
    run.result.outcome = "already_reported";
    const KeptPosting kept = postKeptReports(run, locks, target.areaId, notifications);
    touchSemaphoreIfDue(run, kept.semaphoreDue);
    return kept.blocked || kept.unconfirmed ? kExitNotDone : kExitDone;
  }

  announceVipReport(run);
  ComposedReport report;
  const ComposeOutcome composed = composeVipReport(run.platform, run.log, run.environment,
                                                   run.config, run.session, target, &report);
  if (!composed.error.ok()) runtimeStop(run.platform, composed.error);
  if (!composed.composed) return kExitNotDone;
  const KeptPosting kept = postKeptReports(run, locks, target.areaId, notifications);
  StoreOutcome outcome;
  std::string summary;
  if (kept.blocked) {
    // The older reports go first: this one waits behind them.
    summary = "older reports wait: " + kept.summary;
  } else {
    outcome = storeReport(run.platform, target.areaId, report);
    summary = storeFailureSummary(run.platform.files, target.areaId, outcome);
  }

  if (outcome.result == StoreResult::kNotStored) {
    if (!kept.blocked) showStoreOutcome(run.platform, run.log, target.areaId, outcome);
    // A report too long for its store would never be stored: it is told,
    // and the call is left for the run after the template is mended.
    if (!kept.blocked && !outcome.keepable()) return kExitNotDone;
    if (keepVipReport(run, locks, call, target.areaId, report, summary)) {
      run.result.outcome = "kept";
      run.result.reason = summary;
      run.result.event = reportEvent(run.platform.system, run.session, call.nodeId.view(),
                                     run.config.systemName.view(), target.areaId, report, 0);
      run.result.event->number.reset();
      recordCall(run, locks, call);
      run.log.keepGoingOnFailure();
    }
    touchSemaphoreIfDue(run, kept.semaphoreDue);
    return kExitNotDone;
  }

  // The message is in the store: recorded before anything that can still
  // fail, and nothing after this may end the run as if it were not.
  recordCall(run, locks, call);
  run.log.keepGoingOnFailure();
  showStoreOutcome(run.platform, run.log, target.areaId, outcome);
  touchSemaphoreIfDue(run, true);
  run.result.outcome = "posted";
  run.result.event = reportEvent(run.platform.system, run.session, call.nodeId.view(),
                                 run.config.systemName.view(), target.areaId, report,
                                 outcome.number);
  if (!trimBlanksAndControls(run.config.notify.view()).empty()) {
    notifications.push_back({*run.result.event, reportText(report)});
  }
  const bool confirmed = outcome.result == StoreResult::kSaved && !kept.unconfirmed;
  return confirmed ? kExitDone : kExitNotDone;
}

int postWaitingUnderLock(RunState& run, Notifications& notifications) {
  if (listKeptReports(run.platform.files, run.environment.programDir).empty()) {
    return kExitDone;
  }
  const std::string problem = reportTargetProblem(run.config);
  if (!problem.empty()) {
    showProblem(run, kLightRed, "Kept reports not posted: " + problem);
    return kExitNotDone;
  }
  ReportLocks locks(run.platform, run.environment.programDir);
  const ReportTarget target = reportTarget(run.options, run.environment, run.config);
  const KeptPosting kept = postKeptReports(run, locks, target.areaId, notifications);
  touchSemaphoreIfDue(run, kept.semaphoreDue);
  return kept.blocked || kept.unconfirmed ? kExitNotDone : kExitDone;
}

}  // namespace

int reportVipCall(RunState& run) {
  Notifications notifications;
  const int code = reportUnderLock(run, notifications);
  runNotifications(run, notifications);
  return code;
}

int postWaitingReports(RunState& run) {
  Notifications notifications;
  const int code = postWaitingUnderLock(run, notifications);
  runNotifications(run, notifications);
  return code;
}

std::string keptReportsNote(RunState& run) {
  Files& files = run.platform.files;
  const std::vector<std::string> paths = listKeptReports(files, run.environment.programDir);
  if (paths.empty()) return {};
  std::string note = reportsWaitingText(paths.size()) + " to be posted by the next run";
  Result<KeptReport> oldest = loadKeptReport(files, paths.front());
  if (oldest.ok()) {
    note += "; the oldest, kept " + oldest->keptAt.str() + ": " + oldest->reason.str();
  } else {
    note += "; the oldest, " + fileName(paths.front()) + ", cannot be read (" +
            failureWords(oldest.code()) + ")";
  }
  return note;
}

}  // namespace kelto
