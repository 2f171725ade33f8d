/*
 * Walks the log from its newest line to its oldest and turns phrases found in it into fields of
 * the CallerSession. run() hands each line read to applyRules, which passes on-line lines to
 * onlineLine for the index and list checks. Since the newest line comes first, a value assigned
 * again comes from an older line. Failures take two ways: log errors are shown at once through
 * readFailed, while failed reads of the index or a control list wait in readError_ for the caller.
 */
#include "detect/log_scanner.h"

#include <string>

#include "detect/backward_reader.h"
#include "detect/control_list.h"
#include "detect/text_rules.h"
#include "detect/user_index.h"
#include "shared/failure_reason.h"
#include "shared/screen_colours.h"

namespace kelto {

namespace {

constexpr std::string_view kIncompleteName = "Incomplete Connection!";

// Where the time and date stand in a log line: the standard form has the
// time in columns 3-10; the long form a 6-character date in columns 3-8 and
// the time in columns 10-17.
constexpr int kTimeColumn = 3;
constexpr int kLongTimeColumn = 10;
constexpr int kLongDateColumn = 3;
constexpr int kTimeLength = 8;
constexpr int kLongDateLength = 6;
// The separator line's date begins at column 13 and runs to the first comma.
constexpr int kSeparatorDateColumn = 13;

class LogScan {
 public:
  LogScan(Platform& platform, ActivityLog& log, RunOptions& options,
          const RunEnvironment& environment, const ProgramConfig& config, const RaConfig& raConfig,
          CallerSession& session)
      : platform_(platform),
        screen_(platform.screen),
        log_(log),
        options_(options),
        environment_(environment),
        config_(config),
        raConfig_(raConfig),
        session_(session) {}

  bool run();
  // A read of the user index or a control list that failed after its open.
  const RuntimeError& readError() const { return readError_; }

 private:
  enum class Outcome { kGoOn, kSeparator, kEndRun };

  Outcome applyRules(std::string_view line);
  bool onlineLine(std::string_view line);  // false: the run must end
  void takeTimeAndDate(std::string_view line);
  // Follows each assign, open, read and close of the reader, so a failure is reported before the
  // next step uses it.
  bool readFailed() {
    return reportLogReadError(platform_, log_, raConfig_.logPath, takeReaderError());
  }

  Platform& platform_;
  Screen& screen_;
  ActivityLog& log_;
  RunOptions& options_;
  const RunEnvironment& environment_;
  const ProgramConfig& config_;
  const RaConfig& raConfig_;
  CallerSession& session_;

