/*
 * Runs the sysop's NOTIFY command and checks it in test mode. runNotifyCommand and
 * checkNotifyCommand both run it through runWith, which adds the program directory, the event's
 * environment, the text for standard input and the time limit. A result that did not succeed is
 * worded by failureWords, then shown and logged by showWarning. checkNotifyCommand first looks the
 * program up by its firstCommandWord, and runs the command only when the notify test was asked
 * for.
 */
#include "run/notify_call.h"

#include "report/report_target.h"
#include "run/screen_lines.h"
#include "shared/screen_colours.h"
#include "shared/trim.h"

namespace kelto {
namespace {

void showWarning(RunState& run, const std::string& text) {
  Screen& screen = run.platform.screen;
  screen.setAttribute(kYellow);
  screen.writeLine("!  " + text);
  screen.setAttribute(kCyan);
  run.log.logLine(text);
}

// What became of a command that did not succeed, in a few words.
std::string failureWords(const CommandResult& result, uint32_t seconds) {
  // The order of the tests matters: a command that did not start has no ending to tell of, and the
  // time limit is named ahead of a signal. Status 3 with the error line "no route" gives "exit
  // status 3: no route".
  std::string words;
  if (!result.started) {
    words = "it could not be run";
  } else if (result.timedOut) {
    words = "ended after NOTIFYWAIT=" + std::to_string(seconds) + " seconds";
  } else if (result.signal != 0) {
    words = "ended by signal " + std::to_string(result.signal);
  } else {
    words = "exit status " + std::to_string(result.exitStatus);
  }
  if (!result.firstErrorLine.empty()) words += ": " + result.firstErrorLine;
  return words;
}

// The host directory the command runs in: the program directory.
std::string commandDirectory(RunState& run) {
  // When the directory cannot be resolved, its path is passed on as the run environment holds it,
  // instead of failing here.
  const Result<std::string> directory = run.platform.files.resolve(run.environment.programDir);
  return directory.ok() ? *directory : run.environment.programDir.str();
}

CommandResult runWith(RunState& run, const CallEvent& event, const std::string& text) {
  CommandRequest request;
  request.commandLine = run.config.notify.str();
  request.workingDir = commandDirectory(run);
  request.environment = eventEnvironment(event);
  request.input = text;
  // The setting is in seconds and the request in milliseconds: 30 becomes 30000.
  request.timeLimitMs = run.config.notifyWaitSeconds * 1000;
  return run.platform.system.runCommand(request);
}

}  // namespace

std::string firstCommandWord(std::string_view commandLine) {
  std::string word;
  size_t i = 0;
  while (i < commandLine.size() && (commandLine[i] == ' ' || commandLine[i] == '\t')) ++i;
  char quote = 0;
  for (; i < commandLine.size(); ++i) {
    const char c = commandLine[i];
    // Inside quotes, blanks and shell operators are part of the word, and only the same quote
    // character ends them: "/opt/my tools/send" -q gives /opt/my tools/send. A quote left open
    // runs to the end of the line.
    if (quote != 0) {
      if (c == quote) {
        quote = 0;
      } else {
        word += c;
      }
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == ' ' || c == '\t' || c == ';' || c == '|' || c == '&' || c == '<' || c == '>') {
      break;
    } else {
      word += c;
    }
  }
  return word;
}

bool runNotifyCommand(RunState& run, const CallEvent& event, const std::string& text) {
  // A blank setting counts as success, so callers need no check of their own.
  if (trimBlanksAndControls(run.config.notify.view()).empty()) return true;
  const CommandResult result = runWith(run, event, text);
  if (result.succeeded()) {
    run.platform.screen.writeLine(std::string(kBullet) + "  NOTIFY command run");
    run.log.logLine("NOTIFY command run");
    return true;
  }
  showWarning(run,
              "NOTIFY command failed (" + failureWords(result, run.config.notifyWaitSeconds) + ")");
  return false;
}

bool checkNotifyCommand(RunState& run) {
  Screen& screen = run.platform.screen;
  const std::string commandLine = run.config.notify.str();
  if (trimBlanksAndControls(commandLine).empty()) {
    if (run.options.notifyTest) showWarning(run, "NOTIFY is not set: there is nothing to test");
    // A missing command is a failure only when the notify test was asked for.
    return !run.options.notifyTest;
  }
  screen.writeLine(std::string(kBullet) + "  NOTIFY: " + commandLine);
  const std::string word = firstCommandWord(commandLine);
  // A relative path is the program directory's, where the command runs.
  std::string program = word;
  // With the directory /bbs/kelto, bin/send becomes /bbs/kelto/bin/send, while a bare name such as
  // send is passed on as it stands. A slash was found, so the word is not empty and word[0] is
  // valid.
  if (word.find('/') != std::string::npos && word[0] != '/') {
    std::string directory = commandDirectory(run);
    if (!directory.empty() && directory.back() != '/') directory += '/';
    program = directory + word;
  }
  if (run.platform.system.findProgram(program).empty()) {
    Screen& s = run.platform.screen;
    s.setAttribute(kLightRed);
    s.writeLine("!  Check NOTIFY: " + word + " is not a program that can be run");
    s.setAttribute(kCyan);
    run.log.logLine("Check NOTIFY: " + word + " is not a program that can be run");
    return false;
  }
  screen.writeLine(std::string(kBullet) +
                   "  Check NOTIFY: ok (it is given the report's text on standard input and "
                   "KELTO_CALLER, KELTO_SUBJECT, KELTO_TO, KELTO_FROM, KELTO_STORE, KELTO_AREA, "
                   "KELTO_NUMBER, KELTO_NODE, KELTO_CALL_START, KELTO_CALL_END, KELTO_ENDING, "
                   "KELTO_SYSTEM and KELTO_EVENT; at most " +
                   std::to_string(run.config.notifyWaitSeconds) + " seconds)");
  if (!run.options.notifyTest) return true;

  CallEvent event = callFacts(run.platform.system, run.session, run.environment.nodeId.view(),
                              run.config.systemName.view());
  // The session may hold no caller in a test, so a sample name fills the event.
  if (event.caller.empty()) event.caller = "Test Caller";
  const ReportTarget target = reportTarget(run.options, run.environment, run.config);
  event.subject = utf8FromCp437(target.subject.view());
  event.to = utf8FromCp437(target.addressee.view());
  event.from = utf8FromCp437(target.sender.view());
  const auto [store, area] = storeAndArea(target.areaId.view());
  event.store = store;
  event.area = utf8FromCp437(area);
  event.test = true;
  const std::string text = "A test of Kelto's NOTIFY command: no report was posted.\n";
  const CommandResult result = runWith(run, event, text);
  if (result.succeeded()) {
    screen.writeLine(std::string(kBullet) + "  NOTIFY test event sent");
    run.log.logLine("NOTIFY test event sent");
    return true;
  }
  showWarning(run,
              "NOTIFY command failed (" + failureWords(result, run.config.notifyWaitSeconds) + ")");
  return false;
}

}  // namespace kelto
