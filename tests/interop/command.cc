/*
 * Joins the words into one shell command line, runs it through popen and collects its output and
 * exit code; a separate function picks the kelto to run.
 */
#include "interop/command.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

namespace kelto::testing {
namespace {

std::string shellQuoted(const std::string& text) {
  std::string result = "'";
  // A quote inside the text closes the string, adds an escaped quote and reopens it: it's becomes
  // 'it'\''s'.
  for (char c : text) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return result + "'";
}

}  // namespace

CommandRun runCommand(const std::vector<std::string>& words,
                      const std::vector<std::string>& environment) {
  std::string command;
  if (!environment.empty()) {
    command = "env";
    for (const std::string& setting : environment) command += " " + shellQuoted(setting);
    command += " ";
  }
  for (const std::string& word : words) command += shellQuoted(word) + " ";
  command += "</dev/null 2>&1";
  CommandRun result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
  const int status = ::pclose(pipe);
  // The status is the shell's, so a program it cannot find gives 127, not -1. Signal 9 gives 137.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

std::string keltoUnderTest() {
  const char* other = std::getenv("KELTO_INTEROP_KELTO");
  // A variable that is set but empty counts as unset.
  return other != nullptr && *other != '\0' ? other : KELTO_EXE;
}

}  // namespace kelto::testing
