/*
 * Builds the text that explains a failed file step and shows it. A code becomes words, the words
 * gain the place the path leads to on the host, and the finished line goes to both screen and log.
 * When a path neither resolves nor has a drive letter, the bare words are the answer.
 */
#include "shared/failure_reason.h"

namespace kelto {
namespace {

// The drive letter of a DOS path ("D:\RA" gives 'D'); 0 when it has none.
char driveOf(std::string_view path) {
  // The 0 doubles as "false" in failureReason. Lower case is folded, so "d:\ra" leads to the
  // variable name KELTO_DRIVE_D.
  if (path.size() < 2 || path[1] != ':') return 0;
  const char c = path[0];
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  return c >= 'A' && c <= 'Z' ? c : 0;
}

}  // namespace

std::string failureWords(uint16_t code) {
  switch (code) {
    case errc::kFileNotFound:
    case errc::kNoMoreFiles: return "no such file";
    case errc::kPathNotFound: return "path not found";
    case errc::kTooManyOpenFiles: return "too many open files";
    case errc::kAccessDenied: return "access denied";
    case errc::kNotEnoughMemory: return "not enough memory";
    case errc::kInvalidDrive: return "no such drive";
    case errc::kNotSameDevice: return "not on the same disk";
    case errc::kWriteProtected: return "the disk is read-only";
    case errc::kGeneralFailure: return "general failure";
    case errc::kSharingViolation: return "in use by another program";
    case errc::kLockViolation: return "locked by another program";
    case errc::kSharingBufferExceeded: return "too many locks";
    case errc::kFileExists: return "the file exists already";
    case errc::kReadPastEnd: return "the file ends too early";
    case errc::kDiskFull: return "disk full";
    case errc::kNotRegularFile: return "not a regular file (a FIFO, a device or a socket)";
    // The number is kept in the text, so a code without words can still be told from the others.
    default: return "error " + std::to_string(code);
  }
}

std::string failureReason(Files& files, std::string_view path, std::string_view words) {
  std::string reason(words);
  if (path.empty()) return reason;
  // The path is resolved again here only to word the message; a failure to resolve it picks the
  // other wording and is not reported itself.
  Result<std::string> host = files.resolve(path);
  if (host.ok()) return reason + ", host path " + *host;
  if (const char drive = driveOf(path)) {
    const std::string letter(1, drive);
    return reason + ", set KELTO_DRIVE_" + letter + " to the host directory of " + letter + ":";
  }
  return reason;
}

std::string failureReason(Files& files, std::string_view path, uint16_t code) {
  return failureReason(files, path, failureWords(code));
}

void showFailureReason(Screen& screen, ActivityLog& log, std::string_view reason) {
  const std::string line = "Reason: " + std::string(reason);
  screen.writeLine("!  " + line);
  log.logLine(line);
}

}  // namespace kelto
