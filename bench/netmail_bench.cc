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
    std::string header(190, '\0');
    header.replace(0, 5, "Kelto");
    std::string bytes = header + "A stored message.\r" + '\0';
    for (int n = 1; n <= kMessages; ++n) {
      // Mixed case, as several programs would leave them.
      const char* extension = n % 3 == 0 ? ".MSG" : n % 3 == 1 ? ".msg" : ".Msg";
      std::string file = path_ + std::to_string(n) + extension;
      int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        if (fd >= 0) ::close(fd);
        path_.clear();
        return;
      }
      ::close(fd);
    }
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
  PosixFiles files;
  PosixSystem system;
  for (auto _ : state) {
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
    dir.setMailType(MailType::Net);
    dir.beginNewMessage();
    dir.setOrig(NetAddress{2, 280, 5, 1});
    dir.setDest(NetAddress{2, 280, 7, 0});
    for (int i = 0; i < 40; ++i) dir.writeLine("* Downloaded File(s): 3, a line of the report");
    dir.setFrom("Kelto");
    dir.setTo("Sysop");
    dir.setSubject("VIP Caller");
    dir.setDate("12-31-95");
    dir.setTime("23:59");
    if (!dir.saveNewMessage().ok()) state.SkipWithError("cannot save");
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
