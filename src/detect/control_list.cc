#include "detect/control_list.h"

#include <array>

#include "detect/text_rules.h"
#include "shared/control_chars.h"
#include "shared/cp437.h"
#include "shared/failure_reason.h"
#include "shared/screen_colours.h"
#include "shared/text_helpers.h"

namespace kelto {

namespace {

// Reads a text file forward, one line per call, through an open handle.
class ListLines {
 public:
  ListLines(Platform& platform, FileHandle handle, const ShortText& path)
      : platform_(platform), handle_(handle), path_(path) {}

  const RuntimeError& error() const { return error_; }

  // The next line in *line; false at the end of the file. A read failure
  // ends the lines (error() tells it).
  bool next(ShortText* line) {
    line->clear();
    if (!fill()) return false;
    for (;;) {
      if (!fill()) return true;  // a last line without line end
      const char c = block_[next_++];
      if (c == kLf) return true;
      if (c == kCr) {
        if (fill() && block_[next_] == kLf) ++next_;
        return true;
      }
      *line += c;  // ShortText keeps the first 255 characters
    }
  }

 private:
  // True when a character is waiting (loads the next block when needed).
  bool fill() {
    if (ended_) return false;
    if (next_ < count_) {
      if (block_[next_] == kCtrlZ) ended_ = true;
      return !ended_;
    }
    Result<uint32_t> got = platform_.files.read(handle_, block_.data(), block_.size());
    if (!got.ok()) {
      error_ = {got.code(), "control list read", path_.str()};
      ended_ = true;
      return false;
    }
    next_ = 0;
    count_ = *got;
    if (count_ == 0 || block_[0] == kCtrlZ) ended_ = true;
    return !ended_;
  }

  Platform& platform_;
  FileHandle handle_;
  const ShortText path_;
  std::array<char, 2048> block_{};
  uint32_t next_ = 0;
  uint32_t count_ = 0;
  bool ended_ = false;
  RuntimeError error_;
};

// The form in which a list line and the caller's name are compared: trimmed,
// every run of blanks and tabs inside made one blank, upper-cased. An editor
// that aligns names with tabs or doubles a blank makes no other name.
ShortText comparedName(std::string_view text) {
  std::string out;
  bool blank = false;
  for (char c : trimBlanksAndControls(text)) {
    if (c == ' ' || c == '\t') {
      blank = true;
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return upperCaseCp437(out);
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

ListCheck checkControlList(Platform& platform, ActivityLog& log, RunOptions& options,
                           const RunEnvironment& environment, CallerSession& session, int pass,
                           RuntimeError* readError) {
  Screen& screen = platform.screen;
  if (pass == 2) options.specialList = true;
  ShortText path;
  if (options.specialList) {
    path = options.controlListPath;
  } else {
    path = environment.raDir + "VIP.CTL";
  }
  session.listFileName = path;

  Result<FileHandle> opened = platform.files.open(path, kModeReadDenyNone);
  if (!opened.ok()) {
    screen.setAttribute(kLightRed);
    screen.write("!  Unable to open ");
    screen.setAttribute(kWhite);
    screen.writeLine(path);
    log.logLine("Unable to open " + path);
    screen.setAttribute(kLightRed);
    showFailureReason(screen, log, failureReason(platform.files, path, opened.code()));
    screen.setAttribute(kCyan);
    return ListCheck::kUnopenable;
  }
  // In pieces: joined into one text, a long path would be cut.
  screen.write("\xFE  Scanning ");
  screen.writeLine(path);

  const ShortText wanted = comparedName(session.callerName);
  bool found = false;
  ListLines lines(platform, *opened, path);
  ShortText line;
  for (bool first = true; lines.next(&line) && lines.error().ok(); first = false) {
    // A UTF-8 editor may put a byte-order mark before the first name.
    std::string_view text = line.view();
    if (first && text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
      text.remove_prefix(kByteOrderMark.size());
    }
    if (comparedName(text) == wanted) {
      found = true;
      break;
    }
  }
  platform.files.close(*opened).ignore();
  if (!lines.error().ok()) {
    *readError = lines.error();
    return ListCheck::kReadFailed;
  }
  if (!found) return ListCheck::kNotFound;

  screen.setAttribute(kLightCyan);
  screen.writeLine(options.specialList ? "\xFE  User is in special check list!"
                                       : "\xFE  Yep, this is a VIP call!");
  screen.setAttribute(kCyan);
  return ListCheck::kFound;
}

}  // namespace kelto
