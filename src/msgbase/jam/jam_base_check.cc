#include "msgbase/jam/jam_base_check.h"

#include <string>

namespace kelto {

namespace {

// What the passes share: the files' sizes, and the messages counted.
struct AreaCounts {
  uint32_t headerBytes = 0;  // of .JHR
  uint32_t textBytes = 0;    // of .JDT
  uint32_t entries = 0;      // whole entries of .JDX
  uint32_t active = 0;       // messages not marked deleted that the index leads to
  // The last message, when a killed save left the counters behind.
  uint32_t uncounted = 0;
};

// The first pass: the three files' sizes, and an index entry cut short at
// the end of .JDX (a save killed while it wrote its entry; the next one
// writes its own entry over it).
Status checkFileSizes(JamBase& base, CheckProblems& problems, AreaCounts& counts) {
  using File = JamBase::AreaFile;
  const Result<uint32_t> headerBytes = base.fileSize(File::kHeaders);
  if (!headerBytes.ok()) return headerBytes.status();
  const Result<uint32_t> textBytes = base.fileSize(File::kTexts);
  if (!textBytes.ok()) return textBytes.status();
  const Result<uint32_t> indexBytes = base.fileSize(File::kIndex);
  if (!indexBytes.ok()) return indexBytes.status();
  if (*indexBytes % kJamIndexEntrySize != 0) {
    addProblem(problems, ".JDX",
               describe("ends in ", counted(*indexBytes % kJamIndexEntrySize, "byte", "bytes"),
                        " of an entry cut short"),
               "writes its entry over them");
  }
  counts.headerBytes = *headerBytes;
  counts.textBytes = *textBytes;
  counts.entries = *indexBytes / kJamIndexEntrySize;
  return Status();
}

// The subfields of the header loaded at `offset`, within the header's
// subfield length and within .JHR, its text within .JDT, and the entry's
// addressee CRC against the addressee's name.
void checkHeaderParts(JamBase& base, const JamIndexEntry& entry, const ShortText& record,
                      const AreaCounts& counts, CheckProblems& problems) {
  const JamMessageHeader& header = base.header();
  const uint32_t offset = entry.headerOffset;
  const ShortText at = describe("header at offset ", offset, " (#", header.messageNumber, ")");
  bool subfieldsWhole = false;
  if (uint64_t{offset} + kJamFixedHeaderSize + header.subfieldLength > counts.headerBytes) {
    addProblem(problems, at,
               describe("its subfields (", counted(header.subfieldLength, "byte", "bytes"),
                        ") run past the end of .JHR"));
  } else if (header.subfieldLength <= JamBase::kSubfieldSpace) {
    subfieldsWhole = true;  // all of them were read: each can be judged
  }
  bool addresseeSeen = false;
  std::string addressee;
  base.forEachSubfield([&](const JamSubfieldHeader& subfield, std::string_view data) {
    if (subfieldsWhole && data.size() < subfield.dataLength) {
      addProblem(problems, at,
                 describe("subfield ", subfield.id, " claims ",
                          counted(subfield.dataLength, "byte", "bytes"), ", the header holds ",
                          data.size(), " more"));
      subfieldsWhole = false;  // the addressee may be in what is missing
    }
    if (!addresseeSeen && subfield.id == jamsub::kReceiverName && subfield.highId == 0) {
      addresseeSeen = true;
      addressee = std::string(data);
    }
  });
  if (uint64_t{header.textOffset} + header.textLength > counts.textBytes) {
    addProblem(problems, at,
               describe("its text (", counted(header.textLength, "byte", "bytes"), " at offset ",
                        header.textOffset, ") runs past the end of .JDT (",
                        counted(counts.textBytes, "byte", "bytes"), ")"));
  }
  const uint32_t crc = jamNameCrc(addressee);
  if (subfieldsWhole && entry.toCrc != crc) {
    addProblem(problems, record,
               describe("holds the addressee CRC ", hex32(entry.toCrc), ", the name \"",
                        ShortText(addressee), "\" gives ", hex32(crc)));
    problems.back().harmless = true;
  }
}

// Index entry `k`: one that stands for a message leads to a JAM header
// inside .JHR, past the base header, that carries its number and is not
// marked deleted; then the parts of that header.
Status checkIndexEntry(JamBase& base, const JamBaseHeader& area, uint32_t k,
                       CheckProblems& problems, AreaCounts& counts) {
  const auto number = static_cast<int32_t>(area.baseMessageNumber + k);
  JamIndexEntry entry;
  if (!base.readIndexEntry(number, entry)) {
    return Status(base.lastIoStatus() != 0 ? base.lastIoStatus() : errc::kReadPastEnd);
  }
  // A deleted message's entry, or one that stands for no message: an
  // addressee CRC of FFFFFFFFh (how GoldED+ and others delete) or a header
  // offset with the top bit set.
  if (!entry.isMessage()) return Status();

  const ShortText record = describe(".JDX entry ", k, " (#", static_cast<uint32_t>(number), ")");
  const uint32_t offset = entry.headerOffset;
  if (offset < kJamBaseHeaderSize) {
    addProblem(problems, record, describe("points into the base header (offset ", offset, ")"));
    return Status();
  }
  if (uint64_t{offset} + kJamFixedHeaderSize > counts.headerBytes) {
    addProblem(problems, record,
               describe("points past the end of .JHR (offset ", offset, ", .JHR holds ",
                        counted(counts.headerBytes, "byte", "bytes"), ")"));
    return Status();
  }
  if (!base.readHeaderAt(offset)) {
    if (base.lastIoStatus() != JamBase::kBadRecord) return Status(base.lastIoStatus());
    addProblem(problems, record,
               describe("points at offset ", offset, ", where no JAM header begins"));
    return Status();
  }
  const JamMessageHeader& header = base.header();
  if (header.messageNumber != static_cast<uint32_t>(number)) {
    addProblem(problems, record, describe("leads to the header of #", header.messageNumber));
  }
  if (k + 1 == counts.entries &&
      jamPendingMend(area, counts.entries, header) == JamPendingMend::kCounters) {
    // A full count makes the next save refuse, not mend.
    const bool full = area.activeMessages == UINT32_MAX;
    addProblem(problems, record, "is not counted in the base header", full ? "" : "counts it");
    if (!full) counts.uncounted = 1;
  }
  if (header.attribute & jamattr::kDeleted) {
    addProblem(problems, record, "leads to a header marked deleted");
  } else {
    ++counts.active;
  }
  checkHeaderParts(base, entry, record, counts, problems);
  return Status();
}

// The third pass: what lies behind the last header the index reaches,
// which the next save rebuilds the entries of, drops or cuts off. Returns
// the messages there that the index will hold once the next save has
// rebuilt their entries.
Status checkUnindexed(JamBase& base, const JamBaseHeader& area, CheckProblems& problems,
                      AreaCounts& counts, uint64_t& rebuilt) {
  JamUnindexed behind;
  if (Status looked = base.findUnindexed(&behind); !looked.ok()) return looked;
  const ShortText at =
      describe(".JHR header at offset ", behind.offset, " (#", behind.header.messageNumber, ")");
  rebuilt = 0;
  switch (behind.kind) {
    case JamUnindexed::Kind::kNone: break;
    case JamUnindexed::Kind::kWhole: {
      rebuilt = 1 + behind.following;
      addProblem(problems, at, "has no .JDX entry, though it and its text are whole",
                 "rebuilds its entry");
      if (behind.following > 0) {
        addProblem(problems, ".JHR",
                   describe("holds ",
                            counted(behind.following, "more whole header", "more whole headers"),
                            " without .JDX entries behind it"),
                   "rebuilds their entries");
        counts.active += behind.followingActive;
      }
      if (behind.entry().isMessage()) {
        ++counts.active;
        // Left by a save killed before its entry: the counters wait for it.
        if (behind.header.dateProcessed == area.modCounter + 1 &&
            area.activeMessages != UINT32_MAX) {
          addProblem(problems, at, "is not counted in the base header", "counts it");
          counts.uncounted = 1;
        }
      }
      break;
    }
    case JamUnindexed::Kind::kTextMissing:
      addProblem(problems, at,
                 describe("has no .JDX entry, and its text (",
                          counted(behind.header.textLength, "byte", "bytes"), " at offset ",
                          behind.header.textOffset, ") runs past the end of .JDT"),
                 "drops it");
      break;
    case JamUnindexed::Kind::kTorn:
      addProblem(problems, ".JHR", describe("ends in a header cut short at offset ", behind.offset),
                 "cuts it off");
      break;
  }
  return Status();
}

// The last pass: the base header's active-message count. The save's check
// refuses a count above the index's entries, which counts messages that
// are not there; the whole check wants the count as the next save leaves
// it to agree with the messages found, and words it as it stands.
void checkActiveCount(const JamBaseHeader& area, const AreaCounts& counts, uint64_t rebuilt,
                      CheckScope scope, CheckProblems& problems) {
  const ShortText active = counted(area.activeMessages, "active message", "active messages");
  if (scope == CheckScope::kSave) {
    const uint64_t held = uint64_t{counts.entries} + rebuilt;
    if (area.activeMessages > held) {
      addProblem(problems, ".JHR base header",
                 describe("counts ", active, ", the index holds ",
                          counted(held, "entry", "entries")));
    }
    return;
  }
  if (uint64_t{area.activeMessages} + counts.uncounted != counts.active) {
    addProblem(problems, ".JHR base header",
               describe("counts ", active, ", the index leads to ", counts.active));
  }
}

}  // namespace

Status checkJamBase(JamBase& base, CheckProblems& problems, CheckScope scope) {
  const JamBaseHeader area = base.baseHeader();
  AreaCounts counts;
  if (Status sized = checkFileSizes(base, problems, counts); !sized.ok()) return sized;
  // The second pass, every index entry, is the whole check's: the save
  // itself looks at the last entry (mendCounters) and behind it
  // (findUnindexed).
  for (uint32_t k = 0; scope == CheckScope::kWhole && k < counts.entries; ++k) {
    if (Status read = checkIndexEntry(base, area, k, problems, counts); !read.ok()) return read;
  }
  uint64_t rebuilt = 0;
  if (Status looked = checkUnindexed(base, area, problems, counts, rebuilt); !looked.ok()) {
    return looked;
  }
  checkActiveCount(area, counts, rebuilt, scope, problems);
  return Status();
}

}  // namespace kelto
