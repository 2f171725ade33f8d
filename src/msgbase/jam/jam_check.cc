#include "msgbase/jam/jam_check.h"

#include <string>

namespace kelto {

Status checkJamBase(JamBase& base, CheckProblems& problems, CheckScope scope) {
  const bool whole = scope == CheckScope::kWhole;
  auto add = [&problems](ShortText record, ShortText what, ShortText mend = {}) {
    problems.push_back(CheckProblem{std::move(record), std::move(what), std::move(mend)});
  };
  using File = JamBase::AreaFile;
  const Result<uint32_t> headerBytes = base.fileSize(File::kHeaders);
  if (!headerBytes.ok()) return headerBytes.status();
  const Result<uint32_t> textBytes = base.fileSize(File::kTexts);
  if (!textBytes.ok()) return textBytes.status();
  const Result<uint32_t> indexBytes = base.fileSize(File::kIndex);
  if (!indexBytes.ok()) return indexBytes.status();

  // A save killed while it wrote its index entry; the next one writes its
  // own entry over it.
  if (*indexBytes % kJamIndexEntrySize != 0) {
    add(".JDX", describe("ends in ", counted(*indexBytes % kJamIndexEntrySize, "byte", "bytes"),
                         " of an entry cut short"),
        "writes its entry over them");
  }
  const JamBaseHeader area = base.baseHeader();
  const uint32_t entries = *indexBytes / kJamIndexEntrySize;
  uint32_t active = 0;
  uint32_t uncounted = 0;  // the last message, when a killed save left the counters behind
  // The save's check reads no entry: the save itself looks at the last
  // one (mendCounters) and behind it (findUnindexed).
  for (uint32_t k = 0; whole && k < entries; ++k) {
    const auto number = static_cast<int32_t>(area.baseMessageNumber + k);
    JamIndexEntry entry;
    if (!base.readIndexEntry(number, entry)) {
      return Status(base.lastIoStatus() != 0 ? base.lastIoStatus() : errc::kReadPastEnd);
    }
    // A deleted message's entry, or one that stands for no message: an
    // addressee CRC of FFFFFFFFh (how GoldED+ and others delete) or a
    // header offset with the top bit set.
    if (!entry.isMessage()) continue;

    const ShortText record = describe(".JDX entry ", k, " (#", static_cast<uint32_t>(number), ")");
    const uint32_t offset = entry.headerOffset;
    if (offset < kJamBaseHeaderSize) {
      add(record, describe("points into the base header (offset ", offset, ")"));
      continue;
    }
    if (uint64_t{offset} + kJamFixedHeaderSize > *headerBytes) {
      add(record, describe("points past the end of .JHR (offset ", offset, ", .JHR holds ",
                           counted(*headerBytes, "byte", "bytes"), ")"));
      continue;
    }
    if (!base.readHeaderAt(offset)) {
      if (base.lastIoStatus() != JamBase::kBadRecord) return Status(base.lastIoStatus());
      add(record, describe("points at offset ", offset, ", where no JAM header begins"));
      continue;
    }
    const JamMessageHeader& header = base.header();
    if (header.messageNumber != static_cast<uint32_t>(number)) {
      add(record, describe("leads to the header of #", header.messageNumber));
    }
    if (k + 1 == entries && jamPendingMend(area, entries, header) == JamPendingMend::kCounters) {
      // A full count makes the next save refuse, not mend.
      const bool full = area.activeMessages == UINT32_MAX;
      add(record, "is not counted in the base header", full ? "" : "counts it");
      if (!full) uncounted = 1;
    }
    if (header.attribute & jamattr::kDeleted) {
      add(record, "leads to a header marked deleted");
    } else {
      ++active;
    }

    const ShortText at = describe("header at offset ", offset, " (#", header.messageNumber, ")");
    bool subfieldsWhole = false;
    if (uint64_t{offset} + kJamFixedHeaderSize + header.subfieldLength > *headerBytes) {
      add(at, describe("its subfields (", counted(header.subfieldLength, "byte", "bytes"),
                       ") run past the end of .JHR"));
    } else if (header.subfieldLength <= JamBase::kSubfieldSpace) {
      subfieldsWhole = true;  // all of them were read: each can be judged
    }
    bool addresseeSeen = false;
    std::string addressee;
    base.forEachSubfield([&](const JamSubfieldHeader& subfield, std::string_view data) {
      if (subfieldsWhole && data.size() < subfield.dataLength) {
        add(at, describe("subfield ", subfield.id, " claims ", counted(subfield.dataLength, "byte", "bytes"),
                         ", the header holds ", data.size(), " more"));
        subfieldsWhole = false;  // the addressee may be in what is missing
      }
      if (!addresseeSeen && subfield.id == jamsub::kReceiverName && subfield.highId == 0) {
        addresseeSeen = true;
        addressee = std::string(data);
      }
    });
    if (uint64_t{header.textOffset} + header.textLength > *textBytes) {
      add(at, describe("its text (", counted(header.textLength, "byte", "bytes"), " at offset ",
                       header.textOffset, ") runs past the end of .JDT (",
                       counted(*textBytes, "byte", "bytes"), ")"));
    }
    const uint32_t crc = jamNameCrc(addressee);
    if (subfieldsWhole && entry.toCrc != crc) {
      add(record, describe("holds the addressee CRC ", hex32(entry.toCrc), ", the name \"",
                           ShortText(addressee), "\" gives ", hex32(crc)));
      problems.back().harmless = true;
    }
  }
  // What lies behind the last header the index reaches.
  JamUnindexed behind;
  if (Status looked = base.findUnindexed(&behind); !looked.ok()) return looked;
  const ShortText at = describe(".JHR header at offset ", behind.offset, " (#",
                                behind.header.messageNumber, ")");
  switch (behind.kind) {
    case JamUnindexed::Kind::kNone:
      break;
    case JamUnindexed::Kind::kWhole: {
      add(at, "has no .JDX entry, though it and its text are whole", "rebuilds its entry");
      if (behind.following > 0) {
        add(".JHR", describe("holds ", counted(behind.following, "more whole header", "more whole headers"),
                             " without .JDX entries behind it"),
            "rebuilds their entries");
        active += behind.followingActive;
      }
      if (behind.entry().isMessage()) {
        ++active;
        // Left by a save killed before its entry: the counters wait for it.
        if (behind.header.dateProcessed == area.modCounter + 1 && area.activeMessages != UINT32_MAX) {
          add(at, "is not counted in the base header", "counts it");
          uncounted = 1;
        }
      }
      break;
    }
    case JamUnindexed::Kind::kTextMissing:
      add(at, describe("has no .JDX entry, and its text (", counted(behind.header.textLength, "byte", "bytes"),
                       " at offset ", behind.header.textOffset, ") runs past the end of .JDT"),
          "drops it");
      break;
    case JamUnindexed::Kind::kTorn:
      add(".JHR", describe("ends in a header cut short at offset ", behind.offset), "cuts it off");
      break;
  }
  if (!whole) {
    // A count above the index's entries counts messages that are not there.
    const uint64_t held =
        uint64_t{entries} + (behind.kind == JamUnindexed::Kind::kWhole ? 1 + behind.following : 0);
    if (area.activeMessages > held) {
      add(".JHR base header",
          describe("counts ", counted(area.activeMessages, "active message", "active messages"),
                   ", the index holds ", counted(held, "entry", "entries")));
    }
    return Status();
  }
  // The count as the next save leaves it must agree; the words give it as
  // it stands.
  if (uint64_t{area.activeMessages} + uncounted != active) {
    add(".JHR base header", describe("counts ", counted(area.activeMessages, "active message", "active messages"),
                                     ", the index leads to ", active));
  }
  return Status();
}

}  // namespace kelto
