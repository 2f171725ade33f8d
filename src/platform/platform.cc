#include "platform/platform.h"

#include <cstdlib>
#include <string>

namespace kelto {

Status advanceFind(FindState* state) {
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
  result.firstErrorLine = "cannot be run here";
  return result;
}

std::string System::findProgram(std::string_view) { return {}; }

void runtimeStop(Platform& platform, uint16_t code, std::string_view place) {
  std::string text = "Runtime error " + std::to_string(code) + " at ";
  text += place;
  platform.screen.writeLine(text);
  platform.system.exitProcess(code);
  std::abort();  // exitProcess does not return
}

void runtimeStop(Platform& platform, uint16_t code, std::string_view place,
                 std::string_view path) {
  Result<std::string> host = platform.files.resolve(path);
  std::string text(place);
  text += ": ";
  text += host.ok() ? std::string_view(*host) : path;
  runtimeStop(platform, code, text);
}

}  // namespace kelto
