// What the store read fuzzers share: keltomsg's commands run over a store
// held in memory, with the properties every run must keep.
#ifndef KELTO_FUZZ_KELTOMSG_DRIVE_H_
#define KELTO_FUZZ_KELTOMSG_DRIVE_H_

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "keltomsg/keltomsg.h"
#include "platform/platform.h"
#include "platform/testing/fake_system.h"
#include "platform/testing/memory_files.h"
#include "platform/testing/recording_output.h"
#include "platform/testing/recording_screen.h"
#include "platform/testing/scripted_keyboard.h"

namespace kelto::fuzzing {

// Takes up to `count` bytes from the front of `input`.
inline std::string take(std::string_view& input, size_t count) {
  count = std::min(count, input.size());
  std::string part(input.substr(0, count));
  input.remove_prefix(count);
  return part;
}

// Runs list, show (last, the first, and message `pick`), check, boards for
// a Hudson area, and show and list again as JSON, over `area` in `files` as
// keltomsg runs them, on a terminal `columns` wide. Traps when a run gives
// an exit code other than 0, 1 and 2, when a JSON line is no object, or
// when any run has changed a file.
inline void driveKeltomsg(testing::MemoryFiles& files, const std::string& area, int columns,
                          int pick) {
  testing::FakeSystem system;
  testing::RecordingScreen screen;
  testing::ScriptedKeyboard keyboard;
  Platform platform{files, system, screen, keyboard};
  const auto before = files.contents;
  const std::vector<std::vector<std::string>> commands = {
      {"list", area},
      {"show", area, "last"},
      {"show", area, "1"},
      {"show", area, std::to_string(pick)},
      {"check", area},
      {"--json", "list", area},
      {"--json", "show", area, "last"},
      {"--json", "check", area},
      {"boards", area.size() > 4 ? area.substr(4) : area},
  };
  for (const std::vector<std::string>& words : commands) {
    testing::RecordingOutput out, err;
    out.columns = columns;
    out.utf8 = columns % 2 == 0;
    const int code = runKeltomsg(platform, out, err, words);
    if (code < 0 || code > 2) __builtin_trap();
    if (words[0] == "--json") {
      size_t start = 0;
      for (size_t end; (end = out.text.find('\n', start)) != std::string::npos; start = end + 1) {
        if (out.text[start] != '{' || out.text[end - 1] != '}') __builtin_trap();
      }
      if (start != out.text.size()) __builtin_trap();
    }
  }
  if (files.contents != before) __builtin_trap();  // a reader wrote
}

}  // namespace kelto::fuzzing

#endif  // KELTO_FUZZ_KELTOMSG_DRIVE_H_
