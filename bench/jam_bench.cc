// The cost of saving one message into a JAM area: an empty area against one
// of a million messages. A save appends and takes its numbers from the file
// sizes, so the two should cost the same.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "bench/bench_support.h"
#include "fixtures/message_stores.h"
#include "msgbase/jam/jam_base.h"
#include "platform/posix_files.h"
#include "platform/posix_system.h"
#include "platform/testing/recording_screen.h"
#include "platform/testing/scripted_keyboard.h"

namespace kelto {
namespace {

void BM_JamSaveNewMessage(benchmark::State& state) {
  char pattern[] = "/tmp/kelto-jam-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    state.SkipWithError("no scratch directory");
    return;
  }
  const std::string dir = pattern;
  const std::string area = dir + "/AREA";
  if (!fixtures::writeJamArea(area, static_cast<uint32_t>(state.range(0)))) {
    state.SkipWithError("cannot write the area");
    return;
  }

  PosixFiles files;
  PosixSystem system;
  testing::RecordingScreen screen;
  testing::ScriptedKeyboard keyboard;
  Platform platform{files, system, screen, keyboard};
  auto base = JamBase::create(platform);
  base->setAreaPath(ShortText(area));
  if (!base->open().ok()) {
    state.SkipWithError("area does not open");
    return;
  }
  for (auto _ : state) {
    if (!bench::saveReport(*base, MailType::kLocal).ok()) {
      state.SkipWithError("save failed");
      break;
    }
  }
  state.counters["high"] = base->getMsgNumber();
  base.reset();
  for (const char* ext : {".jhr", ".jdt", ".jdx", ".jlr"}) std::remove((area + ext).c_str());
  ::rmdir(dir.c_str());
}
BENCHMARK(BM_JamSaveNewMessage)->Arg(0)->Arg(1000000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kelto
