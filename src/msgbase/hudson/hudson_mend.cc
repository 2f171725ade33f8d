// The mend of what a killed save left in a Hudson base, which every save
// runs under the lock before it appends.
#include "msgbase/hudson/hudson_mend.h"

#include <algorithm>
#include <string>
#include <vector>

#include "msgbase/check_problem.h"
#include "msgbase/hudson/hudson_base.h"

namespace kelto {

using namespace hudson;

namespace {

Status fileStatus() { return Status(lastFileError()); }

}  // namespace

// A save writes its text, header, addressee entry, index entry, export entry
// and the info record, in that order, each at the end of its file. Killed
// between two of them, it leaves MSGHDR.BBS one record ahead of the indexes,
// or MSGHDR.BBS and MSGTOIDX.BBS one ahead of MSGIDX.BBS, or a complete
// record set whose number MSGINFO.BBS does not count yet; torn record ends
// are cut off too. Anything else is damage that no killed save leaves.
bool hudson::interruptedShapeOf(uint32_t headerBytes, uint32_t toIndexBytes, uint32_t indexBytes,
                                uint32_t textBytes, InterruptedShape* shape) {
  const uint32_t headers = headerBytes / kHeaderSize;
  const uint32_t toEntries = toIndexBytes / kToIndexEntrySize;
  const uint32_t entries = indexBytes / kIndexEntrySize;
  if (!(entries <= toEntries && toEntries <= headers && headers <= entries + 1)) return false;
  shape->recordSets = entries;
  shape->headerAhead = headers > entries;
  // A file's part of a record is torn unless it goes with a record dropped.
  shape->torn = textBytes % kTextBlockSize != 0 || indexBytes % kIndexEntrySize != 0 ||
                (toEntries == entries && toIndexBytes % kToIndexEntrySize != 0) ||
                (headers == entries && headerBytes % kHeaderSize != 0);
  return true;
}

hudson::UncountedSet hudson::uncountedSetOf(const HudsonHeader& header, const HudsonInfo& info,
                                            uint32_t textBlocks) {
  if (header.msgNum <= info.highMsg || header.msgNum > kLastMsgNumber) return UncountedSet::kNone;
  if (uint32_t{header.startBlock} + header.numBlocks > textBlocks) return UncountedSet::kDrop;
  return UncountedSet::kCount;
}

bool hudson::rebuildsHeaderAhead(const HudsonHeader& header, uint32_t textBlocks) {
  return uint32_t{header.startBlock} + header.numBlocks <= textBlocks;
}

ShortText hudson::toIndexNameOf(const HudsonHeader& header) {
  if (header.msgAttr & kMsgDeleted) return kDeletedName;
  if (header.msgAttr & kMsgReceived) return kReceivedName;
  return header.to;
}

HudsonIndexEntry hudson::indexEntryOf(const HudsonHeader& header) {
  return HudsonIndexEntry{(header.msgAttr & kMsgDeleted) ? kDeletedNumber : header.msgNum,
                          header.board};
}

bool hudson::countsAsMessage(const HudsonHeader& header, const HudsonIndexEntry& entry) {
  return entry.msgNum == header.msgNum && !(header.msgAttr & kMsgDeleted);
}

bool HudsonBase::interruptedShape() {
  for (const char* name : {kInfoName, kTextName}) {
    if (!fileExists(files_, pathOf(name))) return false;
  }
  if (fileSizeOf(files_, pathOf(kInfoName)) != static_cast<int32_t>(kInfoSize)) return false;
  const int32_t sizes[] = {fileSizeOf(files_, pathOf(kHeaderName)),
                           fileSizeOf(files_, pathOf(kToIndexName)),
                           fileSizeOf(files_, pathOf(kIndexName)),
                           fileSizeOf(files_, pathOf(kTextName))};
  for (int32_t size : sizes) {
    if (size < 0) return false;
  }
  InterruptedShape shape;
  return interruptedShapeOf(static_cast<uint32_t>(sizes[0]), static_cast<uint32_t>(sizes[1]),
                            static_cast<uint32_t>(sizes[2]), static_cast<uint32_t>(sizes[3]),
                            &shape);
}

// The four files a mend cuts back (in the order of interruptedShapeOf's
// sizes), their sizes as it goes, the record sets all three record files
// hold, and what it did, in the order done.
struct HudsonBase::Mend {
  static constexpr int kHeaders = 0, kToIndex = 1, kIndex = 2, kText = 3;
  static constexpr uint32_t kRecordSizes[4] = {kHeaderSize, kToIndexEntrySize, kIndexEntrySize,
                                               kTextBlockSize};
  Mend(SharedFile& headers, SharedFile& toIndex, SharedFile& index, SharedFile& text)
      : files{&headers, &toIndex, &index, &text} {}

