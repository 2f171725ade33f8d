// The platform's path lookup and directory search in netmail-sized
// directories: the cost of a name that is not in its exact case (a scan of
// the directory) against one that is (one stat per component).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/posix_files.h"

namespace kelto {
namespace {

// A directory holding `count` files 1.msg .. count.msg, removed afterwards.
class MessageDir {
 public:
  explicit MessageDir(int count) {
    char pattern[] = "/tmp/kelto-bench-XXXXXX";
    path_ = mkdtemp(pattern) ? std::string(pattern) : std::string("/tmp");
    for (int i = 1; i <= count; ++i) {
      int fd = creat((path_ + "/" + std::to_string(i) + ".msg").c_str(), 0644);
      if (fd >= 0) close(fd);
    }
  }
  ~MessageDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

void BM_ResolveExactCase(benchmark::State& state) {
  MessageDir dir(static_cast<int>(state.range(0)));
  PosixFiles files;
  std::string path = dir.path() + "/1.msg";
  for (auto _ : state) benchmark::DoNotOptimize(files.resolve(path));
}
BENCHMARK(BM_ResolveExactCase)->Arg(100)->Arg(5000);

void BM_ResolveOtherCase(benchmark::State& state) {
  MessageDir dir(static_cast<int>(state.range(0)));
  PosixFiles files;
  std::string path = dir.path() + "/1.MSG";
  for (auto _ : state) benchmark::DoNotOptimize(files.resolve(path));
}
BENCHMARK(BM_ResolveOtherCase)->Arg(100)->Arg(5000);

// Every search reads the directory: a new Files each time, as in the
// first search of a run.
void BM_FindAllMessages(benchmark::State& state) {
  MessageDir dir(static_cast<int>(state.range(0)));
  std::string pattern = dir.path() + "/*.MSG";
  for (auto _ : state) {
    PosixFiles files;
    FindState found;
    benchmark::DoNotOptimize(files.findFirst(pattern, 0x21, &found));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FindAllMessages)->Arg(100)->Arg(5000);

// The searches after the first in one run, of a directory that has not
// changed: one stat of the directory, then the names the run kept. (The
// directory is made old first: one modified in the current clock tick is
// read anew each time.)
void BM_FindAllMessagesAgain(benchmark::State& state) {
  MessageDir dir(static_cast<int>(state.range(0)));
  struct timespec old[2] = {{1000000000, 123456789}, {1000000000, 123456789}};
  utimensat(AT_FDCWD, dir.path().c_str(), old, 0);
  PosixFiles files;
  std::string pattern = dir.path() + "/*.MSG";
  for (auto _ : state) {
    FindState found;
    benchmark::DoNotOptimize(files.findFirst(pattern, 0x21, &found));
  }
  state.counters["listings"] = static_cast<double>(files.directoryListings());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FindAllMessagesAgain)->Arg(100)->Arg(5000);

// Opening a file of a remembered directory by the name in another case
// after the first time: no look at the disk but the open.
void BM_OpenOtherCaseAgain(benchmark::State& state) {
  MessageDir dir(static_cast<int>(state.range(0)));
  PosixFiles files;
  std::string path = dir.path() + "/1.MSG";
  for (auto _ : state) {
    Result<FileHandle> h = files.open(path, kModeReadDenyNone);
    if (h.ok()) files.close(*h).ignore();
  }
}
BENCHMARK(BM_OpenOtherCaseAgain)->Arg(5000);

}  // namespace
}  // namespace kelto
