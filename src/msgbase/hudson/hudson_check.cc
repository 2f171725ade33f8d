/*
 * Measures the five files of the base, settles from their sizes how many record sets the next save
 * would keep, and then walks the headers once, holding each against the index and addressee
 * entries at the same position. The walk also gathers its own totals and number range, which are
 * compared with MSGINFO.BBS once it ends. The order matters: the number of kept sets decides which
 * headers the walk tells as dropped, and whether a last message may be told as uncounted. The
 * narrower scope starts at the last kept header and returns after looser counter tests, before the
 * export lists are read. A failed read ends the check at once and leaves the findings made so far
 * in `problems`.
 */
#include "msgbase/hudson/hudson_check.h"

#include <algorithm>
#include <array>

namespace kelto {

using namespace hudson;

namespace {

// The reading step's code, or 100 when it stopped short without one.
Status readFailure(HudsonBase& base) {
  // A read that came up short may leave the status at 0; passing that on would end the check as if
  // every record had been read.
  return Status(base.readStatus() != 0 ? base.readStatus() : errc::kReadPastEnd);
}

ShortText messageWords(uint16_t number, uint8_t board) {
  return describe("#", number, " on board ", board);
}

}  // namespace

Status checkHudsonBase(HudsonBase& base, CheckProblems& problems, CheckScope scope) {
  const bool whole = scope == CheckScope::kWhole;
  // An empty `mend` marks a finding for which nothing is said about the next save.
  auto add = [&problems](ShortText record, ShortText what, ShortText mend = {}) {
    problems.push_back(CheckProblem{std::move(record), std::move(what), std::move(mend)});
  };
  using File = HudsonBase::BaseFile;
  uint32_t sizes[5];
  const File files[5] = {File::kInfo, File::kHeaders, File::kIndex, File::kToIndex, File::kText};
  for (int i = 0; i < 5; ++i) {
    const Result<uint32_t> size = base.fileSize(files[i]);
    if (!size.ok()) return size.status();
    sizes[i] = *size;
  }
  // Taken by position from `files`, so both lists must keep the same order.
  const uint32_t infoSize = sizes[0], headerBytes = sizes[1], indexBytes = sizes[2],
                 toBytes = sizes[3], textBytes = sizes[4];

  if (infoSize != kInfoSize) add("MSGINFO.BBS", describe("is ", counted(infoSize, "byte", "bytes"),
                                                         " long, not ", kInfoSize));
  // The divisions drop a record cut short at the end, so these count whole records only; the
  // remainders are told further down.
  const auto headers = static_cast<uint32_t>(headerBytes / kHeaderSize);
  const auto indexEntries = static_cast<uint32_t>(indexBytes / kIndexEntrySize);
  const auto toEntries = static_cast<uint32_t>(toBytes / kToIndexEntrySize);
  const auto blocks = static_cast<uint32_t>(textBytes / kTextBlockSize);
  // Files in the shape a killed save of Kelto's leaves them: the next save
  // cuts them back to the record sets they all hold, so a header beyond
  // those is one it drops, and what it keeps is checked as it will be.
  InterruptedShape shape;
  // `shape` is filled in only when the size of MSGINFO.BBS is right, so it may be read only where
  // `interrupted` is true.
  const bool interrupted = infoSize == kInfoSize &&
                           interruptedShapeOf(headerBytes, toBytes, indexBytes, textBytes, &shape);
  // Outside the interrupted shape every whole header is kept, and the walk's branch for dropped
  // headers is never taken.
  uint32_t kept = interrupted ? shape.recordSets : headers;
  // A header ahead of the indexes whose text is there: the next save
  // rebuilds its index records and keeps it.
  bool rebuilt = false;
  // Positions count from 0, so with 10 record sets the header ahead is at position 10. It is read
  // before `kept` grows to 11, because `kept` is its position until then.
  if (interrupted && shape.headerAhead) {
    base.setMsgLocation(static_cast<int32_t>(kept));
    base.readHeader();
    if (base.readStatus() != 0) return readFailure(base);
    if (rebuildsHeaderAhead(base.header(), blocks)) {
      rebuilt = true;
      ++kept;
    }
  }
  struct Tail {
    const char* file;
    size_t bytes;
    const char* record;
  };
  for (const Tail& tail : {Tail{"MSGHDR.BBS", headerBytes % kHeaderSize, "a header"},
                           Tail{"MSGIDX.BBS", indexBytes % kIndexEntrySize, "an entry"},
                           Tail{"MSGTOIDX.BBS", toBytes % kToIndexEntrySize, "an entry"},
                           Tail{"MSGTXT.BBS", textBytes % kTextBlockSize, "a text block"}}) {
    if (tail.bytes != 0) {
      add(tail.file,
          describe("ends in ", counted(tail.bytes, "byte", "bytes"), " of ", tail.record,
                   " cut short"),
          interrupted ? "cuts them off" : "");
    }
  }
  // In the interrupted shape unequal counts are expected, and the walk tells them header by header
  // instead.
  if (!interrupted && indexEntries != headers) {
    add("MSGIDX.BBS", describe("holds ", counted(indexEntries, "entry", "entries"), " for ",
                               counted(headers, "header", "headers")));
  }
  if (!interrupted && toEntries != headers) {
    add("MSGTOIDX.BBS", describe("holds ", counted(toEntries, "entry", "entries"), " for ",
                                 counted(headers, "header", "headers")));
  }

  // The last record set kept, when its number is above MSGINFO.BBS's
  // highest: what the next save adds to the counters when it counts it.
  struct Uncounted {
    bool seen = false;
    ShortText record;
    int32_t number = 0;
    uint32_t total = 0;  // 1 when it raises the total
    // No board from 1 to 200 equals -1, so by default no board's count is raised.
    int32_t board = -1;  // the board whose count it raises
  } uncounted;

  uint32_t total = 0;
  std::array<uint32_t, kBoardCount> boardCounts{};
  int32_t previous = -1;
  // The -1 stands for "none seen yet"; 0 would not do, since a header may hold 0 as its number.
  int32_t lowest = -1, lowestAt = 0, highest = -1, highestAt = 0;
  // The save's check reads the last record set kept and what lies behind.
  const uint32_t first = whole || kept == 0 ? 0 : kept - 1;
  // Runs to `headers`, not `kept`, so that headers about to be dropped are told too. With 10 kept
  // of 11, the narrower scope reads positions 9 and 10.
  for (uint32_t i = first; i < headers; ++i) {
    base.setMsgLocation(static_cast<int32_t>(i));
    base.readHeader();
    if (base.readStatus() != 0) return readFailure(base);
    const HudsonHeader& header = base.header();
    const ShortText record = describe("header ", i, " (#", header.msgNum, ")");
    if (i >= kept) {
      add(record,
          describe("points at text blocks ", header.startBlock, " to ",
                   uint32_t{header.startBlock} + header.numBlocks - 1,
                   ", past the end of MSGTXT.BBS (", counted(blocks, "block", "blocks"),
                   "), and has no MSGIDX.BBS entry"),
          "drops it");
      // Skips the tallies below: a header the next save drops must not count towards the totals or
      // the number range.
      continue;
    }
    if (rebuilt && i + 1 == kept) {
      // `kept` already includes the rebuilt header. If it is 11, then 11 addressee entries mean
      // only the index entry is missing, and 10 mean both are.
      const bool toThere = toEntries >= kept;
      add(record,
          toThere ? "has no MSGIDX.BBS entry, though it and its text are whole"
                  : "has no MSGIDX.BBS and MSGTOIDX.BBS entries, though it and its text are "
                    "whole",
          toThere ? "rebuilds it from the header" : "rebuilds them from the header");
    }
    const bool deleted = header.msgAttr & kMsgDeleted;
    const bool onBoard = header.board >= 1 && header.board <= kBoardCount;
    // Only the last kept set of an interrupted save can be dropped or counted late; for every
    // other header this stays kNone.
    const UncountedSet last = interrupted && i + 1 == kept
                                  ? uncountedSetOf(header, base.info(), blocks)
                                  : UncountedSet::kNone;
    if (last == UncountedSet::kDrop) {
      add(record,
          describe("points at text blocks ", header.startBlock, " to ",
                   uint32_t{header.startBlock} + header.numBlocks - 1,
                   ", past the end of MSGTXT.BBS (", counted(blocks, "block", "blocks"), ")"),
          "drops it");
      continue;
    }

    if (!onBoard) add(record, describe("is on board ", header.board, ", outside 1 to 200"));
    // This number is kept out of `previous` and `highest`, or every header after it would seem to
    // break the rising order.
    if (header.msgNum == kDeletedNumber) {
      add(record, "holds 65535, the index's mark of a deleted message, as its number");
    } else {
      if (previous >= 0 && header.msgNum <= previous) {
        add(record, describe("does not follow #", previous, " of header ", i - 1,
                             ": numbers must rise"));
      }
      // Taken over even after a fall, so one bad number is not told again for each later header:
      // in 5, 9, 7, 8 only the 7 is told.
      previous = header.msgNum;
      if (header.msgNum > highest) {
        highest = header.msgNum;
        highestAt = static_cast<int32_t>(i);
      }
      // Deleted headers count for the highest number, which must not be given out again, but not
      // for the lowest.
      if (!deleted && (lowest < 0 || header.msgNum < lowest)) {
        lowest = header.msgNum;
        lowestAt = static_cast<int32_t>(i);
      }
    }
    // Blocks count from 0: start 100 with 5 blocks covers 100 to 104 and needs at least 105 blocks
    // in the file.
    if (uint32_t{header.startBlock} + header.numBlocks > blocks) {
      add(record, describe("its text blocks ", header.startBlock, " to ",
                           uint32_t{header.startBlock} + header.numBlocks - 1,
                           " go past the end of MSGTXT.BBS (", counted(blocks, "block", "blocks"), ")"));
    }
    if (!deleted) {
      ++total;
      // `onBoard` also guards the array: board 0 or one above 200 would index outside it.
      if (onBoard) ++boardCounts[header.board - 1];
    }

    const ShortText headerWords =
        deleted ? describe("header ", i, " is deleted")
                : describe("header ", i, " holds ", messageWords(header.msgNum, header.board));
    if (i < indexEntries || rebuilt) {
      // The entry the next save rebuilds, for a header without one.
      HudsonIndexEntry entry = indexEntryOf(header);
      // A stored entry replaces the derived one; the position test comes first so that nothing is
      // read past the last whole entry.
      if (i < indexEntries && !base.readIndexEntry(static_cast<int32_t>(i), entry)) {
        return readFailure(base);
      }
      if (last == UncountedSet::kCount) {
        const HudsonInfo& info = base.info();
        const bool counts = countsAsMessage(header, entry);
        // A count that is full makes the next save refuse, not mend.
        const bool full = counts && (info.totalMsgs == 0xFFFF ||
                                     (onBoard && info.boardCounts[header.board - 1] == 0xFFFF));
        if (!full) {
          // Only noted here, since whether counting it settles the counters is known after the
          // walk. A set that does not count as a message raises no count, but its number may still
          // raise the highest.
          uncounted = {true, record, header.msgNum, counts ? 1u : 0u,
                       counts && onBoard ? header.board : -1};
        }
      }
      // The entry of a deleted message holds the mark instead of its number, yet must still name
      // the header's board.
      const uint16_t expected = deleted ? kDeletedNumber : header.msgNum;
      if (entry.msgNum != expected || entry.board != header.board) {
        const ShortText entryWords = entry.msgNum == kDeletedNumber
                                         ? ShortText("the mark of a deleted message")
                                         : messageWords(entry.msgNum, entry.board);
        add(describe("MSGIDX.BBS entry ", i), describe("holds ", entryWords, ", but ", headerWords));
      }
    }
    if (i < toEntries) {
      ShortText name;
      if (!base.readToIndexEntry(static_cast<int32_t>(i), name)) return readFailure(base);
      const bool received = header.msgAttr & kMsgReceived;
      // A received message may have its addressee replaced by the received mark; without the flag
      // in the header that mark does not fit.
      const bool fits = deleted ? name == kDeletedName
                                : name == header.to || (received && name == kReceivedName);
      if (!fits) {
        const ShortText wanted = deleted ? describe("header ", i, " is deleted")
                                         : describe("header ", i, " is to \"", header.to, "\"");
        add(describe("MSGTOIDX.BBS entry ", i), describe("holds \"", name, "\", but ", wanted));
        // Must directly follow the add above, as it marks whichever finding is last in the list.
        problems.back().harmless = true;
      }
    }
  }

  // The last message is one a killed save left uncounted when counting it,
  // as the next save does, brings the counters in line with the headers.
  // Otherwise the counters are told as they stand.
  const HudsonInfo& info = base.info();
  // Tries the counters with the uncounted message added: a stored total of 41 plus 1 agrees with
  // 42 undeleted headers. Totals and boards must match exactly, while a highest number above the
  // headers' is accepted.
  auto countersAgree = [&](const Uncounted& extra) {
    if (info.totalMsgs + extra.total != total) return false;
    for (uint16_t board = 1; board <= kBoardCount; ++board) {
      const uint32_t raised = board == extra.board ? 1 : 0;
      if (info.boardCounts[board - 1] + raised != boardCounts[board - 1]) return false;
    }
    return std::max<int32_t>(info.highMsg, extra.number) >= highest;
  };
  if (!whole) {
    // Counters that count more than the records hold, or a highest number
    // below the last one given: a save would count wrong or give a number
    // twice.
    // The last set is counted only where counting it leaves no count above
    // the records.
    auto raised = [&](uint16_t board) { return uncounted.board == board ? 1u : 0u; };
    bool counts = uncounted.seen && uint32_t{info.totalMsgs} + uncounted.total <= kept;
    // Stops at the first board whose count would exceed the records, leaving `counts` false.
    for (uint16_t board = 1; counts && board <= kBoardCount; ++board) {
      counts = uint32_t{info.boardCounts[board - 1]} + raised(board) <= kept;
    }
    if (counts) add(uncounted.record, "is not counted in MSGINFO.BBS", "counts it");
    // Without a full walk the number of deleted headers is unknown, so only an excess can be told:
    // of 50 kept, a count of 40 passes and 51 does not.
    if (info.totalMsgs > kept) {
      add("MSGINFO.BBS", describe("counts ", counted(info.totalMsgs, "message", "messages"),
                                  ", the headers hold ", kept));
    }
    for (uint16_t board = 1; board <= kBoardCount; ++board) {
      if (info.boardCounts[board - 1] > kept) {
        add("MSGINFO.BBS",
            describe("counts ", counted(info.boardCounts[board - 1], "message", "messages"),
                     " on board ", board, ", the headers hold ", kept));
      }
    }
    // Left out when the last set is told as uncounted, because counting it brings the highest
    // number up as well.
    if (!counts && highest >= 0 && info.highMsg < highest) {
      add("MSGINFO.BBS", describe("gives ", info.highMsg, " as the highest number, but header ",
                                  highestAt, " holds #", highest));
    }
    return Status();
  }
  // One finding then stands for all the counter differences that this message explains.
  if (uncounted.seen && countersAgree(uncounted)) {
    add(uncounted.record, "is not counted in MSGINFO.BBS", "counts it");
  } else {
    if (info.totalMsgs != total) {
      add("MSGINFO.BBS", describe("counts ", counted(info.totalMsgs, "message", "messages"),
                                  ", the headers hold ", total));
    }
    for (uint16_t board = 1; board <= kBoardCount; ++board) {
      if (info.boardCounts[board - 1] != boardCounts[board - 1]) {
        add("MSGINFO.BBS",
            describe("counts ", counted(info.boardCounts[board - 1], "message", "messages"),
                     " on board ", board, ", the headers hold ", boardCounts[board - 1]));
      }
    }
    if (highest >= 0 && info.highMsg < highest) {
      add("MSGINFO.BBS", describe("gives ", info.highMsg, " as the highest number, but header ",
                                  highestAt, " holds #", highest));
    }
  }
  // The stored range may be wider than the headers' but not narrower: 10 to 50 passes for headers
  // 12 to 48, but not for 8 to 48.
  if (lowest >= 0 && info.lowMsg > lowest) {
    add("MSGINFO.BBS", describe("gives ", info.lowMsg, " as the lowest number, but header ", lowestAt,
                                " holds #", lowest));
  }

  using List = HudsonBase::ExportList;
  for (const std::pair<List, const char*>& export_ : {std::pair{List::kEchoMail, "ECHOMAIL.BBS"},
                                                       std::pair{List::kNetMail, "NETMAIL.BBS"}}) {
    const List list = export_.first;
    const char* name = export_.second;
    uint32_t stray = 0;
    const Status read = base.forEachExportEntry(list, stray, [&](uint32_t position, uint16_t index) {
      // Entries hold positions from 0, so with 10 headers 9 is the last valid one and 10 is told.
      if (index >= headers) {
        add(describe(name, " entry ", position),
            describe("points at header ", index, ", but MSGHDR.BBS holds ",
                     counted(headers, "header", "headers")));
      }
    });
    // A missing list is no finding. This test must precede the next, which would end the check
    // with that code.
    if (read.code() == errc::kFileNotFound) continue;
    if (!read.ok()) return read;
    if (stray != 0) add(name, describe("ends in ", counted(stray, "byte", "bytes"), " of an entry cut short"));
  }
  return Status();
}

}  // namespace kelto
