// The cost of saving one message into a JAM area: an empty area against one
// of a million messages. A save appends and takes its numbers from the file
// sizes, so the two should cost the same.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "msgbase/jam/jam_base.h"
#include "platform/posix_files.h"
#include "platform/posix_system.h"
#include "platform/testing/recording_screen.h"
#include "platform/testing/scripted_keyboard.h"

namespace kelto {
namespace {

void put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void writeWhole(const std::string& path, const std::string& bytes, uint64_t length) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
  }
  if (length > bytes.size() && ::ftruncate(fd, static_cast<off_t>(length)) != 0) {
  }
  ::close(fd);
}

// An area of `messages` messages: a real index, headers and texts as sparse
// space behind the base header (a save never reads them).
void buildArea(const std::string& base, uint32_t messages) {
  constexpr uint32_t kHeaderBytes = 120;
  constexpr uint32_t kTextBytes = 300;
  std::string jhr("JAM\0", 4);
  put32(jhr, 0);
  put32(jhr, messages);
  put32(jhr, messages);
  put32(jhr, 0xFFFFFFFFu);
  put32(jhr, 1);
  jhr.append(1000, '\0');
  std::string jdx;
  jdx.reserve(static_cast<size_t>(messages) * 8);
  for (uint32_t k = 0; k < messages; ++k) {
    put32(jdx, 0x12345678u + k);
    put32(jdx, 1024 + k * kHeaderBytes);
  }
  writeWhole(base + ".jhr", jhr, 1024 + uint64_t{messages} * kHeaderBytes);
  writeWhole(base + ".jdx", jdx, jdx.size());
  writeWhole(base + ".jdt", "", uint64_t{messages} * kTextBytes);
  writeWhole(base + ".jlr", "", 0);
}

void BM_JamSaveNewMessage(benchmark::State& state) {
  char pattern[] = "/tmp/kelto-jam-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    state.SkipWithError("no scratch directory");
    return;
  }
  const std::string dir = pattern;
  const std::string area = dir + "/AREA";
  buildArea(area, static_cast<uint32_t>(state.range(0)));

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
    base->setMailType(MailType::Local);
    base->beginNewMessage();
    base->writeLine("\x01MSGID: 2:240/100 0badcafe");
    for (int i = 0; i < 12; ++i) base->writeLine("Downloaded File(s): 3   Posted Local Message(s): 1");
    base->setFrom("Kelto");
    base->setTo("Sysop");
    base->setSubject("VIP Caller");
    base->setLocal(true);
    base->writeKludge("\x01PID: Kelto 1.03");
    if (!base->saveNewMessage().ok()) {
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
