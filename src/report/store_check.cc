/*
 * Puts the failure codes of the three kinds of store into words, and tests whether a store could
 * take a report without writing to it. The first letter of the area identifier picks the branch in
 * both entry functions, and small helpers cut the rest into board and path. For Hudson the check
 * compares the counters with the index itself; JAM and netmail stores are opened and closed, and a
 * failed open is worded by the same function that words a failed save. From a check, an empty
 * string means that nothing was found.
 */
#include "report/store_check.h"

#include <array>
#include <memory>
#include <vector>

#include "msgbase/hudson/hudson_base.h"
#include "msgbase/hudson/hudson_format.h"
#include "msgbase/jam/jam_base.h"
#include "msgbase/message_base.h"
#include "msgbase/netmail/fido_msg_dir.h"
#include "shared/failure_reason.h"
#include "shared/shared_file.h"
#include "shared/text_helpers.h"

namespace kelto {
namespace {

constexpr size_t kBoardDigits = 3;

// Folds a lower-case letter to upper case, so that "h" and "H" reach the same branch. An empty
// identifier gives the zero character, which matches no store and ends as an unknown type.
char storeLetter(const ShortText& areaId) {
  if (areaId.empty()) return '\0';
  const char c = areaId[0];
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The area path after the type letter.
std::string_view areaPath(const ShortText& areaId) {
  // The start is capped at the length because substr throws when it begins past the end, as
  // position 1 would in an empty identifier.
  return areaId.view().substr(std::min<size_t>(1, areaId.length()));
}

// The Hudson directory, after the board number, ending in a separator.
ShortText hudsonDirectory(const ShortText& areaId) {
  const std::string_view path = areaPath(areaId);
  // H012C:\HUD leaves 012C:\HUD after the letter and C:\HUD here. With fewer than three characters
  // left, the cap gives an empty path instead of an exception.
  return withBackslash(path.substr(std::min(kBoardDigits, path.size())));
}

ShortText netmailDirectory(const ShortText& areaId) { return withBackslash(areaPath(areaId)); }

std::string unknownType(const ShortText& areaId) {
  return "unknown message base type \"" + std::string(areaId.view().substr(0, 1)) +
         "\" (BASETYPE is H for a Hudson base, J for a JAM area)";
}

std::string jamOpenReason(Files& files, const ShortText& areaId, uint16_t code) {
  const ShortText base(areaPath(areaId));
  const ShortText header = base + ".JHR";
  switch (code) {
    case errc::kFileNotFound:
    case errc::kPathNotFound:
      // A not-found code does not tell which file was missing, so the files are looked for in
      // turn. The header comes first: without it there is no area at all, while a header without
      // its companions is an incomplete one. When all three are present, the code's general
      // wording at the end is used.
      if (!fileExists(files, header)) {
        return failureReason(files, header, "the JAM area does not exist (" + header.str() + ")");
      }
      for (const char* extension : {".JDT", ".JDX"}) {
        const ShortText file = base + extension;
        if (!fileExists(files, file)) {
          return failureReason(files, file,
                               "the JAM area is incomplete (" + file.str() + " is missing)");
        }
      }
      break;
    case errc::kReadPastEnd:
      return failureReason(files, header,
                           "not a JAM area (" + header.str() + " is shorter than its header)");
    case JamBase::kBadRecord:
      return failureReason(files, header,
                           "not a JAM area (" + header.str() + " has no JAM signature)");
    default:
      break;
  }
  return failureReason(files, header, code);
}

// Two codes get words of their own at one step only: the failed read of the counters at the open,
// the failed lock at the save. At the other step they fall through to the general wording. A bad
// board names no directory, since the setting is at fault and not the disk.
std::string hudsonReason(Files& files, const ShortText& areaId, StoreStep step, uint16_t code) {
  const ShortText directory = hudsonDirectory(areaId);
  switch (code) {
    case hudson::kInconsistent:
      return failureReason(files, directory,
                           "inconsistent base (counters disagree with the records)");
    case hudson::kBadBoard:
      return std::string(kHudsonBoardRule);
    case hudson::kNumbersExhausted:
      return failureReason(files, directory, "the base has no message number left");
    case hudson::kTextFileFull:
      return failureReason(files, directory, "MSGTXT.BBS is full");
    case hudson::kInfoReadFailed:
      if (step == StoreStep::kOpen) {
        return failureReason(files, directory,
                             "the base cannot be made, or MSGINFO.BBS cannot be read");
      }
      break;
    case hudson::kLockFailed:
      if (step == StoreStep::kSave) {
        return failureReason(files, directory, failureWords(errc::kLockViolation));
      }
      break;
    default:
      break;
  }
  return failureReason(files, directory, code);
}

std::string netmailReason(Files& files, const ShortText& areaId, StoreStep step,
                          uint16_t code) {
  const ShortText directory = netmailDirectory(areaId);
  if (step == StoreStep::kOpen && code == FidoMsgDir::kNoDirectory) {
    return failureReason(files, directory, "the netmail directory does not exist");
  }
  // These two codes have a special meaning while a message is being stored; at the open the same
  // numbers keep their general wording.
  if (step == StoreStep::kSave) {
    switch (code) {
      case errc::kAccessDenied:
        return failureReason(files, directory, "no free message number could be taken");
      case errc::kNotEnoughMemory:
        return failureReason(files, directory, "the report is too long for a netmail message");
      default:
        break;
    }
  }
  return failureReason(files, directory, code);
}

// MSGINFO.BBS's counters against the entries of MSGIDX.BBS: empty when
// they agree.
std::string hudsonCounters(Files& files, const ShortText& directory) {
  uint8_t record[hudson::kInfoSize];
  const uint16_t read =
      readFileBlock(files, directory + "msginfo.bbs", record, hudson::kInfoSize);
  // Zero is success here; any other value is the error code to be worded.
  if (read != 0) return failureReason(files, directory + "MSGINFO.BBS", read);
  const hudson::HudsonInfo info = hudson::decodeInfo(record);

  Result<FileHandle> index = files.open(directory + "msgidx.bbs", kModeReadDenyNone);
  if (!index.ok()) return failureReason(files, directory + "MSGIDX.BBS", index.code());
  std::array<uint32_t, hudson::kBoardCount> perBoard{};
  uint32_t total = 0;
  uint16_t highest = 0;
  std::vector<uint8_t> block(hudson::kIndexEntrySize * 1000);
  for (;;) {
    Result<uint32_t> got = files.read(*index, block.data(), static_cast<uint32_t>(block.size()));
    if (!got.ok()) {
      files.close(*index).ignore();
      return failureReason(files, directory + "MSGIDX.BBS", got.code());
    }
    // Only whole entries are decoded, so a fragment at the end of the file that is shorter than
    // one entry is left out.
    for (uint32_t at = 0; at + hudson::kIndexEntrySize <= *got; at += hudson::kIndexEntrySize) {
      const hudson::HudsonIndexEntry entry = hudson::decodeIndexEntry(block.data() + at);
      if (entry.msgNum == hudson::kDeletedNumber) continue;
      ++total;
      highest = std::max(highest, entry.msgNum);
      // The range test keeps the subscript inside the array, board 1 being slot 0. An entry with a
      // board outside the range still counts in the total, but for no board.
      if (entry.board >= 1 && entry.board <= hudson::kBoardCount) ++perBoard[entry.board - 1];
    }
    // A short read marks the end of the file. When the size is an exact multiple of the block, one
    // more read returns 0 bytes and ends the loop.
    if (*got < block.size()) break;
  }
  files.close(*index).ignore();

  // The total is compared first, then the highest number, then the boards, and only the first
  // difference is told.
  std::string disagreement;
  if (info.totalMsgs != total) {
    disagreement = "MSGINFO.BBS counts " + std::to_string(info.totalMsgs) +
                   " messages, MSGIDX.BBS holds " + std::to_string(total);
  } else if (highest > info.highMsg) {
    // Only a number above the counter is a disagreement. A counter of 150 with 120 as the highest
    // entry passes, because later messages may have been deleted; 151 in the index does not.
    disagreement = "MSGINFO.BBS's highest number is " + std::to_string(info.highMsg) +
                   ", MSGIDX.BBS holds " + std::to_string(highest);
  } else {
    for (size_t board = 0; board < perBoard.size(); ++board) {
      if (info.boardCounts[board] == perBoard[board]) continue;
      disagreement = "MSGINFO.BBS counts " + std::to_string(info.boardCounts[board]) +
                     " messages on board " + std::to_string(board + 1) + ", MSGIDX.BBS holds " +
                     std::to_string(perBoard[board]);
      break;
    }
  }
  if (disagreement.empty()) return {};
  return failureReason(files, directory,
                       "inconsistent base (counters disagree with the records: " + disagreement +
                           ")");
}

std::string checkHudson(Platform& platform, const ShortText& areaId) {
  // Tested before the directory is cut out, because that cut takes the first three characters for
  // the board whatever they are.
  if (!isHudsonBoard(areaPath(areaId).substr(0, kBoardDigits))) {
    return std::string(kHudsonBoardRule);
  }
  const ShortText directory = hudsonDirectory(areaId);
  std::unique_ptr<HudsonBase> base = HudsonBase::create(platform.files, platform.system);
  if (!base) return failureWords(errc::kNotEnoughMemory);
  base->setAreaPath(ShortText(areaPath(areaId)));
  // Only when the files are present and their sizes agree (0) is it worth comparing the counters;
  // 1 means that there is no base at all.
  switch (base->checkFiles()) {
    case 0:
      return hudsonCounters(platform.files, directory);
    case 1:
      return failureReason(platform.files, directory, "no Hudson base there (no MSGINFO.BBS)");
    default:
      return failureReason(platform.files, directory,
                           "inconsistent base (files missing, or their sizes disagree)");
  }
}

// A store that opens is closed again at once; nothing is composed.
std::string checkByOpening(Platform& platform, const ShortText& areaId) {
  std::unique_ptr<MessageBase> base;
  Status code;
  if (!openMessageBase(platform, base, areaId, &code)) {
    // The open's own code goes through the common wording, so that a check and a real run give the
    // same reason for the same failure.
    return storeFailureReason(platform.files, areaId, StoreStep::kOpen, code.code());
  }
  closeMessageBase(base);
  return {};
}

}  // namespace

// The digit test comes before the conversion, so signs and blanks never reach it. 000 and 201 pass
// that test and are turned down by the range.
bool isHudsonBoard(std::string_view board) {
  if (board.size() != kBoardDigits) return false;
  for (char c : board) {
    if (c < '0' || c > '9') return false;
  }
  const int32_t number = textToLong(board);
  return number >= 1 && number <= hudson::kBoardCount;
}

std::string storeFailureReason(Files& files, const ShortText& areaId, StoreStep step,
                               uint16_t code) {
  switch (storeLetter(areaId)) {
    case 'H':
      // For a known letter, code 0 at the open means that no store object could be had. It leaves
      // the switch for the out-of-memory words at the end; the JAM and netmail cases do the same.
      if (step == StoreStep::kOpen && code == 0) break;
      return hudsonReason(files, areaId, step, code);
    case 'J':
      if (step == StoreStep::kOpen && code == 0) break;
      if (step == StoreStep::kOpen) return jamOpenReason(files, areaId, code);
      // A lock failure is told of the header file by name; other save failures name the base path
      // without an extension.
      if (code == JamBase::kLockFailed) {
        return failureReason(files, ShortText(areaPath(areaId)) + ".JHR",
                             failureWords(errc::kLockViolation));
      }
      return failureReason(files, ShortText(areaPath(areaId)), code);
    case 'F':
      if (step == StoreStep::kOpen && code == 0) break;
      return netmailReason(files, areaId, step, code);
    default:
      return unknownType(areaId);
  }
  return failureWords(errc::kNotEnoughMemory);
}

std::string checkStore(Platform& platform, const ShortText& areaId) {
  switch (storeLetter(areaId)) {
    case 'H':
      return checkHudson(platform, areaId);
    case 'J':
      return checkByOpening(platform, areaId);
    case 'F': {
      std::string reason = checkByOpening(platform, areaId);
      if (!reason.empty()) return reason;
      const ShortText directory = netmailDirectory(areaId);
      // The open is no proof that a new message file can be made in the directory, so that is
      // asked separately.
      const Status writable = platform.files.checkWritable(directory);
      if (writable.ok()) return {};
      return failureReason(platform.files, directory,
                           "the netmail directory cannot be written (" +
                               failureWords(writable.code()) + ")");
    }
    default:
      return unknownType(areaId);
  }
}

}  // namespace kelto
