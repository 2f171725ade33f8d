// Writes the seed corpora of the store read fuzzers from the fixture
// tables: a sound base of each store as other programs leave it, and the
// same base with the damage that the checkers name, each in its fuzzer's
// input form (see the head of each fuzz/*_read_fuzzer.cc).
//
//   make_read_fuzz_seeds fuzz/corpus
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fixtures/fido_msg.h"
#include "fixtures/file_bytes.h"
#include "fixtures/hudson_base.h"
#include "fixtures/jam_area.h"

namespace {

using namespace kelto::fixtures;

std::string le16(size_t value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}

std::string hudsonSeed(const HudsonFiles& files, const std::string& echomail) {
  std::string seed = {'\x80', 80, 3};
  for (const std::string* part : {&files.info, &files.headers, &files.index, &files.toIndex, &echomail})
    seed += le16(part->size());
  return seed + files.info + files.headers + files.index + files.toIndex + echomail + files.text;
}

std::string jamSeed(const JamAreaFiles& area) {
  std::string seed = {0, 60};
  seed += le16(area.jdx.size()) + le16(area.jdt.size()) + le16(area.jlr.size());
  return seed + area.jdx + area.jdt + area.jlr + area.jhr;
}

struct NetmailFile {
  uint8_t name;  // index into the fuzzer's table of names
  std::string bytes;
};

std::string netmailSeed(const std::vector<NetmailFile>& files) {
  std::string seed = {72, 2};
  for (const NetmailFile& file : files)
    seed += static_cast<char>(file.name) + le16(file.bytes.size()) + file.bytes;
  return seed;
}

// Writes dir/name, making dir when it is missing.
bool write(const std::string& dir, const std::string& name, const std::string& bytes) {
  ::mkdir(dir.c_str(), 0755);
  if (writeFileBytes(dir + "/" + name, bytes)) return true;
  std::fprintf(stderr, "make_read_fuzz_seeds: cannot write %s/%s\n", dir.c_str(), name.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus directory>\n", argv[0]);
    return 2;
  }
  const std::string corpus = argv[1];
  bool ok = true;

  const std::vector<HudsonMessage> messages = {
      {1, "Sam Sysop", "Joe", "Hi", "Hello\r\x01MSGID: 2:280/5 1\rBye\r"},
      {2, "All", "Ann", "Elsewhere", "Board two\r"},
      {1, "All", "Bob", "Padded", std::string("Padded text\r\0", 13), 0x60},
      {1, "All", "Cy", "Gone", "Deleted\r", 0x41},
  };
  const std::string hudson = corpus + "/hudson_read_fuzzer";
  HudsonFiles sound = buildHudsonBase(messages, {.lowMsg = 0});
  ok &= write(hudson, "sound", hudsonSeed(sound, le16(2)));
  HudsonFiles cut = sound;
  cut.headers += cut.headers.substr(0, 100);
  cut.text.resize(cut.text.size() - 256);
  ok &= write(hudson, "cut_short", hudsonSeed(cut, le16(9)));

  const std::string jam = corpus + "/jam_read_fuzzer";
  JamAreaFiles area = buildJamArea(
      {{.from = "Ann", .to = "Sam Sysop", .subject = "News",
        .extra = {{7, "Kelto 1.03"}, {2000, "TZUTC: 0100"}, {9999, "?"}, {2001, "280/5 7"}},
        .text = "Hello\rSEEN-BY: 280/9\r", .attribute = 0x01000000},
       {.subject = "Gone", .text = "x\r", .deleted = true},
       {.to = "Sysop", .text = "Last"}},
      100);
  ok &= write(jam, "sound", jamSeed(area));
  JamAreaFiles damaged = area;
  damaged.jhr[1024 + 76 + 4] = '\x7F';  // the first subfield claims more than there is
  damaged.jdt.resize(4);
  ok &= write(jam, "damaged", jamSeed(damaged));

  const std::string netmail = corpus + "/netmail_read_fuzzer";
  std::string body = "\x01INTL 2:280/7 2:280/5\r\x01" "FMPT 1\r";
  for (int i = 0; i < 12; ++i) body += "A line of text that is long enough to wrap. ";
  body += "\rEnd\r";
  ok &= write(netmail, "sound",
              netmailSeed({{0, buildFidoMessage({.number = 1, .text = "Hi\r"})},
                           {1, buildFidoMessage({.number = 2, .origNet = 280, .origNode = 5,
                                                 .destNet = 280, .destNode = 7, .text = body,
                                                 .trailer = "after the zero"})}}));
  ok &= write(netmail, "damaged",
              netmailSeed({{2, buildFidoMessage({.number = 7, .text = "Open", .terminated = false})},
                           {3, buildFidoMessage({.number = 7})},
                           {5, "half a message"},
                           {4, std::string(100, 'x')}}));
  return ok ? 0 : 1;
}
