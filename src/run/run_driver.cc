#include "run/run_driver.h"

#include <cstdlib>
#include <string>

#include "detect/log_scanner.h"
#include "report/help_screens.h"
#include "report/language_file.h"
#include "report/report_target.h"
#include "report/store_readiness.h"
#include "report/sysop_message.h"
#include "report/template_header.h"
#include "run/command_line.h"
#include "run/config_lines.h"
#include "run/notify_call.h"
#include "run/ra_config.h"
#include "run/report_call.h"
#include "run/reported_calls.h"
#include "run/screen_lines.h"
#include "run/settings_problems.h"
#include "shared/exit_status.h"
#include "shared/failure_reason.h"
#include "shared/screen_colours.h"
#include "shared/shared_file.h"
#include "shared/text_helpers.h"
#include "shared/trim.h"

namespace kelto {
namespace {

constexpr std::string_view kVersion = "1.03";
constexpr uint32_t kPauseMilliseconds = 10000;

// The directory part of a path, ending in its separator.
ShortText directoryOf(std::string_view path) {
  // The separator is kept, so a file name can be appended directly. A path without one gives an
  // empty text.
  const size_t end = path.find_last_of("/\\");
  return ShortText(end == std::string_view::npos ? std::string_view() : path.substr(0, end + 1));
}

// The parts, one after the other, as one text (cut at 255 characters).
template <typename... Parts>
ShortText join(const Parts&... parts) {
  std::string text;
  (text.append(std::string_view(parts)), ...);
  return ShortText(text);
}

bool endsInSeparator(const ShortText& path) {
  return !path.empty() && (path.back() == '\\' || path.back() == '/');
}

void writeIn(Screen& screen, uint8_t attribute, std::string_view text) {
  screen.setAttribute(attribute);
  screen.write(text);
}

void writeContactNotice(Screen& screen) {
  screen.writeLine(join("Kelto ", kVersion, " - post-call VIP reports for BBS sysops."));
  screen.writeLine("Questions, reports of faults and mended versions are welcome through the");
  screen.writeLine("issue tracker of the project this copy came from (see its README).");
  screen.writeLine("Run it from the node's batch file after every call.");
  screen.setAttribute(kYellow);
  screen.writeLine("Thank you for running Kelto!");
}

void pauseBeforeExit(Platform& platform) {
  Keyboard& keyboard = platform.keyboard;
  Screen& screen = platform.screen;
  while (keyboard.keyPressed()) keyboard.readKey();
  screen.setAttribute(kWhite);
  screen.write("Program paused (10 sec)  press any key to Exit...  ");
  for (uint32_t waited = 0; waited < kPauseMilliseconds && !keyboard.keyPressed(); ++waited) {
    keyboard.delayMs(1);
  }
  screen.carriageReturn();
  screen.clearToEndOfLine();
}

// Passes every line on, and keeps the last problem line ("!  "), which
// --json gives as the reason of a failed run.
class ProblemScreen : public Screen {
 public:
  explicit ProblemScreen(Screen& screen) : screen_(screen) {}
  void setAttribute(uint8_t attribute) override { screen_.setAttribute(attribute); }
  uint8_t attribute() const override { return screen_.attribute(); }
  uint8_t startupAttribute() const override { return screen_.startupAttribute(); }
  void setWindow(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2) override {
    screen_.setWindow(x1, y1, x2, y2);
  }
  void clearScreen() override { screen_.clearScreen(); }
  void write(std::string_view text) override {
    line_ += text;
    screen_.write(text);
  }
  void writeLine(std::string_view text) override {
    line_ += text;
    const size_t mark = line_.find("!  ");
    if (mark != std::string::npos && mark <= 1) {
      const std::string problem = line_.substr(mark + 3);
      // A "Reason: " line tells why of the line before it.
      constexpr std::string_view kReason = "Reason: ";
      if (problem.rfind(kReason, 0) == 0 && !last_.empty()) {
        last_ += ": " + problem.substr(kReason.size());
      } else {
        last_ = problem;
      }
    }
    line_.clear();
    screen_.writeLine(text);
  }
  void carriageReturn() override {
    line_.clear();
    screen_.carriageReturn();
  }
  void clearToEndOfLine() override { screen_.clearToEndOfLine(); }
  const std::string& last() const { return last_; }

