// Whole runs of Kelto over files held in memory, for the run fuzzer, the
// seed generator and show_run.
//
// An input is a list of parts. A part begins with a header line "~~~ NAME"
// at the start of the input or after an LF (the line ends in LF; a CR before
// it is dropped); its content is every byte after that line up to the LF in
// front of the next header, or to the end of the input. Bytes in front of
// the first header are ignored. The parts take effect in input order, so a
// file given after a run is there for the runs that follow (the next call in
// the BBS log, say). NAME is one of:
//
//   RUN          a run of Kelto over the files as they are at that point;
//                each line of the content (LF-ended, a CR before the LF
//                dropped) is one command-line word, so an empty content is
//                a run without parameters. At most kMaxRuns runs, a minute
//                apart; an input without a RUN part ends with one run
//                without parameters.
//   ENV          lines NAME=VALUE, set in the environment of the runs that
//                follow (an empty value blanks the variable). The
//                environment starts as RA=C:\RA.
//   KEYS         the keys waiting on the keyboard at the start of each run
//                that follows.
//   NAMED-WORK-FILES  work files get names of their own from here on, as on
//                a file system without unnamed files
//                (MemoryFiles::namedWorkFiles); the content is ignored.
//   PATH         a file with the content as its bytes, PATH as Kelto would
//                name it (C:\RA\RA.LOG, /opt/kelto/KELTO.CFG); a later part
//                of the same path replaces it.
//   PATH @N      the content written into the file PATH at byte N (decimal,
//                at most kMaxOffset), the file first filled with zeros up to
//                there: "C:\RA\CONFIG.RA @1410" followed by a length byte and
//                a path sets one field of a record.
//   PATH\        a directory (also PATH/); its parents are made too.
//
// Drive letters name directories of their own (/c for C:, MemoryFiles); the
// current directory is "/". Kelto itself is /opt/kelto/KELTO.EXE, so its
// program directory is /opt/kelto/ (KELTO.CFG, KELTO.MSG, LANG.VIP and the
// activity log live there) unless KELTO_HOME names another, and that
// directory always exists.
#ifndef KELTO_FUZZ_IN_MEMORY_RUN_H_
#define KELTO_FUZZ_IN_MEMORY_RUN_H_

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/testing/fake_system.h"
#include "platform/testing/memory_files.h"
#include "platform/testing/recording_screen.h"
#include "platform/testing/scripted_keyboard.h"

namespace kelto::fuzz {

inline constexpr size_t kMaxRuns = 4;
inline constexpr size_t kMaxOffset = 1 << 16;
inline constexpr std::string_view kPartHeader = "~~~ ";
inline constexpr std::string_view kProgramPath = "/opt/kelto/KELTO.EXE";

// A platform over `files`: a fake system (its clock moved on by the
// keyboard's delays), a recording screen and a keyboard playing `keys`.
struct MemoryPlatform {
  explicit MemoryPlatform(testing::MemoryFiles& files, std::string_view keys = {})
      : keyboard(keys), platform{files, system, screen, keyboard} {
    keyboard.attachClock(&system);
  }
  MemoryPlatform(const MemoryPlatform&) = delete;
  MemoryPlatform& operator=(const MemoryPlatform&) = delete;

  testing::FakeSystem system;
  testing::RecordingScreen screen;
  testing::ScriptedKeyboard keyboard;
  Platform platform;
};

// One run as the input sets it up.
struct RunSetup {
  size_t number = 0;  // 0 for the first run of the input
  std::vector<std::string> words;
  std::vector<std::pair<std::string, std::string>> environment;  // later ones win
  std::string keys;

  // The fake system this run starts with: Kelto's path, the environment,
  // the clock `number` minutes on.
  void setUp(testing::FakeSystem& system) const;
};

struct RunOutcome {
  int exitCode = 0;
  std::vector<std::string> screen;  // the screen's lines, the last unended one too
};

// Runs Kelto once over `files`, as a process of its own would start: the
// module-wide file and reader state as at program start, a new screen and
// keyboard. The run ends where Kelto ends its process, and with it every
// handle the run left open.
RunOutcome runKeltoInMemory(const RunSetup& setup, testing::MemoryFiles& files);

// Plays `input` over `files`, part by part, and hands every run with its
// outcome to `afterRun`.
void playInput(std::string_view input, testing::MemoryFiles& files,
               const std::function<void(const RunSetup&, const RunOutcome&)>& afterRun);

// One part of an input, for building inputs: the LF in front of the header,
// the header line for `name` and the content. An input is its parts, one
// after the other.
std::string part(std::string_view name, std::string_view content);

}  // namespace kelto::fuzz

#endif  // KELTO_FUZZ_IN_MEMORY_RUN_H_
