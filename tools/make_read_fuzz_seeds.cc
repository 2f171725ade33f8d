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

uint32_t getLe32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

void putLe32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// Flags 80h (MSGINFO.BBS as it is), 80 columns; `flags` may add 04h (the
// reports saved into the base are echomail); `lines`: of each report.
std::string hudsonSeed(const HudsonFiles& files, const std::string& echomail, char flags = 0,
                       char lines = 3) {
  std::string seed = {static_cast<char>('\x80' | flags), 80, lines};
  for (const std::string* part :
       {&files.info, &files.headers, &files.index, &files.toIndex, &echomail})
    seed += le16(part->size());
  return seed + files.info + files.headers + files.index + files.toIndex + echomail + files.text;
}

// `width`: the readLine width, keltomsg's columns and the lines of each
// report saved into the area.
std::string jamSeed(const JamAreaFiles& area, char width = 60) {
  std::string seed = {0, width};
  seed += le16(area.jdx.size()) + le16(area.jdt.size()) + le16(area.jlr.size());
  return seed + area.jdx + area.jdt + area.jlr + area.jhr;
}

struct NetmailFile {
  uint8_t name;  // index into the fuzzer's table of names
  std::string bytes;
};

// `columns` of 128 and more make the work files of the saves named ones.
std::string netmailSeed(const std::vector<NetmailFile>& files, char columns = 72) {
  std::string seed = {columns, 2};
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
  // What saves killed before their last writes leave: a record set that
  // MSGINFO.BBS does not count yet (echomail not yet in ECHOMAIL.BBS), and
  // a header whose index records are missing.
  std::vector<HudsonMessage> withReport = messages;
  withReport.push_back({1, "Sam Sysop", "Kelto", "VIP Caller!", "Report\r", 0x60});
  HudsonFiles uncounted = buildHudsonBase(withReport, {.lowMsg = 0});
  uncounted.info = sound.info;
  ok &= write(hudson, "killed_before_msginfo", hudsonSeed(uncounted, le16(2), 0x04, 20));
  HudsonFiles headerAhead = uncounted;
  headerAhead.index = sound.index;
  headerAhead.toIndex = sound.toIndex;
  ok &= write(hudson, "killed_after_header", hudsonSeed(headerAhead, le16(2), 0x04, 20));
  // Damage of other programs: a whole, counted message without its
  // MSGIDX.BBS record (rebuilt by the next save), and a MSGINFO.BBS that
  // counts more than the records hold (refused).
  HudsonFiles indexMissing = sound;
  indexMissing.index.resize(indexMissing.index.size() - 3);
  ok &= write(hudson, "index_record_missing", hudsonSeed(indexMissing, le16(2)));
  HudsonFiles overCounted = sound;
  overCounted.info[4] = '\x2C';  // a total of 300
  overCounted.info[5] = '\x01';
  ok &= write(hudson, "msginfo_counts_more", hudsonSeed(overCounted, le16(2)));

  const std::string jam = corpus + "/jam_read_fuzzer";
  JamAreaFiles area = buildJamArea(
      {{.from = "Ann",
        .to = "Sam Sysop",
        .subject = "News",
        .extra = {{7, "Kelto 1.03"}, {2000, "TZUTC: 0100"}, {9999, "?"}, {2001, "280/5 7"}},
        .text = "Hello\rSEEN-BY: 280/9\r",
        .attribute = 0x01000000},
       {.subject = "Gone", .text = "x\r", .deleted = true},
       {.to = "Sysop", .text = "Last"}},
      100);
  ok &= write(jam, "sound", jamSeed(area));
  JamAreaFiles damaged = area;
  damaged.jhr[1024 + 76 + 4] = '\x7F';  // the first subfield claims more than there is
  damaged.jdt.resize(4);
  ok &= write(jam, "damaged", jamSeed(damaged));
  // A save killed after its index entry, before the base header: counters
  // one behind, and the last header's date processed the modification
  // counter the base header would have had. Reports of 121 lines go
  // through a named spill file.
  JamAreaFiles behind = area;
  const uint32_t counter = getLe32(behind.jhr, 8) - 1;
  putLe32(behind.jhr, 8, counter);
  putLe32(behind.jhr, 12, getLe32(behind.jhr, 12) - 1);
  putLe32(behind.jhr, getLe32(behind.jdx, behind.jdx.size() - 4) + 44, counter + 1);
  ok &= write(jam, "killed_before_base_header", jamSeed(behind, 121));
  // The last index entry torn, its message whole (an index cut short by
  // another program): the next save rebuilds the entry.
  JamAreaFiles torn = area;
  torn.jdx.resize(torn.jdx.size() - 3);
  ok &= write(jam, "torn_index_entry", jamSeed(torn));
  // The same, the last header's second subfield claiming more than the
  // header holds: no save may rebuild that entry, the saves are refused.
  JamAreaFiles tornLong = torn;
  const uint32_t last = getLe32(area.jdx, area.jdx.size() - 4);
  const uint32_t second = last + 76 + 8 + getLe32(tornLong.jhr, last + 76 + 4);
  putLe32(tornLong.jhr, second + 4, 0x00F70004);
  ok &= write(jam, "torn_index_entry_long_subfield", jamSeed(tornLong));

  const std::string netmail = corpus + "/netmail_read_fuzzer";
  std::string body =
      "\x01INTL 2:280/7 2:280/5\r\x01"
      "FMPT 1\r";
  for (int i = 0; i < 12; ++i) body += "A line of text that is long enough to wrap. ";
  body += "\rEnd\r";
  ok &= write(netmail, "sound",
              netmailSeed({{0, buildFidoMessage({.number = 1, .text = "Hi\r"})},
                           {1, buildFidoMessage({.number = 2,
                                                 .origNet = 280,
                                                 .origNode = 5,
                                                 .destNet = 280,
                                                 .destNode = 7,
                                                 .text = body,
                                                 .trailer = "after the zero"})}}));
  ok &=
      write(netmail, "damaged",
            netmailSeed({{2, buildFidoMessage({.number = 7, .text = "Open", .terminated = false})},
                         {3, buildFidoMessage({.number = 7})},
                         {5, "half a message"},
                         {4, std::string(100, 'x')}}));
  // Saves with named work files, beside one a killed save left.
  ok &= write(netmail, "named_work_files",
              netmailSeed({{1, buildFidoMessage({.number = 2, .text = "Hi\r"})},
                           {5, "half a message"}},
                          static_cast<char>(200)));
  return ok ? 0 : 1;
}
