// Why a file step failed, in words a sysop can act on.
//
//   !  Unable to open msg text file: C:\KELTO\KELTO.MSG
//   !  Reason: no such file, host path /srv/bbs/c/KELTO/KELTO.MSG
//
// A reason names the host path that a DOS path resolved to, or, for a path
// on a drive without a mapping, the environment variable that would map it.
// Every failure line of the run, the report and the log scan is followed by
// one, on the screen and in the activity log.
#ifndef KELTO_SHARED_FAILURE_REASON_H_
#define KELTO_SHARED_FAILURE_REASON_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "shared/activity_log.h"

namespace kelto {

// The words for a file-service code ("no such file", "path not found",
// "access denied", "locked by another program", ...); "error N" for a code
// without words of its own.
std::string failureWords(uint16_t code);

// `words`, then ", host path " and the host path `path` resolves to; for a
// path on a drive X: without a mapping, ", set KELTO_DRIVE_X to the host
// directory of X:" instead. Only `words` when `path` is empty.
std::string failureReason(Files& files, std::string_view path, std::string_view words);
// The same with the words of `code`.
std::string failureReason(Files& files, std::string_view path, uint16_t code);

// Shows "!  Reason: " + reason in the attribute in effect and logs
// "Reason: " + reason.
void showFailureReason(Screen& screen, ActivityLog& log, std::string_view reason);

}  // namespace kelto

#endif  // KELTO_SHARED_FAILURE_REASON_H_
