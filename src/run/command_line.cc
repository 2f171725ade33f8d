/*
 * Turns the command words into RunOptions flags and paths. parseCommandLine first settles the jobs
 * that only the first word can name, LANG and DUMP, and otherwise walks the words in order,
 * handing those that begin with "/" or "-" to parseSwitch. Words are matched upper-cased, but
 * paths are taken from the raw word.
 */
#include "run/command_line.h"

#include <algorithm>

#include "run/screen_lines.h"
#include "shared/exit_status.h"
#include "shared/screen_colours.h"
#include "shared/text_helpers.h"

namespace kelto {
namespace {

void parseSwitch(const ShortText& raw, const ShortText& parameter, RunOptions& options) {
  // Tested ahead of the letter switch, where the N of /NOTIFY would land among the unknown
  // switches.
  if (parameter.view().substr(1) == "NOTIFY") {
    options.notifyTest = true;
    return;
  }
  // A file name is taken as typed: on Linux another case names another file.
  const ShortText rest(raw.view().substr(std::min<size_t>(2, raw.length())));
  // A lone "/" or "-" has no letter, so it becomes '\0' and is kept as an unknown switch.
  switch (parameter.length() < 2 ? '\0' : parameter[1]) {
    case 'P': options.pauseAtExit = true; break;
    case 'L': options.noLog = true; break;
    case 'T': options.testMode = true; break;
    case 'C': options.altConfigPath = rest; break;
    case 'F':
      options.controlListPath = rest;
      // /F and /D share controlListPath, so the later one sets the path; without a name it empties
      // the path and leaves the mode flags as they were.
      if (!rest.empty()) options.specialList = true;
      break;
    case 'D':
      options.controlListPath = rest;
      if (!rest.empty()) options.dualMode = true;
      break;
    case '?': options.helpRequested = true; break;
    default: options.unknownSwitches.push_back(raw); break;
  }
}

// The words that ask for the help screens, as "?" does.
bool asksForHelp(const ShortText& upper) {
  return upper == "?" || upper == "--HELP" || upper == "-H" || upper == "HELP";
}

}  // namespace

bool wantsJson(const std::vector<std::string>& parameters) {
  return std::any_of(parameters.begin(), parameters.end(),
                     [](const std::string& word) { return upperCaseAscii(word) == "--JSON"; });
}

void parseCommandLine(Platform& platform, const std::vector<std::string>& parameters,
                      RunOptions& options) {
  if (parameters.empty()) return;

  const ShortText first = upperCaseAscii(parameters[0]);
  if (first == "LANG" || first == "/LANG" || first == "-LANG") {
    options.langCompile = true;
    if (parameters.size() < 2) {
      Screen& screen = platform.screen;
      screen.setAttribute(kLightRed);
      screen.writeLine("!  No Language Textfile Name Given...");
      screen.setAttribute(kYellow);
      screen.writeLine("Syntax: KELTO LANG TextFileName");
      screen.setAttribute(screen.startupAttribute());
      platform.system.exitProcess(kExitNotDone);
    }
    options.langSourcePath = parameters[1];
    return;
  }
  if (first == "DUMP") {
    options.langDump = true;
    return;
  }

  for (const std::string& raw : parameters) {
    const ShortText parameter = upperCaseAscii(raw);
    if (asksForHelp(parameter)) {
      // Help ends the parsing: switches before it stay set, words after it are not read. "/?"
      // instead goes through parseSwitch, after which the parsing goes on and helpWords is left
      // alone.
      options.helpRequested = true;
      options.helpWords = parameter != "?";
      return;
    }
    if (parameter == "--JSON") {
      options.json = true;
      continue;
    }
    if (parameter == "--VERSION") {
      options.versionRequested = true;
      return;
    }
    if (!parameter.empty() && (parameter[0] == '/' || parameter[0] == '-')) {
      parseSwitch(raw, parameter, options);
    }
  }
}

}  // namespace kelto