  BackwardReader reader_;
  bool nameTaken_ = false;  // a first caller name has been taken
  bool scanDone_ = false;   // the scan may end as soon as a date is known
  RuntimeError readError_;
};

bool LogScan::run() {
  assignReader(reader_, platform_.files, raConfig_.logPath);
  if (readFailed()) return false;
  openReader(reader_, kLogBlockSize);
  if (readFailed()) return false;

  while (!atStart(reader_)) {
    const ShortText line = readPrevLine(reader_);
    ++session_.linesRead;
    if (readFailed()) return false;
    const Outcome outcome = applyRules(line);
    if (outcome == Outcome::kEndRun) return false;
    if (outcome == Outcome::kSeparator) break;
    // With a session that starts without a date, only the separator rule fills sessionDate in the
    // standard form, so scanDone_ alone does not stop the loop. In the long form the on-line line
    // supplies both.
    if (scanDone_ && !session_.sessionDate.empty()) break;
  }
  // At the start of the file the reader stays open; it is closed when it
  // goes out of scope.
  return true;
}

LogScan::Outcome LogScan::applyRules(std::string_view line) {
  ActivityFlags& activity = session_.activity;

  if (containsText(line, "Lost carrier")) {
    screen_.setAttribute(kLightRed);
    screen_.writeLine("!  User dropped carrier....");
    log_.logLine("RA reports Carrier Lost!");
    takeTimeAndDate(line);
    session_.carrierDropped = true;
    screen_.setAttribute(kCyan);
  }
  // Must come after the carrier test: a line matching both ends with carrierDropped false. Across
  // lines the older one decides, as it is read later: a "Lost carrier" line standing before the
  // hangup text in the log sets the flag again.
  if (matchesNoDrop(line, config_)) {
    screen_.setAttribute(kLightCyan);
    screen_.write("*  Authorized hangup : ");
    screen_.setAttribute(kYellow);
    screen_.writeLine(config_.lastNoDropText);
    log_.logLine("Authorized hangup: " + config_.lastNoDropText);
    session_.carrierDropped = false;
    screen_.setAttribute(kCyan);
  }
  if (containsText(line, "on-line at")) {
    if (!onlineLine(line)) return Outcome::kEndRun;
  }
  if (containsText(line, "Download")) {
    activity.downloaded = true;
    ++activity.downloadCount;
  }
  if (containsText(line, "Upload")) {
    activity.uploaded = true;
    ++activity.uploadCount;
  }
  if (containsText(line, "posted in NetMail")) {
    activity.postedNetmail = true;
    ++activity.netmailCount;
  }
  if (containsText(line, "Joined RTC:")) activity.joinedChat = true;
  if (containsText(line, "posted in Local")) {
    activity.postedLocal = true;
    ++activity.localCount;
  }
  if (containsText(line, "posted in EchoMail")) {
    activity.postedEcho = true;
    ++activity.echoCount;
  }
  if (containsText(line, "Timelimit exceeded")) activity.timeLimitHit = true;
  if (containsText(line, "Reading")) activity.readMessages = true;
  if (containsText(line, "DOS shell")) {
    activity.ranDoor = true;
    ++activity.doorCount;
  }
  if (containsText(line, "Browsing")) activity.browsedFiles = true;
  if (containsText(line, "EMSI")) activity.emsiSession = true;
  // Each off-line line read overwrites the time, so the oldest one within the scan supplies it.
  if (containsText(line, "off-line")) {
    session_.offlineTime =
        cutText(line, config_.expandedLog ? kLongTimeColumn : kTimeColumn, kTimeLength);
  }
  if (containsText(line, "----------")) {
    scanDone_ = true;
    // The length is the comma's position less 13: a comma at position 22 gives 9 characters,
    // columns 13 to 21. Without a comma textPos returns 0, the count is -13 and the date comes out
    // empty.
    session_.sessionDate =
        cutText(line, kSeparatorDateColumn, textPos(",", line) - kSeparatorDateColumn)
            .cut(CallerSession::kDateWidth);
    closeReader(reader_);
    if (readFailed()) return Outcome::kEndRun;
    return Outcome::kSeparator;
  }
  return Outcome::kGoOn;
}

// The order matters: the name is settled and checked in the index before the control lists are
// searched, because checkControlList looks up session_.callerName.
bool LogScan::onlineLine(std::string_view line) {
  const int column = config_.copyColumn;
  const bool firstOnline = !nameTaken_;
  if (firstOnline) {
    // With copyColumn 20 and "on-line at" at position 31 the count is 11: columns 20 to 30,
    // including a blank before the phrase. A phrase at or before the column gives an empty name.
    session_.firstCallerName = cutText(line, column, textPos("on-line at", line) - column);
    nameTaken_ = true;
  }
  session_.callerName = cutText(line, column, textPos("on-line", line) - column);
  if (firstOnline && (session_.callerName.empty() || isBadName(session_.callerName, config_))) {
    session_.incomplete = true;
    session_.callerName = kIncompleteName;
  }
  if (!session_.incomplete) {
    const bool known = isInUserIndex(platform_, log_, raConfig_, session_.callerName, &readError_);
    // Tested before `known`, because a failed read also returns true. An index that cannot be
    // opened returns true without an error here, so the run goes on and the name is not reported
    // as missing.
    if (!readError_.ok()) return false;
    if (!known) {
      // In pieces: joined into one text, a long name would cut the finding.
      screen_.write("\xFE  ");
      screen_.write(session_.callerName);
      screen_.writeLine(" NOT IN USER FILE!");
    }
    // Every on-line line met is checked against the index, but the call
    // keeps the name from the first one met (the latest in the log).
    session_.callerName = session_.firstCallerName;
  }

  screen_.write("\xFE  User \xCD\xCD\x10 ");
  screen_.setAttribute(kLightCyan);
  screen_.writeLine(session_.callerName);
  screen_.setAttribute(kCyan);

  takeTimeAndDate(line);

  // In dual mode the second pass runs even when the first finds the name. One match is enough for
  // isVip; a miss in the other pass does not clear it.
  const int passes = options_.dualMode ? 2 : 1;
  for (int pass = 1; pass <= passes; ++pass) {
    switch (
        checkControlList(platform_, log_, options_, environment_, session_, pass, &readError_)) {
      case ListCheck::kFound: session_.isVip = true; break;
      case ListCheck::kNotFound:
        screen_.setAttribute(kLightRed);
        screen_.writeLine(options_.specialList ? "!  Not in list" : "!  Not a VIP Caller");
        screen_.setAttribute(kCyan);
        scanDone_ = true;
        break;
      case ListCheck::kUnopenable:
      case ListCheck::kReadFailed: return false;
    }
  }
  // takeTimeAndDate has already set the date from this line, so run() stops after it and reads no
  // older on-line line.
  if (config_.expandedLog) scanDone_ = true;
  return true;
}

// Also runs for a lost-carrier line, whose values an on-line line read later replaces. In the
// standard form sessionDate is left alone, because the separator line supplies it.
void LogScan::takeTimeAndDate(std::string_view line) {
  if (config_.expandedLog) {
    session_.sessionTime = cutText(line, kLongTimeColumn, kTimeLength);
    session_.sessionDate = cutText(line, kLongDateColumn, kLongDateLength);
  } else {
    session_.sessionTime = cutText(line, kTimeColumn, kTimeLength);
  }
}

}  // namespace

bool scanRaLog(Platform& platform, ActivityLog& log, RunOptions& options,
               const RunEnvironment& environment, const ProgramConfig& config,
               const RaConfig& raConfig, CallerSession& session, RuntimeError* readError) {
  LogScan scan(platform, log, options, environment, config, raConfig, session);
  const bool goOn = scan.run();
  // Copied on success too, replacing whatever the caller had there. A failure to read the log
  // itself is not in it.
  if (readError != nullptr) *readError = scan.readError();
  return goOn;
}

bool isBadName(std::string_view name, const ProgramConfig& config) {
  if (name.empty()) return true;
  const char first = name.front();
  const bool letter = (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z');
  // The mask is compared as it stands: a mask of "q" rejects a name beginning with "q" but not one
  // beginning with "Q".
  return !letter || config.badNameMask.view().find(first) != std::string_view::npos;
}

bool matchesNoDrop(std::string_view line, const ProgramConfig& config) {
  for (const ShortText& text : config.noDropTexts)
    if (containsText(line, text)) return true;
  return false;
}

bool reportLogReadError(Platform& platform, ActivityLog& log, std::string_view path,
                        uint16_t code) {
  if (code == errc::kOk || code == errc::kFileNotOpen) return false;
  log.logLine("LogRead error " + std::to_string(code));
  platform.screen.setAttribute(kLightRed);
  platform.screen.writeLine("!  Error reading RA logfile");
  showFailureReason(platform.screen, log, failureReason(platform.files, path, code));
  platform.screen.writeLine("!  Log file required.... Aborting!");
  log.logLine("Error reading RA logfile... program aborted");
  platform.screen.setAttribute(kCyan);
  return true;
}

}  // namespace kelto