 private:
  Screen& screen_;
  std::string line_;
  std::string last_;
};

// --json: the run as one JSON object on standard output.
void writeJsonResult(RunState& run, int code) {
  RunResult& result = run.result;
  if (result.outcome.empty()) {
    result.outcome = run.options.testMode ? "test" : code == kExitDone ? "done" : "failed";
  }
  if (result.outcome == "failed" && result.reason.empty() && run.lastProblem) {
    result.reason = run.lastProblem();
  }
  const CallEvent event = result.event ? *result.event
                                       : callFacts(run.platform.system, run.session,
                                                   run.environment.nodeId.view(),
                                                   run.config.systemName.view());
  std::vector<std::pair<std::string, std::string>> extra = {
      {"outcome", jsonUtf8String(result.outcome)}};
  if (result.outcome == "kept" || result.outcome == "failed") {
    extra.emplace_back("reason", jsonUtf8String(utf8FromCp437(result.reason)));
  }
  run.jsonOutput->write(eventJson(event, extra) + "\n");
  run.jsonOutput->flush().ignore();
}

[[noreturn]] void endRun(RunState& run, int code) {
  if (run.options.json && run.jsonOutput) writeJsonResult(run, code);
  exitProgram(run.platform, run.log, run.options, code);
}

void showStatus(Screen& screen, uint8_t attribute, std::string_view text) {
  screen.setAttribute(attribute);
  screen.writeLine(text);
  screen.setAttribute(kCyan);
}

// An error line on the screen (with "!  ") and in the log (without).
void showAndLogError(RunState& run, std::string_view text) {
  showStatus(run.platform.screen, kLightRed, "!  " + std::string(text));
  run.log.logLine(text);
}

// The title line of the banner.
void writeTitle(Screen& screen) {
  writeIn(screen, kLightCyan, "Kelto - Version ");
  writeIn(screen, kWhite, kVersion);
  screen.writeLine("");
}

void reportUnknownSwitches(RunState& run) {
  for (const ShortText& word : run.options.unknownSwitches) {
    const std::string text = "Unknown switch ignored: " + word.str();
    showStatus(run.platform.screen, kYellow, "!  " + text);
    run.log.logLine(text);
  }
}

// Test mode ends after its checks; a failed check makes the exit code 1.
[[noreturn]] void finish(RunState& run, int code) {
  if (run.options.testMode && !showReportReadiness(run)) code = kExitNotDone;
  endRun(run, code);
}

// After the scan, outside test mode: the report of a VIP call, or the kept
// reports a run without a report of its own posts.
[[noreturn]] void finishWithReports(RunState& run, bool reportDue) {
  if (run.options.testMode) finish(run, kExitDone);
  endRun(run, reportDue ? reportVipCall(run) : postWaitingReports(run));
}

// The log scan, and how the run ends after it.
[[noreturn]] void scanAndFinish(RunState& run) {
  Screen& screen = run.platform.screen;
  run.log.logLine("Log Scanned: " + run.raConfig.logPath);
  screen.writeLine(join(kBullet, "  Scanning RA logfile: ", run.raConfig.logPath));

  RuntimeError readError;
  if (!scanRaLog(run.platform, run.log, run.options, run.environment, run.config, run.raConfig,
                 run.session, &readError)) {
    if (!readError.ok()) runtimeStop(run.platform, readError);
    finish(run, kExitNotDone);
  }

  const CallerSession& session = run.session;
  // A log with no trace of a call (empty, separators alone, lines of some
  // other program) tells nothing about the caller: it is not a regular call.
  if (session.callerName.empty() && !session.carrierDropped && session.sessionTime.empty() &&
      session.offlineTime.empty()) {
    showAndLogError(run, "No call found in " + run.raConfig.logPath);
    finish(run, kExitNotDone);
  }
  if (session.carrierDropped) {
    if (session.incomplete) {
      run.result.outcome = "not_vip";
      screen.writeLine("?  Incomplete Connection, no message posted");
      run.log.logLine("Incomplete connection, no message sent");
      finishWithReports(run, false);
    }
    if (session.linesRead < 4) {
      run.result.outcome = "not_vip";
      screen.writeLine("!  BLAM!!... never even got started...");
      run.log.logLine("Connection not fully established!");
      finishWithReports(run, false);
    }
  }
  if (!session.isVip && !run.options.testMode) {
    screen.writeLine(join(kBullet, "  Just a regular caller..."));
    run.result.outcome = "not_vip";
  }
  finishWithReports(run, session.isVip);
}

// One line of the test-mode checks: "ok" (with the note, when there is one),
// or the reason (shown and logged).
bool showCheck(RunState& run, std::string_view what, const std::string& reason,
               const std::string& note = {}) {
  const std::string text = "Check " + std::string(what) + ": ";
  if (reason.empty()) {
    run.platform.screen.writeLine(std::string(kBullet) + "  " + text + "ok" +
                                  (note.empty() ? "" : " (" + note + ")"));
    return true;
  }
  showAndLogError(run, text + reason);
  return false;
}

// The settings' warnings and refusals, before the log is read. False when
// the run must end; test mode goes on, and its checks say it at the end.
bool settingsAccepted(RunState& run) {
  const TemplateHeader header = readTemplateHeader(
      run.platform.files, reportTarget(run.options, run.environment, run.config).templatePath);
  for (const std::string& warning : settingsWarnings(run.config, header)) {
    showStatus(run.platform.screen, kYellow, "!  " + warning);
    run.log.logLine(warning);
  }
  if (run.options.testMode) return true;
  const std::string problem = startupProblem(run.config, header);
  if (problem.empty()) return true;
  showAndLogError(run, problem);
  return false;
}

}  // namespace

ShortText buildStampText(const char* date, const char* time) {
  // date: "Mmm dd yyyy" (day blank-padded); time: "hh:mm:ss".
  const std::string_view d(date);
  const std::string_view t(time);
  // The substrings below reach index 10 of the date and 7 of the time; a shorter text is joined as
  // it is.
  if (d.size() < 11 || t.size() < 8) return join(d, " ", t);
  ShortText day = trimBlanksAndControls(d.substr(4, 2));
  // "15:04:09" gives hour 15, shown as 3 and padded to "03", then ":04:09" and " pm". Hour 12
  // stays 12 and is pm as well.
  const int hour = (t[0] - '0') * 10 + (t[1] - '0');
  const int shown = hour > 12 ? hour - 12 : hour;
  return join(day, "-", d.substr(0, 3), "-", d.substr(7, 4), " at ",
              padLeft(longToText(shown), '0', 2), t.substr(2, 6), hour >= 12 ? " pm" : " am");
}

void setDefaults(RunState& run) {
  // The records start with their defaults; what is left is the program's
  // own directory. KELTO_HOME lets one installed program serve any number of
  // BBSes, each with a directory of its own.
  // Directories are kept whole: a Linux path is often longer than the 79
  // characters of a DOS one, and a cut path names some other directory.
  const ShortText home(run.platform.system.getEnv("KELTO_HOME"));
  if (home.empty()) {
    run.environment.programDir = directoryOf(run.platform.system.programPath());
  } else {
    // A host path gets a "/", a DOS path a backslash.
    const bool dosPath = home.view().find('\\') != std::string_view::npos ||
                         (home.length() >= 2 && home[1] == ':');
    run.environment.programDir = endsInSeparator(home) ? home : join(home, dosPath ? "\\" : "/");
  }
}

void drawBanner(RunState& run) {
  Screen& screen = run.platform.screen;
  screen.setWindow(1, 1, 80, 25);
  screen.clearScreen();

  writeTitle(screen);

  writeIn(screen, kYellow, "A post-call VIP reporter");
  writeIn(screen, kCyan, " for BBS sysops, written anew for " + std::string(kHostSystemName) + ".");
  screen.writeLine("");

  writeIn(screen, kLightCyan, "Compiled: ");
  writeIn(screen, kWhite, buildStampText(__DATE__, __TIME__));
  writeIn(screen, kCyan, "    Dual Mode: ");
  writeIn(screen, kLightCyan, run.options.dualMode ? "ON" : "OFF");
  screen.writeLine("");

  std::string rule = "\xAE\xC4\xC4";
  rule.append(73, '\xCD');
  rule += "\xC4\xC4\xAF";
  writeIn(screen, kLightRed, rule);
  screen.writeLine("");

  screen.setWindow(1, 5, 80, 25);
  screen.setAttribute(kCyan);
}

void readEnvironment(RunState& run) {
  Screen& screen = run.platform.screen;
  System& system = run.platform.system;
  RunEnvironment& environment = run.environment;

  environment.raDir = ShortText(system.getEnv("RA"));
  if (environment.raDir.empty()) {
    screen.setAttribute(kLightRed);
    screen.writeLine(join(kBell, "!  RA Enviornment variable not set"));
    run.log.logLine("RA Enviornment not set!");
    screen.setAttribute(screen.startupAttribute());
    endRun(run, kExitNotDone);
  }
  if (!endsInSeparator(environment.raDir)) {
    environment.raDir = join(environment.raDir, "\\");
  }

  environment.nodeId = system.getEnv("TASK");
  if (environment.nodeId.empty()) environment.nodeId = system.getEnv("NODE");
  if (!environment.nodeId.empty()) {
    screen.writeLine(join("+  Multi-Node system detected: Task/Node (", environment.nodeId, ")"));
  }
}

void announceVipReport(RunState& run) {
  Screen& screen = run.platform.screen;
  const ProgramConfig& config = run.config;
  const ShortText& mailPath = config.mailPath;
  if (config.netmail && !config.msgTo.empty()) {
    screen.writeLine(join(kBullet, "  Posting NetMail to Sysop: ", config.msgTo, " @ ",
                          config.toNode, " (", mailPath, ")"));
    run.log.logLine(
        join("Posted NetMail to Sysop: ", config.msgTo, " @ ", config.toNode, "(", mailPath, ")"));
  } else if (config.netmail) {
    screen.writeLine(join(kBullet, "  Posting NetMail to Sysop: ", config.sysopName, ", @ ",
                          config.toNode, " (", mailPath, ")"));
    run.log.logLine(join("Posted NetMail to Sysop: ", config.sysopName, ", @ ", config.toNode, " (",
                         mailPath, ")"));
  } else {
    const ShortText& addressee = config.msgTo.empty() ? config.sysopName : config.msgTo;
    // A JAM area has no board number: it is named by its path.
    const std::string where = upperCaseAscii(config.baseType) == "J"
                                  ? ", in JAM area " + config.msgBase.str()
                                  : ", in Msg Board #" + config.board.str();
    screen.write(join(kBullet, "  Posting message to Sysop: ", addressee));
    screen.write(where);
    if (config.echoMail) screen.write(" (EchoMail)");
    screen.writeLine("");
    run.log.logLine("Posted message to Sysop: " + addressee.str() + where);
  }
  run.log.logLine("VIP Caller: " + run.session.callerName);
}

bool showReportReadiness(RunState& run) {
  const ProgramConfig& config = run.config;
  const ReportTarget target = reportTarget(run.options, run.environment, config);
  Files& files = run.platform.files;
  bool ok = true;

  Result<FileHandle> opened = files.open(target.templatePath, kModeReadDenyNone);
  std::string reason;
  if (opened.ok()) {
    files.close(*opened).ignore();
    reason = reportSizeProblem(run.platform, target.areaId, target.templatePath);
  } else {
    reason = failureReason(files, target.templatePath, opened.code());
  }
  ok = showCheck(run, "report template " + target.templatePath.str(), reason) && ok;

  ok = showCheck(run, "settings", settingValueProblem(config)) && ok;
  const TemplateHeader header = readTemplateHeader(files, target.templatePath);
  ok = showCheck(run, "addresses", addressesProblem(config, header)) && ok;

  StoreReadiness store{reportTargetProblem(config), {}};
  if (store.problem.empty()) store = storeReadiness(run.platform, target.areaId);
  ok = showCheck(run, "message base " + target.areaId.str(), store.problem, store.note) && ok;

  if (config.netmail && !config.semaphorePath.empty()) {
    const ShortText directory = directoryOf(config.semaphorePath);
    reason.clear();
    if (!fileExists(files, directory + "NUL")) {
      reason = failureReason(files, directory, "the directory does not exist");
    }
    ok = showCheck(run, "semaphore directory " + directory.str(), reason) && ok;
  }
  if (const std::string note = emulatorLockNote(config); !note.empty()) {
    run.platform.screen.writeLine("?  " + note);
  }
  ok = checkNotifyCommand(run) && ok;
  // Kept reports are no fault of the set-up: the next run posts them.
  if (const std::string kept = keptReportsNote(run); !kept.empty()) {
    showStatus(run.platform.screen, kYellow, "!  Kept reports: " + kept);
  }
  return ok;
}

void exitProgram(Platform& platform, ActivityLog& log, const RunOptions& options, int code) {
  Screen& screen = platform.screen;
  screen.writeLine("");
  writeContactNotice(screen);
  if (options.pauseAtExit) pauseBeforeExit(platform);
  screen.setAttribute(screen.startupAttribute());
  // Divides this run's log lines from the next run's; a run that logged nothing adds no blank
  // line.
  if (log.logWritten()) log.logBlankLine();
  platform.system.exitProcess(code);
  std::abort();  // exitProcess does not return; the compiler cannot see that
}

void runKelto(Platform& givenPlatform, const std::vector<std::string>& parameters,
              TextOutput* standardOutput) {
  // --json gives the reason of a failed run from its last problem line.
  ProblemScreen problems(givenPlatform.screen);
  Platform watched{givenPlatform.files, givenPlatform.system, problems, givenPlatform.keyboard};
  Platform& platform = wantsJson(parameters) ? watched : givenPlatform;
  RunState run(platform);
  run.jsonOutput = standardOutput;
  run.lastProblem = [&problems] { return problems.last(); };
  Screen& screen = platform.screen;
  setDefaults(run);
  parseCommandLine(platform, parameters, run.options);

  if (run.options.versionRequested) {
    writeTitle(screen);
    screen.setAttribute(screen.startupAttribute());
    platform.system.exitProcess(kExitDone);
  }
  // The help words always show the help: the settings give only the
  // sysop's name to the menu, so a missing KELTO.CFG is no fault here.
  const ShortText configPath = programConfigPath(run.options, run.environment);
  if (run.options.helpWords) {
    drawBanner(run);
    if (fileExists(platform.files, configPath)) {
      if (!loadProgramConfig(platform, run.log, run.options, run.environment, run.config)) {
        run.config = ProgramConfig();
      }
    }
    showHelpMenu(platform, run.config);
    endRun(run, kExitDone);
  }
  // Without KELTO_HOME the program's own directory is Kelto's only when it
  // holds KELTO.CFG: /usr/bin is no place for a log or a language file.
  if (platform.system.getEnv("KELTO_HOME").empty() &&
      !fileExists(platform.files, run.environment.programDir + "KELTO.CFG")) {
    showStatus(screen, kLightRed,
               join("!  No KELTO.CFG in ", run.environment.programDir,
                    ": set KELTO_HOME to Kelto's directory (KELTO.CFG, KELTO.MSG, kelto.log)"));
    screen.setAttribute(screen.startupAttribute());
    platform.system.exitProcess(kExitNotDone);
  }
  if (run.options.langCompile) {
    const CompileOutcome compiled =
        compileLanguageFile(platform, run.log, run.environment, run.options.langSourcePath);
    if (!compiled.error.ok()) runtimeStop(platform, compiled.error);
    // A missing source ends the run at once, without the closing lines.
    if (!compiled.sourceFound) platform.system.exitProcess(kExitNotDone);
    endRun(run, kExitDone);
  }
  if (run.options.langDump) {
    const RuntimeError dumped = dumpLanguageFile(platform, run.log, run.environment);
    if (!dumped.ok()) runtimeStop(platform, dumped);
    endRun(run, kExitDone);
  }

  drawBanner(run);
  if (run.options.helpRequested) {
    if (!loadProgramConfig(platform, run.log, run.options, run.environment, run.config)) {
      endRun(run, kExitNotDone);
    }
    reportUnknownSwitches(run);
    showHelpMenu(platform, run.config);
    endRun(run, kExitDone);
  }

  readEnvironment(run);
  if (run.options.testMode) showStatus(screen, kLightCyan, "?  Test Mode - No message");
  if (run.options.specialList) {
    showStatus(screen, kLightCyan, "?  Using specified control file...");
  }

  screen.write(join(kBullet, "  Reading program configuration: "));
  if (!loadProgramConfig(platform, run.log, run.options, run.environment, run.config)) {
    endRun(run, kExitNotDone);
  }
  reportUnknownSwitches(run);
  if (run.config.netmail && run.config.echoMail) {
    screen.setAttribute(kYellow);
    screen.writeLine(join(kBell, "!  You cannot specify EchoMessage and Netmail together!"));
    screen.setAttribute(kLightRed);
    screen.writeLine("!  You have both the NET and ECHO KeyWords defined...");
    screen.setAttribute(kLightCyan);
    screen.writeLine("!  Please check your configuration...");
    screen.setAttribute(kCyan);
    screen.writeLine("");
    endRun(run, kExitNotDone);
  }
  if (!settingsAccepted(run)) endRun(run, kExitNotDone);

  screen.write(join(kBullet, "  Reading RA config...."));
  if (!readRaConfig(platform, run.log, run.environment, run.raConfig)) {
    endRun(run, kExitNotDone);
  }

  scanAndFinish(run);
}

}  // namespace kelto
