#include "msgbase/hudson/hudson_base_check.h"

#include <algorithm>
#include <array>
#include <utility>

#include "msgbase/hudson/hudson_mend.h"

namespace kelto {

using namespace hudson;

namespace {

// The reading step's code, or 100 when it stopped short without one.
Status readFailure(HudsonBase& base) {
  return Status(base.readStatus() != 0 ? base.readStatus() : errc::kReadPastEnd);
}

ShortText messageWords(uint16_t number, uint8_t board) {
  return describe("#", number, " on board ", board);
}

uint32_t lastBlockOf(const HudsonHeader& header) {
  return uint32_t{header.startBlock} + header.numBlocks - 1;
}

// What a header that the next save drops is told with.
ShortText textPastEnd(const HudsonHeader& header, uint32_t blocks) {
  return describe("points at text blocks ", header.startBlock, " to ", lastBlockOf(header),
                  ", past the end of MSGTXT.BBS (", counted(blocks, "block", "blocks"), ")");
}

// The files as the size pass finds them, which every later pass rests on.
struct FileCounts {
  uint32_t headers = 0;       // whole records of MSGHDR.BBS
  uint32_t indexEntries = 0;  // of MSGIDX.BBS
  uint32_t toEntries = 0;     // of MSGTOIDX.BBS
  uint32_t blocks = 0;        // of MSGTXT.BBS
  // In the shape a killed save of Kelto's leaves them (interruptedShapeOf).
  bool interrupted = false;
  // The headers the next save keeps; a header beyond them is one it drops.
  uint32_t kept = 0;
  // The last header kept is one ahead of the indexes whose records the next
  // save rebuilds.
  bool rebuilt = false;
};

// The last record set kept, when its number is above MSGINFO.BBS's
// highest: what the next save adds to the counters when it counts it.
struct Uncounted {
  bool seen = false;
  ShortText record;
  int32_t number = 0;
  uint32_t total = 0;  // 1 when it raises the total
  int32_t board = -1;  // the board whose count it raises
};

// What the header pass counts, for the counters' pass.
struct HeaderCounts {
  uint32_t total = 0;
  std::array<uint32_t, kBoardCount> boards{};
  int32_t previous = -1;  // the number of the header before
  int32_t lowest = -1, lowestAt = 0, highest = -1, highestAt = 0;
  Uncounted uncounted;
};

// The five files' sizes in bytes.
struct FileBytes {
  uint32_t info = 0, headers = 0, index = 0, toIndex = 0, text = 0;
};

// The headers the next save keeps: all of them, or, for files in the shape
// a killed save of Kelto's leaves them, the record sets they all hold (it
// cuts the files back to those), and a header ahead of the indexes whose
// text is there (it rebuilds that one's index records).
Status countKeptHeaders(HudsonBase& base, const FileBytes& bytes, FileCounts& counts) {
  InterruptedShape shape;
  counts.interrupted =
      bytes.info == kInfoSize &&
      interruptedShapeOf(bytes.headers, bytes.toIndex, bytes.index, bytes.text, &shape);
  counts.kept = counts.interrupted ? shape.recordSets : counts.headers;
  if (counts.interrupted && shape.headerAhead) {
    base.setMsgLocation(static_cast<int32_t>(counts.kept));
    base.readHeader();
    if (base.readStatus() != 0) return readFailure(base);
    if (rebuildsHeaderAhead(base.header(), counts.blocks)) {
      counts.rebuilt = true;
      ++counts.kept;
    }
  }
  return Status();
}

// Records cut short at the ends of the files (which the next save cuts
// off, when they are in the shape a killed save leaves), and indexes that
// hold another number of entries than MSGHDR.BBS holds headers.
void checkRecordEnds(const FileBytes& bytes, const FileCounts& counts, CheckProblems& problems) {
  struct Tail {
    const char* file;
    size_t bytes;
    const char* record;
  };
  for (const Tail& tail : {Tail{"MSGHDR.BBS", bytes.headers % kHeaderSize, "a header"},
                           Tail{"MSGIDX.BBS", bytes.index % kIndexEntrySize, "an entry"},
                           Tail{"MSGTOIDX.BBS", bytes.toIndex % kToIndexEntrySize, "an entry"},
                           Tail{"MSGTXT.BBS", bytes.text % kTextBlockSize, "a text block"}}) {
    if (tail.bytes != 0) {
      addProblem(problems, tail.file,
                 describe("ends in ", counted(tail.bytes, "byte", "bytes"), " of ", tail.record,
                          " cut short"),
                 counts.interrupted ? "cuts them off" : "");
    }
  }
  if (counts.interrupted) return;
  for (const auto& [file, entries] : {std::pair{"MSGIDX.BBS", counts.indexEntries},
                                      std::pair{"MSGTOIDX.BBS", counts.toEntries}}) {
    if (entries != counts.headers) {
      addProblem(problems, file,
                 describe("holds ", counted(entries, "entry", "entries"), " for ",
                          counted(counts.headers, "header", "headers")));
    }
  }
}

// The first pass: MSGINFO.BBS's size, the records each file holds and
// those the next save keeps, and the ends of the files.
Status checkFileSizes(HudsonBase& base, CheckProblems& problems, FileCounts& counts) {
  using File = HudsonBase::BaseFile;
  FileBytes bytes;
  for (const auto& [file, size] :
       {std::pair{File::kInfo, &bytes.info}, std::pair{File::kHeaders, &bytes.headers},
        std::pair{File::kIndex, &bytes.index}, std::pair{File::kToIndex, &bytes.toIndex},
        std::pair{File::kText, &bytes.text}}) {
    const Result<uint32_t> read = base.fileSize(file);
    if (!read.ok()) return read.status();
    *size = *read;
  }
  if (bytes.info != kInfoSize) {
    addProblem(problems, "MSGINFO.BBS",
               describe("is ", counted(bytes.info, "byte", "bytes"), " long, not ", kInfoSize));
  }
  counts.headers = bytes.headers / kHeaderSize;
  counts.indexEntries = bytes.index / kIndexEntrySize;
  counts.toEntries = bytes.toIndex / kToIndexEntrySize;
  counts.blocks = bytes.text / kTextBlockSize;
  if (Status read = countKeptHeaders(base, bytes, counts); !read.ok()) return read;
  checkRecordEnds(bytes, counts, problems);
  return Status();
}

// A header's board, its number against the header before, and its text
// blocks against MSGTXT.BBS; counts it for the counters' pass.
void checkHeaderFields(const HudsonHeader& header, uint32_t i, const FileCounts& files,
                       const ShortText& record, CheckProblems& problems, HeaderCounts& counts) {
  const bool deleted = header.msgAttr & kMsgDeleted;
  const bool onBoard = header.board >= 1 && header.board <= kBoardCount;
  if (!onBoard) {
    addProblem(problems, record, describe("is on board ", header.board, ", outside 1 to 200"));
  }
  if (header.msgNum == kDeletedNumber) {
    addProblem(problems, record,
               "holds 65535, the index's mark of a deleted message, as its number");
  } else {
    if (counts.previous >= 0 && header.msgNum <= counts.previous) {
      addProblem(problems, record,
                 describe("does not follow #", counts.previous, " of header ", i - 1,
                          ": numbers must rise"));
    }
    counts.previous = header.msgNum;
    if (header.msgNum > counts.highest) {
      counts.highest = header.msgNum;
      counts.highestAt = static_cast<int32_t>(i);
    }
    if (!deleted && (counts.lowest < 0 || header.msgNum < counts.lowest)) {
      counts.lowest = header.msgNum;
      counts.lowestAt = static_cast<int32_t>(i);
    }
  }
  if (uint32_t{header.startBlock} + header.numBlocks > files.blocks) {
    addProblem(problems, record,
               describe("its text blocks ", header.startBlock, " to ", lastBlockOf(header),
                        " go past the end of MSGTXT.BBS (",
                        counted(files.blocks, "block", "blocks"), ")"));
  }
  if (!deleted) {
    ++counts.total;
    if (onBoard) ++counts.boards[header.board - 1];
  }
}

// The header's MSGIDX.BBS entry (the one the next save rebuilds, for a
// header without one) against the header. For the last record set of an
// interrupted save that the next save counts, notes what counting it adds.
Status checkIndexEntry(HudsonBase& base, uint32_t i, const FileCounts& files, UncountedSet lastSet,
                       const ShortText& record, CheckProblems& problems, HeaderCounts& counts) {
  const HudsonHeader& header = base.header();
  const bool deleted = header.msgAttr & kMsgDeleted;
  HudsonIndexEntry entry = indexEntryOf(header);
  if (i < files.indexEntries && !base.readIndexEntry(static_cast<int32_t>(i), entry)) {
    return readFailure(base);
  }
  if (lastSet == UncountedSet::kCount) {
    const HudsonInfo& info = base.info();
    const bool onBoard = header.board >= 1 && header.board <= kBoardCount;
    const bool raises = countsAsMessage(header, entry);
    // A count that is full makes the next save refuse, not mend.
    const bool full = raises && (info.totalMsgs == 0xFFFF ||
                                 (onBoard && info.boardCounts[header.board - 1] == 0xFFFF));
    if (!full) {
      counts.uncounted = {true, record, header.msgNum, raises ? 1u : 0u,
                          raises && onBoard ? header.board : -1};
    }
  }
  const uint16_t expected = deleted ? kDeletedNumber : header.msgNum;
  if (entry.msgNum != expected || entry.board != header.board) {
    const ShortText headerWords =
        deleted ? describe("header ", i, " is deleted")
                : describe("header ", i, " holds ", messageWords(header.msgNum, header.board));
    const ShortText entryWords = entry.msgNum == kDeletedNumber
                                     ? ShortText("the mark of a deleted message")
                                     : messageWords(entry.msgNum, entry.board);
    addProblem(problems, describe("MSGIDX.BBS entry ", i),
               describe("holds ", entryWords, ", but ", headerWords));
  }
  return Status();
}

// The header's MSGTOIDX.BBS entry against its addressee: a harmless
// problem, as only searches by name are at stake.
Status checkToIndexEntry(HudsonBase& base, uint32_t i, CheckProblems& problems) {
  const HudsonHeader& header = base.header();
  ShortText name;
  if (!base.readToIndexEntry(static_cast<int32_t>(i), name)) return readFailure(base);
  const bool deleted = header.msgAttr & kMsgDeleted;
  const bool received = header.msgAttr & kMsgReceived;
  const bool fits = deleted ? name == kDeletedName
                            : name == header.to || (received && name == kReceivedName);
  if (!fits) {
    const ShortText wanted = deleted ? describe("header ", i, " is deleted")
                                     : describe("header ", i, " is to \"", header.to, "\"");
    addProblem(problems, describe("MSGTOIDX.BBS entry ", i),
               describe("holds \"", name, "\", but ", wanted));
    problems.back().harmless = true;
  }
  return Status();
}

// One header and its index entries, as the next save leaves them.
Status checkRecordSet(HudsonBase& base, uint32_t i, const FileCounts& files,
                      CheckProblems& problems, HeaderCounts& counts) {
  base.setMsgLocation(static_cast<int32_t>(i));
  base.readHeader();
  if (base.readStatus() != 0) return readFailure(base);
  const HudsonHeader& header = base.header();
  const ShortText record = describe("header ", i, " (#", header.msgNum, ")");
  if (i >= files.kept) {
    addProblem(problems, record,
               describe(textPastEnd(header, files.blocks).view(), ", and has no MSGIDX.BBS entry"),
               "drops it");
    return Status();
  }
  const bool lastKept = i + 1 == files.kept;
  if (files.rebuilt && lastKept) {
    const bool toThere = files.toEntries >= files.kept;
    addProblem(problems, record,
               toThere ? "has no MSGIDX.BBS entry, though it and its text are whole"
                       : "has no MSGIDX.BBS and MSGTOIDX.BBS entries, though it and its text are "
                         "whole",
               toThere ? "rebuilds it from the header" : "rebuilds them from the header");
  }
  const UncountedSet lastSet = files.interrupted && lastKept
                                   ? uncountedSetOf(header, base.info(), files.blocks)
                                   : UncountedSet::kNone;
  if (lastSet == UncountedSet::kDrop) {
    addProblem(problems, record, textPastEnd(header, files.blocks), "drops it");
    return Status();
  }
  checkHeaderFields(header, i, files, record, problems, counts);
  if (i < files.indexEntries || files.rebuilt) {
    if (Status read = checkIndexEntry(base, i, files, lastSet, record, problems, counts);
        !read.ok()) {
      return read;
    }
  }
  if (i < files.toEntries) return checkToIndexEntry(base, i, problems);
  return Status();
}

// The second pass: every header and its index entries, or, for the save's
// check, the last record set kept and what lies behind it.
Status checkHeaders(HudsonBase& base, const FileCounts& files, CheckScope scope,
                    CheckProblems& problems, HeaderCounts& counts) {
  const bool whole = scope == CheckScope::kWhole;
  const uint32_t first = whole || files.kept == 0 ? 0 : files.kept - 1;
  for (uint32_t i = first; i < files.headers; ++i) {
    if (Status read = checkRecordSet(base, i, files, problems, counts); !read.ok()) return read;
  }
  return Status();
}

void addHighestProblem(const HudsonInfo& info, const HeaderCounts& counts,
                       CheckProblems& problems) {
  if (counts.highest >= 0 && info.highMsg < counts.highest) {
    addProblem(problems, "MSGINFO.BBS",
               describe("gives ", info.highMsg, " as the highest number, but header ",
                        counts.highestAt, " holds #", counts.highest));
  }
}

// The third pass of the save's check: counters that count more than the
// records hold, or a highest number below the last one given, with which a
// save would count wrong or give a number twice. The last set is counted
// only where counting it leaves no count above the records.
void checkCountersForSave(const HudsonInfo& info, uint32_t kept, const HeaderCounts& counts,
                          CheckProblems& problems) {
  const Uncounted& uncounted = counts.uncounted;
  auto raised = [&](uint16_t board) { return uncounted.board == board ? 1u : 0u; };
  bool countsIt = uncounted.seen && uint32_t{info.totalMsgs} + uncounted.total <= kept;
  for (uint16_t board = 1; countsIt && board <= kBoardCount; ++board) {
    countsIt = uint32_t{info.boardCounts[board - 1]} + raised(board) <= kept;
  }
  if (countsIt) {
    addProblem(problems, uncounted.record, "is not counted in MSGINFO.BBS", "counts it");
  }
  if (info.totalMsgs > kept) {
    addProblem(problems, "MSGINFO.BBS",
               describe("counts ", counted(info.totalMsgs, "message", "messages"),
                        ", the headers hold ", kept));
  }
  for (uint16_t board = 1; board <= kBoardCount; ++board) {
    if (info.boardCounts[board - 1] > kept) {
      addProblem(problems, "MSGINFO.BBS",
                 describe("counts ", counted(info.boardCounts[board - 1], "message", "messages"),
                          " on board ", board, ", the headers hold ", kept));
    }
  }
  if (!countsIt) addHighestProblem(info, counts, problems);
}

// The third pass of the whole check: MSGINFO.BBS's counters against the
// headers. When the last message is one a killed save left uncounted and
// counting it, as the next save does, brings the counters in line with the
// headers, that is told; otherwise the counters are told as they stand.
void checkCounters(const HudsonInfo& info, const HeaderCounts& counts, CheckProblems& problems) {
  const Uncounted& uncounted = counts.uncounted;
  auto countersAgree = [&] {
    if (info.totalMsgs + uncounted.total != counts.total) return false;
    for (uint16_t board = 1; board <= kBoardCount; ++board) {
      const uint32_t raised = board == uncounted.board ? 1 : 0;
      if (info.boardCounts[board - 1] + raised != counts.boards[board - 1]) return false;
    }
    return std::max<int32_t>(info.highMsg, uncounted.number) >= counts.highest;
  };
  if (uncounted.seen && countersAgree()) {
    addProblem(problems, uncounted.record, "is not counted in MSGINFO.BBS", "counts it");
  } else {
    if (info.totalMsgs != counts.total) {
      addProblem(problems, "MSGINFO.BBS",
                 describe("counts ", counted(info.totalMsgs, "message", "messages"),
                          ", the headers hold ", counts.total));
    }
    for (uint16_t board = 1; board <= kBoardCount; ++board) {
      if (info.boardCounts[board - 1] != counts.boards[board - 1]) {
        addProblem(problems, "MSGINFO.BBS",
                   describe("counts ", counted(info.boardCounts[board - 1], "message", "messages"),
                            " on board ", board, ", the headers hold ", counts.boards[board - 1]));
      }
    }
    addHighestProblem(info, counts, problems);
  }
  if (counts.lowest >= 0 && info.lowMsg > counts.lowest) {
    addProblem(problems, "MSGINFO.BBS",
               describe("gives ", info.lowMsg, " as the lowest number, but header ",
                        counts.lowestAt, " holds #", counts.lowest));
  }
}

// The fourth pass: every entry of ECHOMAIL.BBS and NETMAIL.BBS names a
// header of MSGHDR.BBS (a missing list holds none).
Status checkExportLists(HudsonBase& base, uint32_t headers, CheckProblems& problems) {
  using List = HudsonBase::ExportList;
  for (const std::pair<List, const char*>& export_ :
       {std::pair{List::kEchoMail, "ECHOMAIL.BBS"}, std::pair{List::kNetMail, "NETMAIL.BBS"}}) {
    const List list = export_.first;
    const char* name = export_.second;
    uint32_t stray = 0;
    auto checkEntry = [&](uint32_t position, uint16_t index) {
      if (index >= headers) {
        addProblem(problems, describe(name, " entry ", position),
                   describe("points at header ", index, ", but MSGHDR.BBS holds ",
                            counted(headers, "header", "headers")));
      }
    };
    const Status read = base.forEachExportEntry(list, stray, checkEntry);
    if (read.code() == errc::kFileNotFound) continue;
    if (!read.ok()) return read;
    if (stray != 0) {
      addProblem(problems, name,
                 describe("ends in ", counted(stray, "byte", "bytes"), " of an entry cut short"));
    }
  }
  return Status();
}

}  // namespace

Status checkHudsonBase(HudsonBase& base, CheckProblems& problems, CheckScope scope) {
  FileCounts files;
  if (Status sized = checkFileSizes(base, problems, files); !sized.ok()) return sized;
  HeaderCounts counts;
  if (Status read = checkHeaders(base, files, scope, problems, counts); !read.ok()) return read;
  if (scope == CheckScope::kSave) {
    checkCountersForSave(base.info(), files.kept, counts, problems);
    return Status();
  }
  checkCounters(base.info(), counts, problems);
  return checkExportLists(base, files.headers, problems);
}

}  // namespace kelto
