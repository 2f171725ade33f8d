// What a save of Kelto's killed between two of its writes leaves in a
// Hudson base, judged from the files' sizes and the last record set, as
// the next save mends it (HudsonBase::mendInterruptedSave, in
// hudson_mend.cc) and the checker tells it (hudson_base_check.h).
#ifndef KELTO_MSGBASE_HUDSON_HUDSON_MEND_H_
#define KELTO_MSGBASE_HUDSON_HUDSON_MEND_H_

#include <cstdint>

#include "msgbase/hudson/hudson_format.h"
#include "shared/short_text.h"

namespace kelto::hudson {

// What a save killed between two of its writes leaves, as the next save
// finds it (doc/formats/hudson.md, "Mending"), judged by the sizes in bytes
// of MSGHDR.BBS, MSGTOIDX.BBS, MSGIDX.BBS and MSGTXT.BBS. The next save
// cuts every file back to whole records and the three record files to the
// record sets they all hold.
struct InterruptedShape {
  uint32_t recordSets = 0;   // whole records that all three record files hold
  bool headerAhead = false;  // MSGHDR.BBS holds a header more (rebuildsHeaderAhead)
  bool torn = false;         // a file ends in part of a record that is kept
};
// False when the sizes disagree in a way no killed save leaves (in whole
// records, a killed save leaves MSGIDX.BBS <= MSGTOIDX.BBS <= MSGHDR.BBS <=
// MSGIDX.BBS + 1). recordSets counts the sets all three files hold; a
// header ahead of them is rebuilt or dropped (rebuildsHeaderAhead).
bool interruptedShapeOf(uint32_t headerBytes, uint32_t toIndexBytes, uint32_t indexBytes,
                        uint32_t textBytes, InterruptedShape* shape);

// What the next save does with the last record set that a base keeps, once
// the record files are whole (`header`, with `textBlocks` whole blocks in
// MSGTXT.BBS): nothing, when MSGINFO.BBS counts its number already or it
// holds no number a save gives; else it counts it, or, when its text lies
// beyond MSGTXT.BBS (a save that wrote the header first), drops it.
enum class UncountedSet : uint8_t { kNone, kCount, kDrop };
UncountedSet uncountedSetOf(const HudsonHeader& header, const HudsonInfo& info,
                            uint32_t textBlocks);
// Whether the header that MSGHDR.BBS holds ahead of MSGIDX.BBS (a save
// killed before its index entries, or another program's) is a whole
// message, its text inside MSGTXT.BBS's `textBlocks` blocks: the next save
// rebuilds its missing MSGTOIDX.BBS and MSGIDX.BBS records from it; else it
// drops it.
bool rebuildsHeaderAhead(const HudsonHeader& header, uint32_t textBlocks);
// The addressee entry and the index entry that go with a header, as a save
// and rewriteHeader write them.
ShortText toIndexNameOf(const HudsonHeader& header);
HudsonIndexEntry indexEntryOf(const HudsonHeader& header);
// Whether counting that record set raises the total and its board's count:
// its index entry carries its number and it is not deleted.
bool countsAsMessage(const HudsonHeader& header, const HudsonIndexEntry& entry);

}  // namespace kelto::hudson

#endif  // KELTO_MSGBASE_HUDSON_HUDSON_MEND_H_
