/*
 * Holds what the platform interfaces share: the step of a directory search, the default answers of
 * System, and the stop that shows a failure and ends the process.
 */
#include "platform/platform.h"

#include <cstdlib>
#include <string>

namespace kelto {

Status advanceFind(FindState* state) {
  // A `next` of 0 means no entry was found yet. With three entries, 3 stands for the last; the
  // step after it sets 4, so current() gives null and later steps fail too.
  if (state->next == 0 || state->next >= state->entries.size()) {
    state->next = state->entries.size() + 1;
    return Status(errc::kNoMoreFiles);
  }
  ++state->next;
  return Status();
}

int32_t System::utcOffsetMinutes(const ClockReading&) { return 0; }

CommandResult System::runCommand(const CommandRequest&) {
  CommandResult result;
  // `started` keeps its default false, so succeeded() is false as well.
  result.firstErrorLine = "cannot be run here";
  return result;
}

std::string System::findProgram(std::string_view) { return {}; }

std::string runtimeErrorText(Files& files, const RuntimeError& error) {
  std::string text = "Runtime error " + std::to_string(error.code) + " at " + error.place;
  if (!error.path.empty()) {
    Result<std::string> host = files.resolve(error.path);
    text += ": ";
    // An unresolved path must not hide the original failure.
    text += host.ok() ? *host : error.path;
  }
  return text;
}

void runtimeStop(Platform& platform, const RuntimeError& error) {
  platform.screen.writeLine(runtimeErrorText(platform.files, error));
  platform.system.exitProcess(error.code);
  std::abort();  // exitProcess does not return
}

void runtimeStop(Platform& platform, uint16_t code, std::string_view place) {
  runtimeStop(platform, RuntimeError{code, std::string(place), {}});
}

void runtimeStop(Platform& platform, uint16_t code, std::string_view place, std::string_view path) {
  runtimeStop(platform, RuntimeError{code, std::string(place), std::string(path)});
}

}  // namespace kelto