  SharedFile* files[4];
  uint32_t bytes[4] = {};
  uint32_t sets = 0;
  std::vector<std::string> notes;

  uint32_t textBlocks() const { return bytes[kText] / kTextBlockSize; }
};

// Under the lock, before a save appends: brings back the base a killed save
// of this protocol may have left (see interruptedShapeOf), so that readers
// never meet a header without its text and no number is given twice. 5000
// for damage no killed save leaves; 5003 when a message to be counted finds
// a counter full; else the code of a failing file step.
Status HudsonBase::mendInterruptedSave() {
  Mend mend(hdr_, toIdx_, idx_, txt_);
  for (int i = 0; i < 4; ++i) {
    const Result<uint32_t> size = sharedFileSize(*mend.files[i]);
    if (!size.ok()) return size.status();
    mend.bytes[i] = *size;
  }
  InterruptedShape shape;
  if (!interruptedShapeOf(mend.bytes[Mend::kHeaders], mend.bytes[Mend::kToIndex],
                          mend.bytes[Mend::kIndex], mend.bytes[Mend::kText], &shape)) {
    return Status(kInconsistent);
  }
  mend.sets = shape.recordSets;
  if (shape.headerAhead) {
    if (Status rebuilt = mendHeaderAhead(mend); !rebuilt.ok()) return rebuilt;
  }
  // Every file back to whole records, the three record files to the
  // records they all have.
  for (int i = Mend::kHeaders; i <= Mend::kIndex; ++i) {
    if (Status cut = cutRecords(mend, i, mend.sets); !cut.ok()) return cut;
  }
  if (Status cut = cutRecords(mend, Mend::kText, mend.textBlocks()); !cut.ok()) return cut;
  if (shape.torn) mend.notes.insert(mend.notes.begin(), "cut off torn records");
  if (mend.sets > 0) {
    if (Status last = mendLastSet(mend); !last.ok()) return last;
  }
  if (!mend.notes.empty()) mendNote_ = mendLine(mend.notes);
  return Status();
}

// A header ahead of the indexes whose text is there is a whole message:
// its index records are rebuilt from it, never dropped. One whose text is
// missing is dropped with the cut that follows.
Status HudsonBase::mendHeaderAhead(Mend& mend) {
  const uint32_t sets = mend.sets;
  uint8_t record[kHeaderSize];
  uint16_t got = 0;
  if (!seekFile(hdr_, sets * kHeaderSize) || !readBlockShared(hdr_, record, kHeaderSize, got) ||
      got != kHeaderSize) {
    return fileStatus();
  }
  const HudsonHeader ahead = decodeHeader(record);
  if (!rebuildsHeaderAhead(ahead, mend.textBlocks())) {
    mend.notes.push_back("dropped 1 header whose text was missing");
    return Status();
  }
  const uint32_t toEntries = mend.bytes[Mend::kToIndex] / kToIndexEntrySize;
  if (toEntries == sets) {
    uint8_t to[kToIndexEntrySize];
    encodeToIndexEntry(toIndexNameOf(ahead), to);
    if (!seekFile(toIdx_, sets * kToIndexEntrySize) ||
        !writeBlockShared(toIdx_, to, kToIndexEntrySize)) {
      return fileStatus();
    }
  }
  uint8_t entry[kIndexEntrySize];
  encodeIndexEntry(indexEntryOf(ahead), entry);
  if (!seekFile(idx_, sets * kIndexEntrySize) || !writeBlockShared(idx_, entry, kIndexEntrySize)) {
    return fileStatus();
  }
  commitDue_ = true;
  mend.bytes[Mend::kToIndex] =
      std::max<uint32_t>(mend.bytes[Mend::kToIndex], (sets + 1) * kToIndexEntrySize);
  mend.bytes[Mend::kIndex] =
      std::max<uint32_t>(mend.bytes[Mend::kIndex], (sets + 1) * kIndexEntrySize);
  ++mend.sets;
  mend.notes.push_back("rebuilt the index records of msg #" + std::to_string(ahead.msgNum) +
                       " from its header");
  return Status();
}

// Cuts file `file` of the mend back to `records` whole records.
Status HudsonBase::cutRecords(Mend& mend, int file, uint32_t records) {
  const uint64_t keep = uint64_t{records} * Mend::kRecordSizes[file];
  if (mend.bytes[file] == keep) return Status();
  if (Status cut = files_.truncate(mend.files[file]->handle(), keep); !cut.ok()) return cut;
  mend.bytes[file] = static_cast<uint32_t>(keep);
  return Status();
}

// The last record set may be one that a killed save wrote in full but did
// not count yet (it is counted), or one of a save that put its header
// before its text (it is dropped).
Status HudsonBase::mendLastSet(Mend& mend) {
  const uint32_t last = mend.sets - 1;
  uint8_t record[kHeaderSize];
  uint8_t entryBytes[kIndexEntrySize];
  uint16_t got = 0;
  if (!seekFile(hdr_, last * kHeaderSize) || !readBlockShared(hdr_, record, kHeaderSize, got) ||
      got != kHeaderSize) {
    return fileStatus();
  }
  if (!seekFile(idx_, last * kIndexEntrySize) ||
      !readBlockShared(idx_, entryBytes, kIndexEntrySize, got) || got != kIndexEntrySize) {
    return fileStatus();
  }
  const HudsonHeader header = decodeHeader(record);
  const HudsonIndexEntry entry = decodeIndexEntry(entryBytes);
  switch (uncountedSetOf(header, infoRec_, mend.textBlocks())) {
    case UncountedSet::kNone: return Status();
    case UncountedSet::kDrop:
      for (int i = Mend::kHeaders; i <= Mend::kIndex; ++i) {
        if (Status cut = cutRecords(mend, i, last); !cut.ok()) return cut;
      }
      mend.notes.push_back("dropped 1 header whose text was missing");
      return Status();
    case UncountedSet::kCount:
      return countLastSet(header, entry, static_cast<uint16_t>(last), mend.notes);
  }
  return Status();
}

// Counts the record set at `headerIndex` in MSGINFO.BBS's record (written
// by the save), and lists it for export when it still waits to be
// exported and its list does not hold it already.
Status HudsonBase::countLastSet(const HudsonHeader& header, const HudsonIndexEntry& entry,
                                uint16_t headerIndex, std::vector<std::string>& notes) {
  const bool counts = countsAsMessage(header, entry);
  const bool boardKnown = header.board >= 1 && header.board <= kBoardCount;
  if (counts && (infoRec_.totalMsgs == 0xFFFF ||
                 (boardKnown && infoRec_.boardCounts[header.board - 1] == 0xFFFF))) {
    return Status(kCounterFull);
  }
  infoRec_.highMsg = header.msgNum;
  if (counts) {
    ++infoRec_.totalMsgs;
    if (boardKnown) ++infoRec_.boardCounts[header.board - 1];
  }
  std::string note = "counted msg #" + std::to_string(header.msgNum) +
                     " that an interrupted save had left uncounted";
  const bool netmail = header.msgAttr & kMsgNetmail;
  if (netmail ? (header.msgAttr & kMsgNetPending) : (header.msgAttr & kMsgEchoPending)) {
    const char* list = netmail ? kNetMailName : kEchoMailName;
    bool listed = false;
    if (Status looked = exportListHolds(list, headerIndex, &listed); !looked.ok()) return looked;
    if (!listed) {
      if (Status added = appendExportEntry(list, headerIndex); !added.ok()) return added;
      note += netmail ? " and listed it in NETMAIL.BBS" : " and listed it in ECHOMAIL.BBS";
    }
  }
  notes.push_back(note);
  return Status();
}

// Whether the export list `name` holds `headerIndex` (a missing list holds
// nothing).
Status HudsonBase::exportListHolds(const char* name, uint16_t headerIndex, bool* listed) {
  *listed = false;
  const ExportList list = ShortText(name) == kNetMailName ? ExportList::kNetMail
                                                          : ExportList::kEchoMail;
  uint32_t strayBytes = 0;
  const Status read = forEachExportEntry(list, strayBytes, [&](uint32_t, uint16_t entry) {
    *listed = *listed || entry == headerIndex;
  });
  return read.code() == errc::kFileNotFound ? Status() : read;
}

}  // namespace kelto
