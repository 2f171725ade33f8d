// The Hudson base: one save (one text block, with its export entry) into an
// empty base and into one that already holds 60,000 messages. A save appends at the ends of the
// files and rewrites the 406-byte info record, so its time must not grow with the base.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "fixtures/hudson_base.h"
#include "msgbase/hudson/hudson_base.h"
#include "platform/posix_files.h"
#include "platform/posix_system.h"

namespace kelto {
namespace {

class HudsonBenchDir {
 public:
  HudsonBenchDir() {
    char pattern[] = "/tmp/kelto-hudson-bench-XXXXXX";
    path_ = mkdtemp(pattern) ? std::string(pattern) + "/" : std::string("/tmp/");
  }
  ~HudsonBenchDir() {
    std::string command = "rm -rf '" + path_ + "'";
    if (std::system(command.c_str()) != 0) fprintf(stderr, "cannot remove %s\n", path_.c_str());
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

void BM_HudsonSaveNewMessage(benchmark::State& state) {
  HudsonBenchDir dir;
  const auto existing = static_cast<size_t>(state.range(0));
  std::vector<fixtures::HudsonMessage> messages(existing);
  for (size_t i = 0; i < existing; ++i) {
    messages[i].board = static_cast<uint8_t>(1 + i % 200);
    messages[i].body = "An older message of a few words.\r";
  }
  if (!fixtures::writeHudsonBase(dir.path(), messages)) {
    state.SkipWithError("cannot write the base");
    return;
  }
  PosixFiles files;
  PosixSystem system;
  auto base = HudsonBase::create(files, system);
  base->setAreaPath("001" + dir.path());
  if (!base->open().ok()) {
    state.SkipWithError("cannot open the base");
    return;
  }
  for (auto _ : state) {
    if (!bench::saveReport(*base, MailType::kLocal).ok()) {
      state.SkipWithError("save failed");
      break;
    }
  }
  state.counters["existing"] = static_cast<double>(existing);
}
// A fixed number of saves keeps the numbers (16-bit) and text blocks (65280
// at most) of the full base within range.
BENCHMARK(BM_HudsonSaveNewMessage)
    ->Arg(0)
    ->Arg(60000)
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kelto
