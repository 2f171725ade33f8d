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

// Under the lock, before a save appends: brings back the base a killed save
// of this protocol may have left (see interruptedShapeOf), so that readers
// never meet a header without its text and no number is given twice. 5000
// for damage no killed save leaves; 5003 when a message to be counted finds
// a counter full; else the code of a failing file step.
Status HudsonBase::mendInterruptedSave() {
  SharedFile* files[] = {&hdr_, &toIdx_, &idx_, &txt_};
  const uint32_t recordSizes[] = {kHeaderSize, kToIndexEntrySize, kIndexEntrySize, kTextBlockSize};
  uint32_t bytes[4];
  for (int i = 0; i < 4; ++i) {
    const Result<uint32_t> size = sharedFileSize(*files[i]);
    if (!size.ok()) return size.status();
    bytes[i] = *size;
  }
  InterruptedShape shape;
  if (!interruptedShapeOf(bytes[0], bytes[1], bytes[2], bytes[3], &shape)) {
    return Status(kInconsistent);
  }

  std::vector<std::string> notes;
  // A header ahead of the indexes whose text is there is a whole message:
  // its index records are rebuilt from it, never dropped.
  uint32_t sets = shape.recordSets;
  if (shape.headerAhead) {
    uint8_t record[kHeaderSize];
    uint16_t got = 0;
    if (!seekFile(hdr_, sets * kHeaderSize) || !readBlockShared(hdr_, record, kHeaderSize, got) ||
        got != kHeaderSize) {
      return fileStatus();
    }
    const HudsonHeader ahead = decodeHeader(record);
    if (rebuildsHeaderAhead(ahead, bytes[3] / kTextBlockSize)) {
      const uint32_t toEntries = bytes[1] / kToIndexEntrySize;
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
      if (!seekFile(idx_, sets * kIndexEntrySize) ||
          !writeBlockShared(idx_, entry, kIndexEntrySize)) {
        return fileStatus();
      }
      commitDue_ = true;
      bytes[1] = std::max<uint32_t>(bytes[1], (sets + 1) * kToIndexEntrySize);
      bytes[2] = std::max<uint32_t>(bytes[2], (sets + 1) * kIndexEntrySize);
      ++sets;
      notes.push_back("rebuilt the index records of msg #" + std::to_string(ahead.msgNum) +
                      " from its header");
    } else {
      notes.push_back("dropped 1 header whose text was missing");
    }
  }
  // Every file back to whole records, the three record files to the
  // records they all have.
  auto cutTo = [&](int i, uint32_t records) -> Status {
    const uint64_t keep = uint64_t{records} * recordSizes[i];
    if (bytes[i] == keep) return Status();
    if (Status cut = files_.truncate(files[i]->handle(), keep); !cut.ok()) return cut;
    bytes[i] = static_cast<uint32_t>(keep);
    return Status();
  };
  for (int i = 0; i < 3; ++i) {
    if (Status cut = cutTo(i, sets); !cut.ok()) return cut;
  }
  if (Status cut = cutTo(3, bytes[3] / kTextBlockSize); !cut.ok()) return cut;
  if (shape.torn) notes.insert(notes.begin(), "cut off torn records");

  // The last record set may be one that a killed save wrote in full but did
  // not count yet.
  if (sets > 0) {
    const uint32_t last = sets - 1;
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
    switch (uncountedSetOf(header, infoRec_, bytes[3] / kTextBlockSize)) {
      case UncountedSet::kNone:
        break;
      case UncountedSet::kDrop:
        // Written by a save that put its header before its text.
        for (int i = 0; i < 3; ++i) {
          if (Status cut = cutTo(i, last); !cut.ok()) return cut;
        }
        notes.push_back("dropped 1 header whose text was missing");
        break;
      case UncountedSet::kCount: {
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
        // Its export entry, when it still waits to be exported and the list
        // does not hold it already.
        const bool netmail = header.msgAttr & kMsgNetmail;
        const char* list = nullptr;
        if (netmail ? (header.msgAttr & kMsgNetPending) : (header.msgAttr & kMsgEchoPending)) {
          list = netmail ? kNetMailName : kEchoMailName;
        }
        if (list != nullptr) {
          bool listed = false;
          if (Status looked = exportListHolds(list, static_cast<uint16_t>(last), &listed);
              !looked.ok()) {
            return looked;
          }
          if (!listed) {
            if (Status added = appendExportEntry(list, static_cast<uint16_t>(last)); !added.ok()) {
              return added;
            }
            note += netmail ? " and listed it in NETMAIL.BBS" : " and listed it in ECHOMAIL.BBS";
          }
        }
        notes.push_back(note);
        break;
      }
    }
  }
  if (!notes.empty()) mendNote_ = mendLine(notes);
  return Status();
}

// Whether the export list `name` holds `headerIndex` (a missing list holds
// nothing).
Status HudsonBase::exportListHolds(const char* name, uint16_t headerIndex, bool* listed) {
  *listed = false;
  const ExportList list =
      ShortText(name) == kNetMailName ? ExportList::kNetMail : ExportList::kEchoMail;
  uint32_t strayBytes = 0;
  const Status read = forEachExportEntry(list, strayBytes, [&](uint32_t, uint16_t entry) {
    *listed = *listed || entry == headerIndex;
  });
  return read.code() == errc::kFileNotFound ? Status() : read;
}

}  // namespace kelto
