// ActivityLog: where every part of a run writes its time-stamped lines.
//
// The file-backed log (report/file_activity_log.h) is the one a run uses; tests
// pass a recording one. Subsystems below the reporting layer (caller
// detection, the message stores' callers) log through this interface.
#ifndef KELTO_SHARED_ACTIVITY_LOG_H_
#define KELTO_SHARED_ACTIVITY_LOG_H_

#include <string_view>

namespace kelto {

class ActivityLog {
 public:
  virtual ~ActivityLog() = default;

  // Appends one time-stamped line.
  virtual void logLine(std::string_view text) = 0;
  // Appends an empty line (the separator between runs).
  virtual void logBlankLine() = 0;
  // True once this run has written anything to the log.
  virtual bool logWritten() const = 0;
};

}  // namespace kelto

#endif  // KELTO_SHARED_ACTIVITY_LOG_H_
