// The netmail directory: opening a directory of 31,999 messages (the scan
// that builds the used-number bitmap) against a bare listing of the same
// directory with readdir, the least any scan must do. Also one save into
// that directory, which must not cost more than a few listings.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_support.h"
#include "fixtures/message_stores.h"
#include "msgbase/netmail/fido_msg_dir.h"
#include "platform/posix_files.h"
#include "platform/posix_system.h"

namespace kelto {
namespace {

constexpr int kMessages = 31999;

// A directory of kMessages small *.MSG files, made once for all runs.
class FullNetmailDir {
 public:
  FullNetmailDir() {
    char pattern[] = "/tmp/kelto-netmail-bench-XXXXXX";
    if (!mkdtemp(pattern)) return;
    path_ = std::string(pattern) + "/";
    if (!fixtures::writeNetmailDirectory(path_, kMessages)) path_.clear();
  }
  ~FullNetmailDir() {
    if (path_.empty()) return;
    std::string command = "rm -rf '" + path_ + "'";
    if (std::system(command.c_str()) != 0) fprintf(stderr, "cannot remove %s\n", path_.c_str());
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

FullNetmailDir& fullDir() {
  static FullNetmailDir dir;
  return dir;
}

void BM_NetmailOpenFullDirectory(benchmark::State& state) {
  if (fullDir().path().empty()) {
    state.SkipWithError("cannot make the directory");
    return;
  }
  PosixSystem system;
  for (auto _ : state) {
    // A Files of its own each time, as a run has: one that keeps the
    // listing of an earlier round would not read the directory at all.
    PosixFiles files;
    FidoMsgDir dir(files, system);
    dir.setAreaPath(fullDir().path());
    if (!dir.open().ok()) state.SkipWithError("cannot open");
    benchmark::DoNotOptimize(dir.getHighMsgNumber());
  }
}
BENCHMARK(BM_NetmailOpenFullDirectory)->Unit(benchmark::kMillisecond);

void BM_BareReaddirOfFullDirectory(benchmark::State& state) {
  if (fullDir().path().empty()) {
    state.SkipWithError("cannot make the directory");
    return;
  }
  for (auto _ : state) {
    DIR* handle = opendir(fullDir().path().c_str());
    size_t count = 0;
    while (struct dirent* entry = readdir(handle)) {
      benchmark::DoNotOptimize(entry->d_name[0]);
      ++count;
    }
    closedir(handle);
    benchmark::DoNotOptimize(count);
  }
}
BENCHMARK(BM_BareReaddirOfFullDirectory)->Unit(benchmark::kMillisecond);

// Composing and saving one report into the full directory; the saved file is
// removed again outside the timing, so every round takes the same number.
void BM_NetmailSaveIntoFullDirectory(benchmark::State& state) {
  if (fullDir().path().empty()) {
    state.SkipWithError("cannot make the directory");
    return;
  }
  PosixFiles files;
  PosixSystem system;
  FidoMsgDir dir(files, system);
  dir.setAreaPath(fullDir().path());
  if (!dir.open().ok()) {
    state.SkipWithError("cannot open");
    return;
  }
  for (auto _ : state) {
    if (!bench::saveReport(dir, MailType::kNet).ok()) state.SkipWithError("cannot save");
    state.PauseTiming();
    std::string saved = fullDir().path() + std::to_string(dir.getMsgNumber()) + ".msg";
    ::unlink(saved.c_str());
    dir.scanMessageNumbers();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_NetmailSaveIntoFullDirectory)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelto
