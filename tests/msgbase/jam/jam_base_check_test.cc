// The JAM checker on areas damaged from a table: what each check tells, in
// its words, and what the check before a save tells of the same area.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fixtures/jam_area.h"
#include "msgbase/damage_table.h"
#include "msgbase/jam/jam_base_check.h"

namespace kelto {
namespace {

using testing::Checked;
using testing::Lines;
using Damage = testing::Damage<fixtures::JamAreaFiles>;

// Builds a sound three-message JAM area as byte strings, spoils it as a table row says, and runs
// checkJamBase over it in two scopes: the whole area and what is looked at before a save. The edit
// helpers decode a record, change it and encode it back in place, so a row names just the fields
// it spoils. JamDamageTest hands the told lines and the row to expectTold. A row that drops an
// index entry has to edit that entry's header first, because editHeader finds the header through
// the index.
constexpr const char* kArea = "C:\\MB\\AREA";

// Three messages, #1 to #3, to All, each header 112 bytes (at 1024, 1136
// and 1248), their texts 4, 4 and 6 bytes.
fixtures::JamAreaFiles soundArea() {
  return fixtures::buildJamArea({{.text = "One\r"}, {.text = "Two\r"}, {.text = "Three\r"}});
}

// The pointer leads into the string's own buffer, so it must not be kept across a resize or an
// append. The offset is not checked here; callers pass offsets of records that are present.
uint8_t* at(std::string& bytes, size_t offset) {
  return reinterpret_cast<uint8_t*>(bytes.data() + offset);
}

// `k` counts from 0 while messages count from 1: in the sound area entry 2 belongs to message #3.
JamIndexEntry entryOf(fixtures::JamAreaFiles& area, size_t k) {
  return decodeIndexEntry(at(area.jdx, k * kJamIndexEntrySize));
}

void editEntry(fixtures::JamAreaFiles& area, size_t k,
               const std::function<void(JamIndexEntry&)>& change) {
  // The entry goes through its decoded form, so the fields that `change` leaves alone are written
  // back with the values they had.
  JamIndexEntry entry = entryOf(area, k);
  change(entry);
  encodeIndexEntry(entry, at(area.jdx, k * kJamIndexEntrySize));
}

// The header that entry `k` leads to.
void editHeader(fixtures::JamAreaFiles& area, size_t k,
                const std::function<void(JamMessageHeader&)>& change) {
  // The offset comes from the index, not from k * 112, so entry `k` must still exist and still
  // point at a real header when this runs.
  const uint32_t offset = entryOf(area, k).headerOffset;
  JamMessageHeader header = decodeMessageHeader(at(area.jhr, offset));
  change(header);
  encodeMessageHeader(header, at(area.jhr, offset));
}

void editBase(fixtures::JamAreaFiles& area, const std::function<void(JamBaseHeader&)>& change) {
  // The base header sits at the very start of .JHR, ahead of the first message header at 1024, so
  // no index lookup is needed.
  JamBaseHeader base = decodeBaseHeader(at(area.jhr, 0));
  change(base);
  encodeBaseHeader(base, at(area.jhr, 0));
}

// Both checks of the area, as keltomsg check and the save run them;
// `fault` sets the faults of the files once the area is open.
Checked check(const fixtures::JamAreaFiles& area,
              const std::function<void(testing::FaultyFiles&)>& fault = {}) {
  testing::MemoryPlatform test;
  const std::string path = kArea;
  // The area path carries no extension; the three files are stored under that path plus theirs.
  // The strings are assigned into the memory files, so the caller's area stays as it was.
  test.memory.contents[path + ".JHR"] = area.jhr;
  test.memory.contents[path + ".JDT"] = area.jdt;
  test.memory.contents[path + ".JDX"] = area.jdx;
  auto base = JamBase::create(test.platform);
  base->setAreaPath(ShortText(path));
  // The base is handed over unopened, because `fault` may take effect only after the open has
  // succeeded.
  return testing::checkBothScopes(*base, test, checkJamBase, fault);
}

// The control case: with no line told for the undamaged area, the lines expected in the table can
// be put down to the damage of their row.
TEST(JamBaseCheckTest, SoundAreaHasNoProblem) {
  const Checked checked = check(soundArea());
  EXPECT_EQ(checked.whole.code(), 0);
  EXPECT_EQ(checked.save.code(), 0);
  EXPECT_EQ(checked.wholeLines, Lines{});
  EXPECT_EQ(checked.saveLines, Lines{});
}

class JamDamageTest : public ::testing::TestWithParam<Damage> {};

TEST_P(JamDamageTest, TellsEachProblemInItsWords) {
  // The area is built anew for each row, so damages never add up from one row to the next.
  fixtures::JamAreaFiles area = soundArea();
  GetParam().damage(area);
  testing::expectTold(check(area), GetParam());
}

// A row holds its name, the damage, the lines of the whole check and the lines of the check before
// a save; an empty last list means that the save's check stays silent. The sound .JHR ends at 1024
// + 3 * 112 = 1360. Offset 1300 counts as past the end although it is below 1360, since a fixed
// header of 76 bytes would reach 1376. Where several headers have lost their entries, the first
// gets its own line and those behind it share one with their number.
const Damage kDamages[] = {
    // What a killed save leaves, told with what the next save does.
    {"index entry cut short",
     [](auto& a) { a.jdx += "abc"; },
     {".JDX: ends in 3 bytes of an entry cut short -> writes its entry over them"},
     {".JDX: ends in 3 bytes of an entry cut short -> writes its entry over them"}},
    {"header without its entry, uncounted",
     [](auto& a) {
       // The processed date is set to 3 while the base header below says 2 active messages and
       // modification counter 2: the header was written, the counters never followed. The row
       // "count below the index" lowers the active count alone and is told as a plain mismatch
       // instead.
       editHeader(a, 2, [](JamMessageHeader& h) { h.dateProcessed = 3; });
       editBase(a, [](JamBaseHeader& b) {
         b.activeMessages = 2;
         b.modCounter = 2;
       });
       // Cutting the index to two entries comes last: editHeader above still needs entry 2 to find
       // the header of #3.
       a.jdx.resize(2 * kJamIndexEntrySize);
     },
     {".JHR header at offset 1248 (#3): has no .JDX entry, though it and its text are whole -> "
      "rebuilds its entry",
      ".JHR header at offset 1248 (#3): is not counted in the base header -> counts it"},
     {".JHR header at offset 1248 (#3): has no .JDX entry, though it and its text are whole -> "
      "rebuilds its entry",
      ".JHR header at offset 1248 (#3): is not counted in the base header -> counts it"}},
    {"headers whose entries were lost",
     [](auto& a) { a.jdx.resize(1 * kJamIndexEntrySize); },
     {".JHR header at offset 1136 (#2): has no .JDX entry, though it and its text are whole -> "
      "rebuilds its entry",
      ".JHR: holds 1 more whole header without .JDX entries behind it -> rebuilds their entries"},
     {".JHR header at offset 1136 (#2): has no .JDX entry, though it and its text are whole -> "
      "rebuilds its entry",
      ".JHR: holds 1 more whole header without .JDX entries behind it -> rebuilds their entries"}},
    {"header without its entry or its text",
     [](auto& a) {
       // Entry 2 goes, while the header of #3 stays at 1248.
       a.jdx.resize(2 * kJamIndexEntrySize);
       // The texts take 4, 4 and 6 bytes, so 8 bytes keep the first two whole and leave nothing of
       // the third, which begins at offset 8. With its text gone the header is dropped, not given
       // a new entry.
       a.jdt.resize(8);
       // Two active messages agree with the two entries left, so the orphaned header is the one
       // thing told.
       editBase(a, [](JamBaseHeader& b) { b.activeMessages = 2; });
     },
     {".JHR header at offset 1248 (#3): has no .JDX entry, and its text (6 bytes at offset 8) "
      "runs past the end of .JDT -> drops it"},
     {".JHR header at offset 1248 (#3): has no .JDX entry, and its text (6 bytes at offset 8) "
      "runs past the end of .JDT -> drops it"}},
    {"header cut short",
     [](auto& a) { a.jhr += std::string(10, '\0'); },
     {".JHR: ends in a header cut short at offset 1360 -> cuts it off"},
     {".JHR: ends in a header cut short at offset 1360 -> cuts it off"}},
    {"counters left behind by the last message",
     [](auto& a) {
       // Here the index entry stays in place and only the counting is behind, so the line names
       // the .JDX entry rather than the header. The save's check has nothing to tell for it.
       editHeader(a, 2, [](JamMessageHeader& h) { h.dateProcessed = 4; });
       editBase(a, [](JamBaseHeader& b) { b.activeMessages = 2; });
     },
     {".JDX entry 2 (#3): is not counted in the base header -> counts it"},
     {}},

    // Damage that no save mends.
    {"entry into the base header",
     [](auto& a) { editEntry(a, 1, [](JamIndexEntry& e) { e.headerOffset = 100; }); },
     {".JDX entry 1 (#2): points into the base header (offset 100)",
      ".JHR base header: counts 3 active messages, the index leads to 2"},
     {}},
    {"entry past the end of .JHR",
     [](auto& a) { editEntry(a, 1, [](JamIndexEntry& e) { e.headerOffset = 1300; }); },
     {".JDX entry 1 (#2): points past the end of .JHR (offset 1300, .JHR holds 1360 bytes)",
      ".JHR base header: counts 3 active messages, the index leads to 2"},
     {}},
    {"entry into a header",
     [](auto& a) { editEntry(a, 1, [](JamIndexEntry& e) { e.headerOffset = 1140; }); },
     {".JDX entry 1 (#2): points at offset 1140, where no JAM header begins",
      ".JHR base header: counts 3 active messages, the index leads to 2"},
     {}},
    {"entry to the header of another number",
     [](auto& a) { editEntry(a, 0, [](JamIndexEntry& e) { e.headerOffset = 1136; }); },
     {".JDX entry 0 (#1): leads to the header of #2"},
     {}},
    {"entry to a deleted header",
     [](auto& a) {
       // The bit is added to the attributes already set. The entry itself is untouched, so the
       // index still has three entries but leads to two live messages, which gives the second line
       // about the count of 3.
       editHeader(a, 1, [](JamMessageHeader& h) { h.attribute |= jamattr::kDeleted; });
     },
     {".JDX entry 1 (#2): leads to a header marked deleted",
      ".JHR base header: counts 3 active messages, the index leads to 2"},
     {}},
    {"subfields past the end of .JHR",
     [](auto& a) { editHeader(a, 2, [](JamMessageHeader& h) { h.subfieldLength = 500; }); },
     {"header at offset 1248 (#3): its subfields (500 bytes) run past the end of .JHR"},
     {}},
    {"subfield longer than its header",
     [](auto& a) { a.jhr[1024 + kJamFixedHeaderSize + 4] = 50; },  // the addressee's length
     {"header at offset 1024 (#1): subfield 3 claims 50 bytes, the header holds 28 more"},
     {}},
    {"text past the end of .JDT",
     [](auto& a) { a.jdt.resize(10); },
     {"header at offset 1248 (#3): its text (6 bytes at offset 8) runs past the end of .JDT "
      "(10 bytes)"},
     {}},
    {"addressee CRC of another name",
     [](auto& a) { editEntry(a, 1, [](JamIndexEntry& e) { e.toCrc = 0x12345678; }); },
     {".JDX entry 1 (#2): holds the addressee CRC 12345678, the name \"All\" gives C4E78E22 "
      "(harmless)"},
     {}},
    {"count above the index",
     [](auto& a) { editBase(a, [](JamBaseHeader& b) { b.activeMessages = 5; }); },
     {".JHR base header: counts 5 active messages, the index leads to 3"},
     {".JHR base header: counts 5 active messages, the index holds 3 entries"}},
    {"count below the index",
     [](auto& a) { editBase(a, [](JamBaseHeader& b) { b.activeMessages = 1; }); },
     {".JHR base header: counts 1 active message, the index leads to 3"},
     {}},
    {"entry of a deleted message, the count as before",
     [](auto& a) { editEntry(a, 1, [](JamIndexEntry& e) { e.toCrc = kJamNoCrc; }); },
     {".JHR base header: counts 3 active messages, the index leads to 2"},
     {}},
};

// Each row runs as a test of its own, numbered by its place in the table from 0, so a row put in
// the middle shifts the test names of those after it.
INSTANTIATE_TEST_SUITE_P(Damages, JamDamageTest, ::testing::ValuesIn(kDamages));

// A file that cannot be read ends the check with the read's code.
TEST(JamBaseCheckTest, UnreadableFileEndsTheCheckWithItsCode) {
  for (const char* file : {"area.jhr", "area.jdx"}) {
    SCOPED_TRACE(file);
    // The lambda copies the pointer `file`, and the fault hits reads of that one file. Both scopes
    // have to hand on the code of the failed read, so an unreadable area cannot pass for one
    // without problems.
    const Checked checked = check(soundArea(), [file](testing::FaultyFiles& files) {
      files.failAlways(testing::FileOp::kRead, file, errc::kGeneralFailure);
    });
    EXPECT_EQ(checked.whole.code(), errc::kGeneralFailure);
    EXPECT_EQ(checked.save.code(), errc::kGeneralFailure);
  }
}

}  // namespace
}  // namespace kelto
