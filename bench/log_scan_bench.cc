// The log scanner reads only the tail of the BBS log: its time stays flat
// from a 1 KB log to one of several gigabytes. The logs are sparse files
// (all hole but the call at the end).
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>

#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include "detect/log_scanner.h"
#include "fixtures/message_stores.h"
#include "platform/posix_files.h"
#include "platform/testing/fake_system.h"
#include "platform/testing/scripted_keyboard.h"

namespace {

using namespace kelto;

void BM_ScanLogOfSize(benchmark::State& state) {
  char pattern[] = "/tmp/kelto-bench-XXXXXX";
  const char* made = ::mkdtemp(pattern);
  if (made == nullptr) {
    state.SkipWithError("no scratch directory");
    return;
  }
  const std::string dir = std::string(made) + "/";
  const uint64_t size = static_cast<uint64_t>(state.range(0));
  if (!fixtures::writeSparseLog(dir + "RA.LOG", size, fixtures::callAtEndOfLog()) ||
      !fixtures::writeSparseLog(dir + "VIP.CTL", 19, "Jim Bob\r\nJohn Doe\r\n")) {
    state.SkipWithError("cannot write the log");
    return;
  }

  PosixFiles files([](char) { return std::string(); });
  testing::FakeSystem system;
  bench::NullScreen screen;
  testing::ScriptedKeyboard keyboard;
  Platform platform{files, system, screen, keyboard};
  bench::NullLog log;
  RunEnvironment environment;
  environment.raDir = dir;
  ProgramConfig config;
  RaConfig raConfig;
  raConfig.logPath = dir + "RA.LOG";
  raConfig.userIndexDir = dir;  // no index: every name counts as known

  for (auto _ : state) {
    RunOptions options;
    CallerSession session;
    const bool ok = scanRaLog(platform, log, options, environment, config, raConfig, session);
    if (!ok || !session.isVip) state.SkipWithError("the scan did not find the call");
    benchmark::DoNotOptimize(session.linesRead);
  }
  state.SetLabel(std::to_string(size >> 10) + " KiB log");
  ::unlink((dir + "RA.LOG").c_str());
  ::unlink((dir + "VIP.CTL").c_str());
  ::rmdir(made);
}

BENCHMARK(BM_ScanLogOfSize)
    ->Arg(1 << 10)
    ->Arg(1 << 20)
    ->Arg(int64_t{1} << 30)
    ->Arg(int64_t{6} << 30);

}  // namespace
