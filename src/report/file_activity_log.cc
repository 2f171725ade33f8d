#include "report/file_activity_log.h"

#include <array>

#include "shared/failure_reason.h"
#include "shared/screen_colours.h"
#include "shared/text_helpers.h"

namespace kelto {
namespace {

constexpr std::array<std::string_view, 12> kMonthNames = {"January", "February", "March",
                                                          "April",   "May",      "June",
                                                          "July",    "August",   "September",
                                                          "October", "November", "December"};

constexpr std::string_view kLineEnd = "\r\n";
constexpr size_t kMaxLineLength = 255;

ShortText twoDigits(unsigned value) { return padLeft(longToText(value % 100), '0', 2); }

// The directory part of a path, with its separator; a drive-relative name
// such as C:KELTO.LOG lives in "C:", not in the current directory, and the
// work file has to be made beside it (a rename cannot cross disks).
std::string_view directoryOf(std::string_view path) {
  const size_t end = path.find_last_of("\\/");
  if (end != std::string_view::npos) return path.substr(0, end + 1);
  const bool drive = path.size() >= 2 && path[1] == ':' &&
                     ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  return drive ? path.substr(0, 2) : std::string_view();
}

}  // namespace

ShortText logDateText(LogDateForm form, const ClockReading& clock) {
  if (form == LogDateForm::kShort) {
    return twoDigits(clock.month) + "/" + twoDigits(clock.day).view() + "/" +
           twoDigits(clock.year).view();
  }
  std::string_view month = clock.month >= 1 && clock.month <= 12 ? kMonthNames[clock.month - 1]
                                                                 : std::string_view("???");
  return ShortText(month) + " " + longToText(clock.day).view() + " " +
         longToText(clock.year).view();
}

ShortText logTimeText(const ClockReading& clock) {
  unsigned hour = clock.hour;
  const bool afternoon = hour >= 12;
  if (hour > 12) hour -= 12;
  return longToText(hour) + ":" + twoDigits(clock.minute).view() + (afternoon ? " pm" : " am");
}

FileActivityLog::FileActivityLog(Platform& platform, const RunOptions& options,
                                 const RunEnvironment& environment, const ProgramConfig& config,
                                 FailureHandler onFailure)
    : platform_(platform),
      options_(options),
      environment_(environment),
      config_(config),
      onFailure_(std::move(onFailure)) {}

ShortText FileActivityLog::location() const {
  if (!config_.logFile.empty()) return config_.logFile;
  return environment_.programDir + "kelto.log";
}

void FileActivityLog::logLine(std::string_view text) {
  if (options_.noLog) return;
  const ClockReading clock = platform_.system.now();
  std::string line = ">  ";
  line += logDateText(LogDateForm::kShort, clock).view();
  line += " - ";
  line += logTimeText(clock).view();
  line += " : ";
  // Control characters become blanks: a caller's name may hold escape
  // sequences or a Ctrl-Z, which must not reach whoever reads the log.
  line += blankControls(text).view();
  if (line.size() > kMaxLineLength) line.resize(kMaxLineLength);
  line += kLineEnd;
  append(line);
}

void FileActivityLog::logBlankLine() {
  if (options_.noLog) return;
  append(kLineEnd);
}

std::string FileActivityLog::header() const {
  std::string bytes = "Kelto Activity Log - Created: ";
  bytes += logDateText(LogDateForm::kLong, platform_.system.now()).view();
  bytes += kLineEnd;
  bytes += std::string(53, '-');
  bytes += kLineEnd;
  return bytes;
}

Status FileActivityLog::createWithHeader(const ShortText& path) {
  Files& files = platform_.files;
  Result<FileHandle> existing = files.open(path, kModeReadDenyNone);
  if (existing.ok()) return files.close(*existing);
  if (existing.code() != errc::kFileNotFound) return existing.status();

  // The header is written under a name of the system's making and the file
  // is then renamed into place, so no other run can append to it before its
  // header stands. When another run was first, its file stays.
  const std::string_view directory = directoryOf(path.view());
  FileHandle handle = kNoHandle;
  Result<std::string> work = files.createUnique(directory, &handle);
  if (!work.ok()) return work.status();
  const std::string bytes = header();
  Result<uint32_t> wrote = files.write(handle, bytes.data(), static_cast<uint32_t>(bytes.size()));
  Status closed = files.close(handle);
  Status failure;
  if (!wrote.ok()) {
    failure = wrote.status();
  } else if (*wrote != bytes.size()) {
    failure = Status(errc::kDiskFull);
  } else {
    failure = closed;
  }
  bool moved = false;
  if (failure.ok()) {
    Status renamed = files.rename(*work, path);
    moved = renamed.ok();
    // 5: the name exists, another run created the log first.
    if (!moved && renamed.code() != errc::kAccessDenied) failure = renamed;
  }
  if (!moved) files.remove(*work).ignore();
  return failure;
}

void FileActivityLog::fail(uint16_t code, std::string_view place, const ShortText& path) {
  if (keepGoing_) {
    if (failureShown_) return;
    failureShown_ = true;
    Screen& screen = platform_.screen;
    const uint8_t attribute = screen.attribute();
    screen.setAttribute(kYellow);
    screen.writeLine("!  Activity log not written (" + std::string(place) +
                     "): " + failureReason(platform_.files, path.view(), code));
    screen.setAttribute(attribute);
    return;
  }
  const bool ownDirectory = config_.logFile.empty();
  if (ownDirectory && (code == errc::kPathNotFound || code == errc::kAccessDenied ||
                       code == errc::kWriteProtected)) {
    platform_.screen.writeLine("!  The program directory " + environment_.programDir.str() +
                               " cannot be written: set KELTO_HOME to a directory the BBS's "
                               "user can write");
  }
  const RuntimeError error{code, std::string(place), path.str()};
  if (failure_.ok()) failure_ = error;
  if (onFailure_) onFailure_(error);
}

void FileActivityLog::append(std::string_view line) {
  const ShortText path = location();
  Files& files = platform_.files;
  // Once a line is in, that log stands: a file removed since is made again
  // by the open below, with its header.
  if (standing_ != path) {
    Status made = createWithHeader(path);
    if (!made.ok()) return fail(made.code(), "activity log create", path);
  }

  bool created = false;
  Result<FileHandle> handle = files.openAppend(path, &created);
  if (!handle.ok()) return fail(handle.code(), "activity log open", path);

  // A file that vanished in between is made again here; it gets its header
  // in the same single write as the line.
  std::string bytes = created ? header() : std::string();
  bytes += line;

  Result<uint32_t> wrote = files.write(*handle, bytes.data(), static_cast<uint32_t>(bytes.size()));
  uint16_t failure = 0;
  if (!wrote.ok()) {
    failure = wrote.code();
  } else if (*wrote != bytes.size()) {
    failure = errc::kDiskFull;
  }
  Status closed = files.close(*handle);
  if (failure == 0 && !closed.ok()) failure = closed.code();
  if (failure != 0) return fail(failure, "activity log write", path);
  standing_ = path;
}

}  // namespace kelto
