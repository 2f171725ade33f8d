// The activity log file: Kelto's own record of what each run did.
//
// A text file (KELTO.LOG in the program directory, or the LOGFILE setting)
// that grows by one stamped line per event:
//
//   >  10/07/95 - 1:38 pm : Log Scanned: C:\RA\RA.LOG
//
// A file this log creates begins with a two-line header. The runs are
// separated by an empty line, written at the end of a run that logged.
#ifndef KELTO_REPORT_FILE_ACTIVITY_LOG_H_
#define KELTO_REPORT_FILE_ACTIVITY_LOG_H_

#include <functional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "shared/activity_log.h"
#include "shared/run_records.h"
#include "shared/short_text.h"

namespace kelto {

enum class LogDateForm {
  kShort,  // 10/07/95
  kLong,   // October 7 1995
};

// The date of `clock` in the given form.
ShortText logDateText(LogDateForm form, const ClockReading& clock);

// The time of `clock` as "1:38 pm": hours 13-23 lose 12, 12 stays 12, both
// with "pm"; hours 0-11 are written as they are with "am".
ShortText logTimeText(const ClockReading& clock);

// The log a run writes. It reads the run's records on every line, so a
// LOGFILE setting takes effect as soon as the configuration has been read
// and /L keeps the whole run out of the log.
//
// Each line is built whole (CR LF included) and reaches the file in a single
// append, so runs on several nodes sharing one log never split or overwrite
// each other's lines; only the run that creates the file writes its header.
// Control characters (codes 0-31) of an event text are written as blanks.
// A failure to create, open or write the file is handed at once to the
// run's `onFailure`, which ends the program with the run-time stop (its
// code as exit code, naming the file's host path); there is no fallback
// location. When the file is the default one and its directory cannot be
// written, a line before that says so and names KELTO_HOME.
//
// Once the run's report is in its store (keepGoingOnFailure), no failure of
// the log may end the run as if the report had not been saved: a failed
// line is then shown once, with its reason, and the run goes on.
class FileActivityLog : public ActivityLog {
 public:
  // What becomes of a failure of the log: the run's run-time stop.
  using FailureHandler = std::function<void(const RuntimeError&)>;

  // Without `onFailure` a failure is kept (failure()) and the log goes on
  // trying with each line.
  FileActivityLog(Platform& platform, const RunOptions& options, const RunEnvironment& environment,
                  const ProgramConfig& config, FailureHandler onFailure = {});

  void logLine(std::string_view text) override;
  void logBlankLine() override;
  bool logWritten() const override { return !standing_.empty(); }

  // From now on a failure to write the log is shown once ("!  Activity log
  // not written: ...") and the run goes on.
  void keepGoingOnFailure() { keepGoing_ = true; }

  // The file the next line goes to: LOGFILE when set, else kelto.log in the
  // program directory (created in lower case, found in any case).
  ShortText location() const;

  // The first failure the log met, when no handler ended the run with it.
  const RuntimeError& failure() const { return failure_; }

 private:
  void append(std::string_view line);
  std::string header() const;
  // Makes the file with its header when it does not exist yet.
  Status createWithHeader(const ShortText& path);
  // A failed step on the file at `path`, handed to onFailure_; after
  // keepGoingOnFailure, the line that says so instead (once a run).
  void fail(uint16_t code, std::string_view place, const ShortText& path);

  Platform& platform_;
  const RunOptions& options_;
  const RunEnvironment& environment_;
  const ProgramConfig& config_;
  FailureHandler onFailure_;
  RuntimeError failure_;
  ShortText standing_;  // the log the last line went into, whose header stands
  bool keepGoing_ = false;
  bool failureShown_ = false;
};

}  // namespace kelto

#endif  // KELTO_REPORT_FILE_ACTIVITY_LOG_H_
