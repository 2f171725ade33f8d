#include "run/command_line.h"

#include "run/screen_lines.h"
#include "shared/text_helpers.h"

namespace kelto {
namespace {

void parseSwitch(const ShortText& parameter, RunOptions& options) {
  if (parameter.length() < 2) return;
  const ShortText rest(parameter.view().substr(2));
  switch (parameter[1]) {
    case 'P':
      options.pauseAtExit = true;
      break;
    case 'L':
      options.noLog = true;
      break;
    case 'T':
      options.testMode = true;
      break;
    case 'C':
      options.altConfigPath = rest;
      break;
    case 'F':
      options.controlListPath = rest;
      if (!rest.empty()) options.specialList = true;
      break;
    case 'D':
      options.controlListPath = rest;
      if (!rest.empty()) options.dualMode = true;
      break;
    case '?':
      options.helpRequested = true;
      break;
    default:
      break;
  }
}

}  // namespace

void parseCommandLine(Platform& platform, const std::vector<std::string>& parameters,
                      RunOptions& options) {
  if (parameters.empty()) return;
  if (parameters[0] == "?") options.helpRequested = true;

  const ShortText first = upperCaseAscii(parameters[0]);
  if (first == "LANG") {
    options.langCompile = true;
    if (parameters.size() < 2) {
      Screen& screen = platform.screen;
      screen.setAttribute(kAttrError);
      screen.writeLine("!  No Language Textfile Name Given...");
      screen.setAttribute(kAttrWarning);
      screen.writeLine("Syntax: KELTO LANG TextFileName");
      screen.setAttribute(screen.startupAttribute());
      platform.system.exitProcess(0);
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
    if (parameter == "?") {
      options.helpRequested = true;
      return;
    }
    if (!parameter.empty() && (parameter[0] == '/' || parameter[0] == '-')) {
      parseSwitch(parameter, options);
    }
  }
}

}  // namespace kelto
