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

#include "detect/log_scanner.h"
#include "platform/posix_files.h"
#include "platform/testing/fake_system.h"
#include "platform/testing/scripted_keyboard.h"
#include "shared/activity_log.h"

namespace {

using namespace kelto;

class NullScreen : public Screen {
 public:
  void setAttribute(uint8_t attribute) override { attribute_ = attribute; }
  uint8_t attribute() const override { return attribute_; }
  uint8_t startupAttribute() const override { return 7; }
  void setWindow(uint8_t, uint8_t, uint8_t, uint8_t) override {}
  void clearScreen() override {}
  void write(std::string_view) override {}
  void writeLine(std::string_view) override {}
  void carriageReturn() override {}
  void clearToEndOfLine() override {}

 private:
  uint8_t attribute_ = 3;
};

class NullLog : public ActivityLog {
 public:
  void logLine(std::string_view) override {}
  void logBlankLine() override {}
  bool logWritten() const override { return false; }
};

void writeFile(const std::string& path, std::string_view bytes, uint64_t size) {
  const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
  if (fd < 0) return;
  if (::ftruncate(fd, static_cast<off_t>(size - bytes.size())) == 0)
    (void)!::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(size - bytes.size()));
  ::close(fd);
}

// The call at the end of the log: separator, on-line line, activities.
std::string callTail() {
  std::string tail = "\r\n----------  Sat 07 Oct 95, RemoteAccess 2.02\r\n"
                     "> 13:38:48  John Doe on-line at 2400 baud\r\n";
  for (int i = 0; i < 8; ++i) tail += ": 13:39:10  Download: FILE.ZIP\r\n";
  tail += "+ 13:45:00  John Doe off-line\r\n";
  return tail;
}

void BM_ScanLogOfSize(benchmark::State& state) {
  char pattern[] = "/tmp/kelto-bench-XXXXXX";
  const char* made = ::mkdtemp(pattern);
  if (made == nullptr) {
    state.SkipWithError("no scratch directory");
    return;
  }
  const std::string dir = std::string(made) + "/";
  const uint64_t size = static_cast<uint64_t>(state.range(0));
  writeFile(dir + "RA.LOG", callTail(), size);
  writeFile(dir + "VIP.CTL", "Jim Bob\r\nJohn Doe\r\n", 19);

  PosixFiles files([](char) { return std::string(); });
  testing::FakeSystem system;
  NullScreen screen;
  testing::ScriptedKeyboard keyboard;
  Platform platform{files, system, screen, keyboard};
  NullLog log;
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
