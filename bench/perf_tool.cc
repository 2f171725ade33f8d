// The measurements behind bench/run, each printed as numbers on one line:
//
//   kelto_perf fixtures <scratch> <kelto> <sample tree>
//       builds every fixture of the table in <scratch> (layout below)
//   kelto_perf scan <log> <repetitions>
//       scans the log for its last call in this process:
//       "<median ns> <bytes read from the log> <bytes of the blocks that
//       hold the call's lines>"
//   kelto_perf save <area id> <repetitions>
//       opens the store, saves a report, closes it: "<median ns>"; a
//       netmail message is removed again after each round, untimed
//   kelto_perf time <repetitions> [--remove <file> | --empty <file>] <program> [arguments]
//       [-- <program> ...]
//       runs the programs in turn (standard input and output on /dev/null),
//       one line each: "<median ns> <largest peak memory, KiB>"; --remove
//       takes <file> away before each run of the first program, untimed;
//       --empty makes it empty instead (Kelto's reported.dat, so that every
//       run reports its call anew, with the file there as it is on a BBS
//       after its first report)
//
// Fixture layout: logs/<1k|1m|100m|4g>/RA.LOG (sparse, a few lines and the
// call at the end) with VIP.CTL; hudson-<n>/, jam-<n>/area, netmail-<n>/ for the store sizes
// of the table; run-hudson/, run-jam/, run-netmail/: BBS trees whose
// KELTO.CFG posts into hudson-10000, jam-100000 and netmail-1000.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "detect/log_scanner.h"
#include "fixtures/bbs_tree.h"
#include "fixtures/host_files.h"
#include "fixtures/hudson_base.h"
#include "fixtures/message_stores.h"
#include "msgbase/message_base.h"
#include "platform/posix_files.h"
#include "platform/posix_system.h"
#include "platform/testing/files_wrapper.h"
#include "platform/testing/scripted_keyboard.h"

