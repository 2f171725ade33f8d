// Runs Kelto over files held in memory, every one of them from the input:
// KELTO.CFG, CONFIG.RA, the BBS log, VIP.CTL and the special lists,
// USERSIDX.BBS, the template KELTO.MSG, LANG.VIP, a language source, the
// message base the report goes to, the environment, the keys and the command
// lines of up to four runs (LANG and DUMP among them). The layout of an input
// is in in_memory_run.h; fuzz/corpus/run_fuzzer holds one seed per kind of
// run.
//
// Besides the sanitizers, every run is checked for an ending a sysop could
// not explain:
// - it ends where Kelto ends its process, with exit code 0 (done) or 1 (not
//   done), or with the code of the "Runtime error" line it showed last;
// - it leaves no file under a name of the system's making (a work file of a
//   save or of the activity log) behind;
// - a report it shows as saved ("Message #N Saved...") has a number above 0
//   and is message N of the store its configuration names, with its whole
//   text up to the footer (checked for templates of up to 40 lines, whose
//   reports fit every store); no run of the input is given a number of that
//   store twice. The flag --no-read-back (libFuzzer passes over flags that
//   begin with "--") leaves these read-back checks out.
#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "in_memory_run.h"
#include "msgbase/message_base.h"
#include "report/report_target.h"
#include "run/command_line.h"
#include "run/config_lines.h"
#include "run/run_driver.h"
#include "shared/exit_status.h"

namespace {

using namespace kelto;

bool gReadBack = true;

[[noreturn]] void fail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "run_fuzzer: %s: %.*s\n", what, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

// The number of the report a run showed as saved, if it showed one: the
// whole line is "<254>  Message #N Saved..." (a caller's name shown on a
// line of its own cannot make one).
std::optional<int32_t> savedNumber(const fuzz::RunOutcome& outcome) {
  constexpr std::string_view kSaved = "\xFE  Message #";
  constexpr std::string_view kEnd = " Saved...";
  for (const std::string& line : outcome.screen) {
    const std::string_view text = line;
    if (text.size() <= kSaved.size() + kEnd.size() || text.substr(0, kSaved.size()) != kSaved ||
        text.substr(text.size() - kEnd.size()) != kEnd) {
      continue;
    }
    const std::string_view digits =
        text.substr(kSaved.size(), text.size() - kSaved.size() - kEnd.size());
    int32_t number = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error == std::errc() && end == digits.data() + digits.size()) return number;
  }
  return std::nullopt;
}

constexpr std::string_view kFooter = "Created By: Kelto 1.03";
constexpr size_t kLongTemplate = 40;

// The lines of the template, counted by their CRs or LFs, whichever are
// more.
size_t templateLines(Files& files, const ShortText& path) {
  Result<FileHandle> handle = files.open(path, kModeReadDenyNone);
  if (!handle.ok()) return 0;
  size_t crs = 0;
  size_t lfs = 0;
  char buffer[1024];
  for (Result<uint32_t> got = files.read(*handle, buffer, sizeof buffer); got.ok() && *got > 0;
       got = files.read(*handle, buffer, sizeof buffer)) {
    for (uint32_t i = 0; i < *got; ++i) {
      crs += buffer[i] == '\r';
      lfs += buffer[i] == '\n';
    }
  }
  files.close(*handle).ignore();
  return std::max(crs, lfs) + 1;
}

// Checks the report saved as `number` in the store the run's configuration
// names, read as the run driver reads it, on a copy of the files (a store
// may create itself when it opens); returns that store's area id.
std::string checkSaved(const fuzz::RunSetup& setup, int32_t number,
                       const testing::MemoryFiles& runFiles) {
  testing::MemoryFiles files = runFiles.copy();
  fuzz::MemoryPlatform reader(files);
  setup.setUp(reader.system);
  RunState run(reader.platform);
  setDefaults(run);
  parseCommandLine(run.platform, setup.words, run.options);
  if (!loadProgramConfig(run.platform, run.log, run.options, run.environment, run.config)) {
    fail("saved a report without a configuration", "");
  }
  const ReportTarget target = reportTarget(run.options, run.environment, run.config);
  const ShortText& area = target.areaId;
  std::unique_ptr<MessageBase> base;
  if (!openMessageBase(run.platform, base, area)) {
    fail("the store of a saved report does not open", area);
  }
  const std::string saved = area.str() + " #" + std::to_string(number);
  if (number < 1) fail("a report saved under a number below 1", saved);
  base->seekFirst(number);
  if (!base->seekFound() || base->getMsgNumber() != number) {
    fail("the report shown as saved is not in its store", saved);
  }
  if (templateLines(files, target.templatePath) <= kLongTemplate) {
    base->readHeader();
    base->loadText();
    bool footer = false;
    for (int lines = 0; lines < 10000 && !footer && !base->endOfText(); ++lines) {
      footer = base->readLine(255).view().find(kFooter) != std::string_view::npos;
    }
    if (!footer) fail("the report shown as saved has lost its end", saved);
  }
  closeMessageBase(base);
  return area.str();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  for (int i = 1; i < *argc; ++i) {
    if (std::string_view((*argv)[i]) == "--no-read-back") gReadBack = false;
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  testing::MemoryFiles files;
  std::set<std::pair<std::string, int32_t>> saved;
  auto check = [&](const fuzz::RunSetup& setup, const fuzz::RunOutcome& outcome) {
    constexpr std::string_view kStop = "Runtime error ";
    const std::string last = outcome.screen.empty() ? std::string() : outcome.screen.back();
    if (last.rfind(kStop, 0) == 0) {
      const std::string stop = std::string(kStop) + std::to_string(outcome.exitCode) + " at ";
      if (last.rfind(stop, 0) != 0) fail("a runtime error line with another exit code", last);
    } else if (outcome.exitCode != kExitDone && outcome.exitCode != kExitNotDone) {
      fail("an exit code that is neither done, not done nor a runtime error",
           std::to_string(outcome.exitCode));
    }
    for (const std::string& left : files.workFilesLeft()) fail("work file left behind", left);
    if (!gReadBack) return;
    if (const std::optional<int32_t> number = savedNumber(outcome)) {
      const std::string area = checkSaved(setup, *number, files);
      if (!saved.emplace(area, *number).second) {
        fail("a message number given twice", area + " #" + std::to_string(*number));
      }
    }
  };
  fuzz::playInput(std::string_view(reinterpret_cast<const char*>(data), size), files, check);
  return 0;
}
