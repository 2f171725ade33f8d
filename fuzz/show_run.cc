// Replays run_fuzzer inputs and shows what each run did: its screen, its
// exit code and, at the end, every file in memory with its size. For
// looking into a seed or a crashing input without a debugger.
//
//   show_run fuzz/corpus/run_fuzzer/hudson_report [more inputs...]
#include <cstdio>
#include <string>

#include "in_memory_run.h"
#include "platform/posix_files.h"

namespace {

using namespace kelto;

// The whole file at `path`, through the platform; false when it cannot be
// read.
bool readWhole(Files& files, const char* path, std::string& bytes) {
  Result<FileHandle> file = files.open(path, kModeReadDenyNone);
  if (!file.ok()) return false;
  char buffer[4096];
  for (;;) {
    Result<uint32_t> got = files.read(*file, buffer, sizeof buffer);
    if (!got.ok()) {
      files.close(*file).ignore();
      return false;
    }
    if (*got == 0) break;
    bytes.append(buffer, *got);
  }
  return files.close(*file).ok();
}

void show(const std::string& bytes) {
  testing::MemoryFiles files;
  fuzz::playInput(bytes, files, [](const fuzz::RunSetup& setup, const fuzz::RunOutcome& outcome) {
    std::string words;
    for (const std::string& word : setup.words) words += " [" + word + "]";
    std::printf("--- run %zu:%s\n", setup.number + 1, words.c_str());
    for (const std::string& line : outcome.screen) std::printf("  | %s\n", line.c_str());
    std::printf("  exit code %d\n", outcome.exitCode);
  });
  std::printf("--- files\n");
  for (const auto& [path, content] : files.contents) {
    std::printf("  %8zu  %s\n", content.size(), path.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  PosixFiles files;
  for (int i = 1; i < argc; ++i) {
    std::string bytes;
    if (!readWhole(files, argv[i], bytes)) {
      std::fprintf(stderr, "show_run: cannot read %s\n", argv[i]);
      return 1;
    }
    std::printf("=== %s\n", argv[i]);
    show(bytes);
  }
  return 0;
}
