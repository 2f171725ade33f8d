// What a caller-detection test needs: the test platform (real files in a
// scratch directory behind a layer that counts calls and fails them on
// demand, a recording screen), a recording activity log, and the run-wide
// records the scanner reads.
#ifndef KELTO_TESTS_DETECT_DETECT_HARNESS_H_
#define KELTO_TESTS_DETECT_DETECT_HARNESS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/testing/test_platform.h"
#include "shared/activity_log.h"
#include "shared/caller_session.h"
#include "shared/run_records.h"
#include "support/recording_log.h"
#include "support/scratch_dir.h"

namespace kelto::testing {

// A scratch BBS directory (dir.path() + "ra/") with USERSIDX.BBS, VIP.CTL and
// RA.LOG written on demand, and the records the scanner reads set to match.
struct DetectHarness {
  DetectHarness();

  // Writes ra/RA.LOG from lines with CR LF ends.
  void writeLog(const std::vector<std::string>& lines) const;
  void writeRaFile(std::string_view name, std::string_view bytes) const;
  // ra/USERSIDX.BBS holding the names (one record each).
  void writeUserIndex(const std::vector<std::string>& names) const;
  // ra/VIP.CTL from lines with CR LF ends.
  void writeVipList(const std::vector<std::string>& lines) const;

  bool scan();  // scanRaLog with the records below

  // Opens minus closes of the file `name` so far.
  int openHandles(std::string_view name) const;

  ScratchDir dir;
  TestPlatform test;
  FaultyFiles& files = test.files;
  RecordingScreen& screen = test.screen;
  Platform& platform = test.platform;
  RecordingLog log;

  RunOptions options;
  RunEnvironment environment;
  ProgramConfig config;
  RaConfig raConfig;
  CallerSession session;
  RuntimeError readError;  // a read after an open that failed (scan, lookups)
};

// The first completed screen line that contains `part`; nullptr when none.
const ScreenLine* findLine(const RecordingScreen& screen, std::string_view part);
// How many completed screen lines contain `part`.
size_t countLines(const RecordingScreen& screen, std::string_view part);

// A standard-form log line: mark, blank, the time, two blanks, the text.
std::string raLine(std::string_view time, std::string_view text, char mark = '>');

}  // namespace kelto::testing

#endif  // KELTO_TESTS_DETECT_DETECT_HARNESS_H_
