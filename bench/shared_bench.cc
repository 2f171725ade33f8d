// Shared services: the buffered file's window, the line reader and CRC-32.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/posix_files.h"
#include "shared/buffered_file.h"
#include "shared/crc32.h"
#include "shared/line_reader.h"

namespace kelto {
namespace {

// A temporary directory for one benchmark, removed afterwards.
class BenchDir {
 public:
  BenchDir() {
    // mkdtemp writes the name it picks over the six X's, so the pattern must be a writable array.
    char pattern[] = "/tmp/kelto-bench-XXXXXX";
    path_ = mkdtemp(pattern) ? std::string(pattern) + "/" : std::string("/tmp/");
  }
  ~BenchDir() {
    std::string command = "rm -rf '" + path_ + "'";
    if (std::system(command.c_str()) != 0) fprintf(stderr, "cannot remove %s\n", path_.c_str());
  }
  // Joins without a separator, since path_ already ends in a slash.
  std::string file(const char* name) const { return path_ + name; }

 private:
  std::string path_;
};

// A netmail message as the netmail directory writes it: a 190-byte header
// in two-byte fields, then the text one byte at a time.
void BM_BufferedFileWritesMessageBytewise(benchmark::State& state) {
  BenchDir dir;
  PosixFiles files;
  const auto textLength = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    BufferedFile file(files, 4000);
    if (!file.openFile(dir.file("1.MSG"), 0x42)) state.SkipWithError("open failed");
    // 95 fields, at offsets 0 to 188, each with its own seek; a field is written only if its seek
    // succeeds.
    for (int32_t at = 0; at < 190; at += 2) file.seekTo(at) && file.writeBytes("hh", 2);
    for (size_t i = 0; i < textLength; ++i) file.writeBytes("t", 1);
    file.closeFile();
    // Each round thus begins without the file; the removal runs inside the timed loop and counts
    // in the result.
    unlink(dir.file("1.MSG").c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (190 + textLength)));
}
BENCHMARK(BM_BufferedFileWritesMessageBytewise)->Arg(3 * 1024)->Arg(64 * 1024);

void BM_LineReaderReadsTemplate(benchmark::State& state) {
  BenchDir dir;
  // Grows by whole 46-byte lines until it reaches 102,400 bytes: 2,227 lines, 102,442 bytes.
  std::string text;
  while (text.size() < 100 * 1024) text += "@NAME@ called at @TIME@ and did a few things\r\n";
  FILE* out = fopen(dir.file("KELTO.MSG").c_str(), "wb");
  fwrite(text.data(), 1, text.size(), out);
  // Closing flushes stdio's buffer, so the reader finds the whole text on disk.
  fclose(out);
  PosixFiles files;
  for (auto _ : state) {
    LineReader reader(files);
    reader.open(dir.file("KELTO.MSG"));
    size_t lines = 0;
    // The end shows in hasText() after a read, not in the line returned, so the read that finds no
    // more text is not counted.
    for (ShortText line = reader.nextLine(); reader.hasText(); line = reader.nextLine()) ++lines;
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LineReaderReadsTemplate);

void BM_Crc32(benchmark::State& state) {
  // Built before the loop, so only the checksum is timed.
  const std::string bytes(static_cast<size_t>(state.range(0)), 'k');
  for (auto _ : state) benchmark::DoNotOptimize(crc32Bytes(bytes));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_Crc32)->Arg(36)->Arg(4096);

}  // namespace
}  // namespace kelto