namespace kelto::bench {
namespace {

constexpr uint32_t kScanBlockSize = 1024;

int64_t nowNs() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

int64_t median(std::vector<int64_t> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

bool fail(const std::string& what) {
  std::fprintf(stderr, "kelto_perf: %s\n", what.c_str());
  return false;
}

// ---- fixtures -------------------------------------------------------------

const std::vector<std::pair<std::string, uint64_t>> kLogs = {
    {"1k", 1024}, {"1m", 1 << 20}, {"100m", 100 << 20}, {"4g", uint64_t{4} << 30}};

bool makeHudson(const std::string& dir, size_t messages) {
  fixtures::makeDirectories(dir);
  std::vector<fixtures::HudsonMessage> table(messages);
  for (size_t i = 0; i < messages; ++i) {
    table[i].board = static_cast<uint8_t>(1 + i % 200);
    table[i].body = "An older message of a few words.\r";
  }
  return fixtures::writeHudsonBase(dir, table) || fail("cannot write " + dir);
}

// A BBS tree from the sample whose KELTO.CFG posts with `settings`.
bool makeRunTree(const std::string& root, const std::string& kelto, const std::string& sample,
                 const std::vector<std::string>& settings) {
  fixtures::BbsTree tree(root, kelto);
  tree.installSample(sample);
  std::vector<std::string> config = {"SYSOP=Sam Sysop", "SYSTEM=Lakeside BBS"};
  config.insert(config.end(), settings.begin(), settings.end());
  tree.writeProgramConfig(config);
  fixtures::RunOutcome compiled =
      tree.run({.args = {"LANG", sample + "/../LANGUAGE.TXT"}, .workingDir = tree.programDir()});
  return compiled.exitCode == 0 || fail("cannot compile the language file in " + root);
}

// The lines of earlier calls before the last one: a log ends with more lines
// than `tail -n 20` asks for, so that tail, too, reads only its end.
std::string earlierLines() {
  std::string lines;
  for (int i = 10; i < 20; ++i) lines += ": 11:" + std::to_string(i) + ":00  Browsing files\r\n";
  return lines;
}

bool makeFixtures(std::string scratch, const std::string& kelto, const std::string& sample) {
  if (scratch.back() != '/') scratch += '/';
  for (const auto& [name, size] : kLogs) {
    const std::string dir = scratch + "logs/" + name + "/";
    fixtures::makeDirectories(dir);
    if (!fixtures::writeSparseLog(dir + "RA.LOG", size,
                                  earlierLines() + fixtures::callAtEndOfLog()))
      return fail("cannot write " + dir + "RA.LOG");
    if (!fixtures::writeSparseLog(dir + "VIP.CTL", 19, "Jim Bob\r\nJohn Doe\r\n"))
      return fail("cannot write " + dir + "VIP.CTL");
  }
  for (size_t n : {0, 10000, 60000}) {
    if (!makeHudson(scratch + "hudson-" + std::to_string(n) + "/", n)) return false;
  }
  for (uint32_t n : {0u, 100000u, 1000000u}) {
    const std::string dir = scratch + "jam-" + std::to_string(n) + "/";
    fixtures::makeDirectories(dir);
    if (!fixtures::writeJamArea(dir + "area", n)) return fail("cannot write " + dir);
  }
  for (uint32_t n : {0u, 1000u, 31999u}) {
    const std::string dir = scratch + "netmail-" + std::to_string(n) + "/";
    if (!fixtures::writeNetmailDirectory(dir, n)) return fail("cannot write " + dir);
  }
  return makeRunTree(scratch + "run-hudson", kelto, sample,
                     {"BASETYPE=H", "BOARD=001", "MSGBASE=" + scratch + "hudson-10000/"}) &&
         makeRunTree(scratch + "run-jam", kelto, sample,
                     {"BASETYPE=J", "MSGBASE=" + scratch + "jam-100000/area"}) &&
         makeRunTree(scratch + "run-netmail", kelto, sample,
                     {"NET", "MAILPATH=" + scratch + "netmail-1000/", "FROMNODE=2:280/5",
                      "TONODE=2:280/7"});
}

// ---- the log scan ---------------------------------------------------------

// Counts the bytes read through handles opened on one path.
class CountingFiles : public testing::FilesWrapper {
 public:
  CountingFiles(Files& target, std::string path) : FilesWrapper(target), path_(std::move(path)) {}
  Result<FileHandle> open(std::string_view path, uint8_t mode) override {
    Result<FileHandle> opened = FilesWrapper::open(path, mode);
    if (opened.ok() && path == path_) handle_ = *opened;
    return opened;
  }
  Result<uint32_t> read(FileHandle handle, void* buffer, uint32_t count) override {
    Result<uint32_t> got = FilesWrapper::read(handle, buffer, count);
    if (got.ok() && handle == handle_) bytes_ += *got;
    return got;
  }
  uint64_t bytes() const { return bytes_; }
  void restart() {
    bytes_ = 0;
    handle_ = kNoHandle;
  }

 private:
  std::string path_;
  FileHandle handle_ = kNoHandle;
  uint64_t bytes_ = 0;
};

bool scan(const std::string& logPath, int repetitions) {
  const std::string dir = logPath.substr(0, logPath.rfind('/') + 1);
  PosixFiles posix([](char) { return std::string(); });
  CountingFiles files(posix, logPath);
  PosixSystem system;
  NullScreen screen;
  testing::ScriptedKeyboard keyboard;
  Platform platform{files, system, screen, keyboard};
  NullLog log;
  RunEnvironment environment;
  environment.raDir = dir;
  ProgramConfig config;
  RaConfig raConfig;
  raConfig.logPath = logPath;
  raConfig.userIndexDir = dir;  // no index: every name counts as known

  std::vector<int64_t> times;
  uint64_t bytes = 0;
  for (int i = 0; i < repetitions; ++i) {
    RunOptions options;
    CallerSession session;
    files.restart();
    const int64_t start = nowNs();
    const bool ok = scanRaLog(platform, log, options, environment, config, raConfig, session);
    times.push_back(nowNs() - start);
    if (!ok || !session.isVip) return fail("the scan of " + logPath + " did not find the call");
    bytes = files.bytes();
  }
  // The call's lines, and the line end before them that the reader must
  // meet to know where they begin, from the end of the file.
  Result<FileHandle> handle = posix.open(logPath, kModeReadDenyNone);
  Result<uint64_t> size = handle.ok() ? posix.size(*handle) : Result<uint64_t>(handle.status());
  if (handle.ok()) posix.close(*handle).ignore();
  if (!size.ok()) return fail("cannot read the size of " + logPath);
  const uint64_t callBytes = std::min<uint64_t>(*size, fixtures::callAtEndOfLog().size());
  const uint64_t blocks = (callBytes + kScanBlockSize - 1) / kScanBlockSize;
  std::printf("%lld %llu %llu\n", static_cast<long long>(median(times)),
              static_cast<unsigned long long>(bytes),
              static_cast<unsigned long long>(std::min<uint64_t>(*size, blocks * kScanBlockSize)));
  return true;
}

// ---- a save ---------------------------------------------------------------

bool save(const std::string& areaId, int repetitions) {
  PosixFiles files;
  PosixSystem system;
  NullScreen screen;
  testing::ScriptedKeyboard keyboard;
  Platform platform{files, system, screen, keyboard};
  const char kind = areaId.empty() ? ' ' : static_cast<char>(areaId[0] & ~0x20);
  const MailType type = kind == 'F' ? MailType::kNet : MailType::kLocal;
  std::vector<int64_t> times;
  for (int i = 0; i < repetitions; ++i) {
    std::unique_ptr<MessageBase> base;
    const int64_t start = nowNs();
    if (!openMessageBase(platform, base, ShortText(areaId))) return fail("cannot open " + areaId);
    if (!saveReport(*base, type).ok()) return fail("cannot save into " + areaId);
    const int32_t number = base->getMsgNumber();
    closeMessageBase(base);
    times.push_back(nowNs() - start);
    if (kind == 'F') {
      const std::string saved = areaId.substr(1) + std::to_string(number) + ".msg";
      if (::unlink(saved.c_str()) != 0) return fail("cannot remove " + saved);
    }
  }
  std::printf("%lld\n", static_cast<long long>(median(times)));
  return true;
}

// ---- programs -------------------------------------------------------------

// Runs `argv` once with standard input and output on /dev/null; false when it
// cannot be run or does not end with 0.
bool runOnce(char** argv, int64_t* ns, long* peakKiB) {
  const int64_t start = nowNs();
  pid_t pid = fork();
  if (pid < 0) return fail("cannot fork");
  if (pid == 0) {
    int null = ::open("/dev/null", O_RDWR);
    if (null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0) _exit(126);
    execvp(argv[0], argv);
    _exit(127);
  }
  int status = 0;
  struct rusage usage = {};
  if (wait4(pid, &status, 0, &usage) != pid) return fail("cannot wait for the program");
  *ns = nowNs() - start;
  *peakKiB = usage.ru_maxrss;
  return (WIFEXITED(status) && WEXITSTATUS(status) == 0) ||
         fail(std::string(argv[0]) + " did not end with 0");
}

// The programs of `argv` (separated by "--") take turns, so that a change in
// the machine's load falls on all of them alike.
bool timePrograms(int repetitions, int argc, char** argv) {
  std::string removed;
  bool emptied = false;
  if (argc >= 3 && (std::string(argv[0]) == "--remove" || std::string(argv[0]) == "--empty")) {
    emptied = std::string(argv[0]) == "--empty";
    removed = argv[1];
    argc -= 2;
    argv += 2;
  }
  std::vector<char**> programs;
  std::vector<char*> words(argv, argv + argc);
  words.push_back(nullptr);
  char** start = words.data();
  for (int i = 0; i <= argc; ++i) {
    if (words[i] != nullptr && std::string(words[i]) != "--") continue;
    words[i] = nullptr;
    if (start != &words[i]) programs.push_back(start);
    start = &words[i] + 1;
  }
  std::vector<std::vector<int64_t>> times(programs.size());
  std::vector<long> peaks(programs.size(), 0);
  for (int round = 0; round < repetitions; ++round) {
    for (size_t p = 0; p < programs.size(); ++p) {
      int64_t ns = 0;
      long peak = 0;
      if (p == 0 && !removed.empty() && emptied) {
        const int fd = ::open(removed.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::close(fd) != 0) return fail("cannot empty " + removed);
      } else if (p == 0 && !removed.empty() && ::unlink(removed.c_str()) != 0 && errno != ENOENT) {
        return fail("cannot remove " + removed);
      }
      if (!runOnce(programs[p], &ns, &peak)) return false;
      times[p].push_back(ns);
      peaks[p] = std::max(peaks[p], peak);
    }
  }
  for (size_t p = 0; p < programs.size(); ++p) {
    std::printf("%lld %ld\n", static_cast<long long>(median(times[p])), peaks[p]);
  }
  return true;
}

int usage() {
  std::fprintf(stderr,
               "usage: kelto_perf fixtures <scratch> <kelto> <sample tree>\n"
               "       kelto_perf scan <log> <repetitions>\n"
               "       kelto_perf save <area id> <repetitions>\n"
               "       kelto_perf time <repetitions> [--remove <file> | --empty <file>] <program> "
               "[arguments] [-- <program> ...]\n");
  return 2;
}

}  // namespace
}  // namespace kelto::bench

int main(int argc, char** argv) {
  using namespace kelto::bench;
  if (argc < 3) return usage();
  const std::string command = argv[1];
  try {
    if (command == "fixtures" && argc == 5) return makeFixtures(argv[2], argv[3], argv[4]) ? 0 : 1;
    if (command == "scan" && argc == 4) return scan(argv[2], std::atoi(argv[3])) ? 0 : 1;
    if (command == "save" && argc == 4) return save(argv[2], std::atoi(argv[3])) ? 0 : 1;
    if (command == "time" && argc >= 4) {
      return timePrograms(std::atoi(argv[2]), argc - 3, argv + 3) ? 0 : 1;
    }
  } catch (const std::exception& e) {  // the fixture builders throw
    std::fprintf(stderr, "kelto_perf: %s\n", e.what());
    return 1;
  }
  return usage();
}
